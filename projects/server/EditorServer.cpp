#include "projects/server/EditorServer.h"

#include <arpa/inet.h>
#include <microhttpd.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstring>
#include <random>
#include <stdexcept>

namespace brelvo {

namespace {

// A closed page is noticed when a write fails; a comment line every second makes sure one is tried.
constexpr std::chrono::milliseconds kStreamHeartbeat{1000};

// Compares without stopping at the first difference, so timing tells nothing about the token.
bool SameSecret(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    unsigned char diff = 0;
    for (std::size_t i = 0; i < a.size(); ++i)
        diff |= static_cast<unsigned char>(a[i] ^ b[i]);
    return diff == 0;
}

// One server-sent event per script; a line break inside a script continues its data.
void AppendEvent(std::string& out, const std::string& script)
{
    std::size_t start = 0;
    while (true) {
        const auto end = script.find('\n', start);
        out += "data: ";
        out.append(script, start, end == std::string::npos ? std::string::npos : end - start);
        out += '\n';
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    out += '\n';
}

std::vector<std::string> Lines(const std::string& body)
{
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start <= body.size()) {
        auto end = body.find('\n', start);
        if (end == std::string::npos)
            end = body.size();
        if (end > start)
            lines.emplace_back(body, start, end - start);
        start = end + 1;
    }
    return lines;
}

// Built by appending: the concatenation form trips a false -Wrestrict in GCC 12.
std::string Authority(std::string_view host, int port)
{
    std::string authority(host);
    authority += ':';
    authority += std::to_string(port);
    return authority;
}

std::string Origin(std::string_view host, int port)
{
    return "http://" + Authority(host, port);
}

const char* Header(MHD_Connection* connection, const char* name)
{
    return MHD_lookup_connection_value(connection, MHD_HEADER_KIND, name);
}

// The library's own lookup ignores case; an address's query is case-sensitive.
const char* Argument(MHD_Connection* connection, const char* name)
{
    struct Search {
        const char* name;
        const char* value;
    } search{name, nullptr};
    MHD_get_connection_values(
        connection, MHD_GET_ARGUMENT_KIND,
        [](void* cls, MHD_ValueKind, const char* key, const char* value) {
            auto& s = *static_cast<Search*>(cls);
            if (std::strcmp(key, s.name) != 0)
                return MHD_YES;
            s.value = value != nullptr ? value : "";
            return MHD_NO;
        },
        &search);
    return search.value;
}

std::uint64_t EditorId(MHD_Connection* connection)
{
    const char* text = Argument(connection, "editor");
    if (text == nullptr)
        return 0;
    const char* end = text + std::strlen(text);
    std::uint64_t id = 0;
    const auto r = std::from_chars(text, end, id);
    return r.ec == std::errc() && r.ptr == end ? id : 0;
}

} // namespace

std::string MakeToken()
{
    std::random_device source; // the system's random source (getrandom on Linux)
    std::string token;
    constexpr char kHex[] = "0123456789abcdef";
    for (int word = 0; word < 4; ++word) {
        const std::uint32_t bits = source();
        for (int nibble = 0; nibble < 8; ++nibble)
            token += kHex[(bits >> (4 * nibble)) & 15];
    }
    return token;
}

// The request handling; every function runs on the thread of the request's connection.
struct EditorServerRoutes {
    // A POST's body as it arrives.
    struct Upload {
        std::string body;
    };

    // The event stream of one page: what is left of the last events to hand to the library.
    struct Stream {
        EditorServer& server;
        std::uint64_t id;
        std::string pending;
        std::size_t sent = 0;
    };

    static MHD_Result Access(void* cls, MHD_Connection* connection, const char* url, const char* method,
                             const char* /*version*/, const char* upload, std::size_t* uploadSize, void** state)
    {
        auto& server = *static_cast<EditorServer*>(cls);
        if (*state == nullptr) {
            // The header block is in, the body (if any) not yet: refuse here, before reading it.
            if (!server.Allowed(Header(connection, MHD_HTTP_HEADER_HOST), Header(connection, MHD_HTTP_HEADER_ORIGIN),
                                Argument(connection, "token")))
                return Respond(connection, MHD_HTTP_FORBIDDEN, "Forbidden\n");
            const std::string_view path(url);
            const std::string_view verb(method);
            if (verb == MHD_HTTP_METHOD_GET && path == "/")
                return ServePage(server, connection);
            if (verb == MHD_HTTP_METHOD_GET && path == "/events")
                return OpenStream(server, connection);
            if (verb == MHD_HTTP_METHOD_POST && path == "/messages") {
                const char* length = Header(connection, MHD_HTTP_HEADER_CONTENT_LENGTH);
                if (length != nullptr && std::strtoull(length, nullptr, 10) > kMaxMessageBody)
                    return Respond(connection, MHD_HTTP_CONTENT_TOO_LARGE, "Too large\n");
                *state = new Upload;
                return MHD_YES;
            }
            return Respond(connection, MHD_HTTP_NOT_FOUND, "Not found\n");
        }
        auto& post = *static_cast<Upload*>(*state);
        if (*uploadSize > 0) {
            // Whatever the framing (a chunked body declares no length), nothing beyond the limit is read:
            // the connection closes (this library cannot answer in the middle of a body).
            if (post.body.size() + *uploadSize > kMaxMessageBody)
                return MHD_NO;
            post.body.append(upload, *uploadSize);
            *uploadSize = 0;
            return MHD_YES;
        }
        return Deliver(server, connection, post.body);
    }

    static void Completed(void* /*cls*/, MHD_Connection* /*connection*/, void** state,
                          MHD_RequestTerminationCode /*reason*/)
    {
        delete static_cast<Upload*>(*state);
        *state = nullptr;
    }

    static MHD_Result Queue(MHD_Connection* connection, unsigned status, MHD_Response* response)
    {
        if (response == nullptr)
            return MHD_NO;
        const MHD_Result queued = MHD_queue_response(connection, status, response);
        MHD_destroy_response(response);
        return queued;
    }

    static MHD_Result Respond(MHD_Connection* connection, unsigned status, std::string_view text)
    {
        MHD_Response* response =
            MHD_create_response_from_buffer(text.size(), const_cast<char*>(text.data()), MHD_RESPMEM_MUST_COPY);
        if (response != nullptr && !text.empty())
            MHD_add_response_header(response, MHD_HTTP_HEADER_CONTENT_TYPE, "text/plain");
        return Queue(connection, status, response);
    }

    static MHD_Result ServePage(EditorServer& server, MHD_Connection* connection)
    {
        std::string page;
        try {
            page = server.handlers.openEditor();
        } catch (const std::exception&) {
            return Respond(connection, MHD_HTTP_SERVICE_UNAVAILABLE, "The editor is shutting down\n");
        }
        MHD_Response* response = MHD_create_response_from_buffer(page.size(), page.data(), MHD_RESPMEM_MUST_COPY);
        if (response != nullptr) {
            MHD_add_response_header(response, MHD_HTTP_HEADER_CONTENT_TYPE, "text/html; charset=utf-8");
            MHD_add_response_header(response, MHD_HTTP_HEADER_CACHE_CONTROL, "no-store");
        }
        return Queue(connection, MHD_HTTP_OK, response);
    }

    static MHD_Result OpenStream(EditorServer& server, MHD_Connection* connection)
    {
        const std::uint64_t id = EditorId(connection);
        // Another editor took over: the page's event source stops for good on a 204.
        if (!server.channel.OpenStream(id))
            return Respond(connection, MHD_HTTP_NO_CONTENT, {});
        server.handlers.pageLoaded(id);
        auto* stream = new Stream{server, id, {}};
        MHD_Response* response =
            MHD_create_response_from_callback(MHD_SIZE_UNKNOWN, 16 * 1024, &ReadStream, stream, &EndStream);
        if (response == nullptr) {
            EndStream(stream);
            return MHD_NO;
        }
        MHD_add_response_header(response, MHD_HTTP_HEADER_CONTENT_TYPE, "text/event-stream");
        MHD_add_response_header(response, MHD_HTTP_HEADER_CACHE_CONTROL, "no-store");
        return Queue(connection, MHD_HTTP_OK, response);
    }

    // The connection's own thread may wait here: it holds up no other request.
    static ssize_t ReadStream(void* cls, std::uint64_t /*pos*/, char* buffer, std::size_t max)
    {
        auto& stream = *static_cast<Stream*>(cls);
        if (stream.sent == stream.pending.size()) {
            stream.pending.clear();
            stream.sent = 0;
            std::vector<std::string> scripts;
            if (!stream.server.channel.TakeScripts(stream.id, kStreamHeartbeat, scripts))
                return MHD_CONTENT_READER_END_OF_STREAM;
            for (const auto& script : scripts)
                AppendEvent(stream.pending, script);
            if (stream.pending.empty())
                stream.pending = ":\n\n";
        }
        const std::size_t n = std::min(max, stream.pending.size() - stream.sent);
        std::memcpy(buffer, stream.pending.data() + stream.sent, n);
        stream.sent += n;
        return static_cast<ssize_t>(n);
    }

    static void EndStream(void* cls)
    {
        auto* stream = static_cast<Stream*>(cls);
        stream->server.channel.CloseStream(stream->id);
        stream->server.handlers.streamEnded(stream->id);
        delete stream;
    }

    static MHD_Result Deliver(EditorServer& server, MHD_Connection* connection, const std::string& body)
    {
        const std::uint64_t id = EditorId(connection);
        // This page's editor is no longer open.
        if (id == 0 || id != server.channel.Current())
            return Respond(connection, MHD_HTTP_CONFLICT, {});
        switch (server.inbox.Add(id, Lines(body))) {
        case MessageInbox::Added::First: server.handlers.messagesWaiting(); break;
        case MessageInbox::Added::More: break;
        case MessageInbox::Added::Full: {
            // The UI thread is behind: the glue sends the same messages again shortly.
            MHD_Response* response = MHD_create_response_from_buffer(0, nullptr, MHD_RESPMEM_PERSISTENT);
            if (response != nullptr)
                MHD_add_response_header(response, MHD_HTTP_HEADER_RETRY_AFTER, "1");
            return Queue(connection, MHD_HTTP_SERVICE_UNAVAILABLE, response);
        }
        }
        return Respond(connection, MHD_HTTP_NO_CONTENT, {});
    }
};

EditorServer::EditorServer(PageChannel& channel_, std::string token_, EditorServerHandlers handlers_)
    : channel(channel_), token(std::move(token_)), handlers(std::move(handlers_))
{
}

EditorServer::~EditorServer()
{
    Stop();
}

bool EditorServer::Allowed(const char* host, const char* origin, const char* requestToken) const
{
    // A page on another name for this address (DNS rebinding) names another host.
    if (host == nullptr || (host != Authority("127.0.0.1", port) && host != Authority("localhost", port)))
        return false;
    // Pages of this server send their own origin (or none, for a plain navigation); any other page's
    // requests are refused even with the token.
    if (origin != nullptr && origin != Origin("127.0.0.1", port) && origin != Origin("localhost", port))
        return false;
    return requestToken != nullptr && SameSecret(requestToken, token);
}

std::string EditorServer::Url() const
{
    return Origin("127.0.0.1", port) + "/?token=" + token;
}

int EditorServer::Listen(int requestedPort)
{
    // The socket is ours to bind, so the port is known before the first request can arrive.
    const int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listener < 0)
        throw std::runtime_error("cannot listen on 127.0.0.1");
    // No SO_REUSEPORT: a second server could then share our port unnoticed.
    const int yes = 1;
    setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(requestedPort));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    if (bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        listen(listener, SOMAXCONN) != 0 || getsockname(listener, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
        close(listener);
        if (requestedPort == 0)
            throw std::runtime_error("cannot listen on 127.0.0.1");
        throw std::runtime_error("cannot listen on " + Authority("127.0.0.1", requestedPort) +
                                 " (is the port in use?)");
    }
    port = ntohs(address.sin_port);

    daemon = MHD_start_daemon(MHD_USE_THREAD_PER_CONNECTION | MHD_USE_INTERNAL_POLLING_THREAD | MHD_USE_POLL, 0,
                              nullptr, nullptr, &EditorServerRoutes::Access, this,                  //
                              MHD_OPTION_LISTEN_SOCKET, listener,                                   //
                              MHD_OPTION_NOTIFY_COMPLETED, &EditorServerRoutes::Completed, nullptr, //
                              MHD_OPTION_CONNECTION_LIMIT, kMaxConnections,                         //
                              MHD_OPTION_CONNECTION_TIMEOUT, kIdleTimeoutSeconds,                   //
                              MHD_OPTION_CONNECTION_MEMORY_LIMIT, kMaxHeaderBlock,                  //
                              MHD_OPTION_END);
    if (daemon == nullptr) {
        close(listener);
        throw std::runtime_error("cannot start the editor server on " + Authority("127.0.0.1", port));
    }
    return port;
}

void EditorServer::Stop()
{
    channel.Shutdown();
    if (daemon != nullptr)
        MHD_stop_daemon(daemon);
    daemon = nullptr;
}

} // namespace brelvo
