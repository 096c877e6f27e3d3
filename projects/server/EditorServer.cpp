#include "projects/server/EditorServer.h"

#include <arpa/inet.h>
#include <microhttpd.h>
#include <netinet/in.h>
#include <sys/random.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstring>
#include <memory>
#include <stdexcept>

namespace brelvo {

namespace {

// A closed page is noticed when a write fails; a comment line every second makes sure one is tried.
constexpr std::chrono::milliseconds kStreamHeartbeat{1000};
// The last event of a stream that ends: the page stops listening and shows that it is closed.
constexpr std::string_view kClosedEvent = "event: closed\ndata: closed\n\n";
// How long Stop gives the open streams to send that event.
constexpr std::chrono::milliseconds kFarewellTime{20};
// When a page the host was too busy for loads again.
constexpr const char* kRetrySeconds = "1";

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
    // The kernel's random source itself: no user-space generator whose seeding or hardware source
    // could be doubted.
    unsigned char bytes[16];
    std::size_t got = 0;
    while (got < sizeof bytes) {
        const ssize_t n = getrandom(bytes + got, sizeof bytes - got, 0);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            throw std::runtime_error(std::string("cannot make a session token: ") + std::strerror(errno));
        }
        got += static_cast<std::size_t>(n);
    }
    std::string token;
    constexpr char kHex[] = "0123456789abcdef";
    for (const unsigned char b : bytes) {
        token += kHex[b >> 4];
        token += kHex[b & 15];
    }
    return token;
}

// The request handling. Everything but the request threads' work runs on the server's polling
// thread, which must never wait.
struct EditorServerRoutes {
    // What a request keeps between the library's calls.
    struct Request {
        enum class Kind { Page, Upload };
        explicit Request(Kind k) : kind(k) {}
        const Kind kind;
        std::string body;    // an upload's body as it arrives
        bool asked = false;  // the page: its request thread was started (the connection suspended)
        unsigned status = 0; // the page: the answer, once its request thread is done
        bool again = false;  // the page: a refused page that loads again by itself
        std::string reply;
    };

    // One page's event stream. The stream's thread gathers events into `ready` while the polling
    // thread hands them to the library; the polling thread suspends the connection when nothing is
    // ready, and the stream's thread resumes it. Guarded by the server's stream mutex.
    struct Stream {
        Stream(EditorServer& s, MHD_Connection* c, std::uint64_t i) : server(s), connection(c), id(i) {}
        EditorServer& server;
        MHD_Connection* connection;
        std::uint64_t id;
        std::string ready;
        bool ended = false;     // nothing follows `ready`
        bool suspended = false; // the connection waits for the stream's thread
        bool gone = false;      // the library is done with the stream (page closed or server stopping)
        std::string pending;    // polling thread only: what the library is being handed
        std::size_t sent = 0;
    };

    // Polling thread: each request, first when its header block is in, then for its body.
    static MHD_Result Access(void* cls, MHD_Connection* connection, const char* url, const char* method,
                             const char* /*version*/, const char* upload, std::size_t* uploadSize, void** state)
    {
        auto& server = *static_cast<EditorServer*>(cls);
        if (*state == nullptr) {
            server.headerDeadline.Done(connection);
            // The header block is in, the body (if any) not yet: refuse here, before reading it.
            if (!server.Allowed(Header(connection, MHD_HTTP_HEADER_HOST), Header(connection, MHD_HTTP_HEADER_ORIGIN),
                                Argument(connection, "token")))
                return Refuse(connection, MHD_HTTP_FORBIDDEN, "Forbidden\n");
            const std::string_view path(url);
            const std::string_view verb(method);
            if (verb == MHD_HTTP_METHOD_GET && path == "/") {
                *state = new Request(Request::Kind::Page);
                return MHD_YES;
            }
            if (verb == MHD_HTTP_METHOD_GET && path == "/events")
                return OpenStream(server, connection);
            if (verb == MHD_HTTP_METHOD_POST && path == "/messages") {
                const char* length = Header(connection, MHD_HTTP_HEADER_CONTENT_LENGTH);
                if (length != nullptr && std::strtoull(length, nullptr, 10) > kMaxMessageBody)
                    return Refuse(connection, MHD_HTTP_CONTENT_TOO_LARGE, "Too large\n");
                *state = new Request(Request::Kind::Upload);
                return MHD_YES;
            }
            return Refuse(connection, MHD_HTTP_NOT_FOUND, "Not found\n");
        }
        auto& request = *static_cast<Request*>(*state);
        if (request.kind == Request::Kind::Page)
            return ServePage(server, connection, request);
        if (*uploadSize > 0) {
            // Whatever the framing (a chunked body declares no length), nothing beyond the limit is read:
            // the connection closes (this library cannot answer in the middle of a body).
            if (request.body.size() + *uploadSize > kMaxMessageBody)
                return MHD_NO;
            request.body.append(upload, *uploadSize);
            *uploadSize = 0;
            return MHD_YES;
        }
        return Deliver(server, connection, request.body);
    }

    // Polling thread: the request is over.
    static void Completed(void* /*cls*/, MHD_Connection* /*connection*/, void** state,
                          MHD_RequestTerminationCode /*reason*/)
    {
        delete static_cast<Request*>(*state);
        *state = nullptr;
    }

    // Polling thread: a connection was accepted or closed (before its socket is closed).
    static void Connected(void* cls, MHD_Connection* connection, void** /*socketState*/,
                          MHD_ConnectionNotificationCode code)
    {
        auto& server = *static_cast<EditorServer*>(cls);
        if (code == MHD_CONNECTION_NOTIFY_STARTED) {
            const MHD_ConnectionInfo* info = MHD_get_connection_info(connection, MHD_CONNECTION_INFO_CONNECTION_FD);
            if (info != nullptr)
                server.headerDeadline.Started(connection, info->connect_fd);
        } else {
            server.headerDeadline.Done(connection);
        }
    }

    static MHD_Result Queue(MHD_Connection* connection, unsigned status, MHD_Response* response)
    {
        if (response == nullptr)
            return MHD_NO;
        // Never shown inside another site's page, never read as another type, and the address with
        // its token is never passed on as a referrer.
        MHD_add_response_header(response, "X-Content-Type-Options", "nosniff");
        MHD_add_response_header(response, "Content-Security-Policy", "frame-ancestors 'none'");
        MHD_add_response_header(response, "Referrer-Policy", "no-referrer");
        const MHD_Result queued = MHD_queue_response(connection, status, response);
        MHD_destroy_response(response);
        return queued;
    }

    static MHD_Response* TextResponse(std::string_view text)
    {
        MHD_Response* response =
            MHD_create_response_from_buffer(text.size(), const_cast<char*>(text.data()), MHD_RESPMEM_MUST_COPY);
        if (response != nullptr && !text.empty())
            MHD_add_response_header(response, MHD_HTTP_HEADER_CONTENT_TYPE, "text/plain; charset=utf-8");
        return response;
    }

    static MHD_Result Respond(MHD_Connection* connection, unsigned status, std::string_view text)
    {
        return Queue(connection, status, TextResponse(text));
    }

    // A request that is not served: the connection closes after the answer, so a client without the
    // token gets one header block per connection, within its deadline.
    static MHD_Result Refuse(MHD_Connection* connection, unsigned status, std::string_view text)
    {
        MHD_Response* response = TextResponse(text);
        if (response != nullptr)
            MHD_add_response_header(response, MHD_HTTP_HEADER_CONNECTION, "close");
        return Queue(connection, status, response);
    }

    // Called again once the request thread has the answer: opening an editor waits for the UI thread.
    static MHD_Result ServePage(EditorServer& server, MHD_Connection* connection, Request& request)
    {
        if (!request.asked) {
            request.asked = true;
            MHD_suspend_connection(connection);
            const bool started = server.requestThreads.Start([&server, connection, &request] {
                // The connection stays suspended until resumed here, so `request` lives meanwhile.
                try {
                    request.reply = server.handlers.openEditor();
                    request.status = MHD_HTTP_OK;
                } catch (const EditorBusy& e) {
                    request.reply = std::string(e.what()) + "\n";
                    request.status = MHD_HTTP_SERVICE_UNAVAILABLE;
                    request.again = true;
                } catch (const EditorUnavailable& e) {
                    request.reply = std::string(e.what()) + "\n";
                    request.status = MHD_HTTP_SERVICE_UNAVAILABLE;
                } catch (const std::exception&) {
                    request.reply = "The editor is shutting down\n";
                    request.status = MHD_HTTP_SERVICE_UNAVAILABLE;
                }
                MHD_resume_connection(connection);
            });
            if (!started) {
                request.reply = "The editor is shutting down\n";
                request.status = MHD_HTTP_SERVICE_UNAVAILABLE;
                MHD_resume_connection(connection);
            }
            return MHD_YES;
        }
        if (request.status == 0)
            return MHD_YES; // not yet (the library calls again once resumed)
        if (request.status != MHD_HTTP_OK) {
            MHD_Response* response = TextResponse(request.reply);
            if (response != nullptr && request.again) {
                MHD_add_response_header(response, MHD_HTTP_HEADER_RETRY_AFTER, kRetrySeconds);
                MHD_add_response_header(response, "Refresh", kRetrySeconds);
            }
            return Queue(connection, request.status, response);
        }
        MHD_Response* response =
            MHD_create_response_from_buffer(request.reply.size(), request.reply.data(), MHD_RESPMEM_MUST_COPY);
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
        auto stream = std::make_shared<Stream>(server, connection, id);
        {
            std::lock_guard<std::mutex> lock(server.streamMutex);
            ++server.openStreams;
        }
        auto* owner = new std::shared_ptr<Stream>(stream);
        MHD_Response* response =
            MHD_create_response_from_callback(MHD_SIZE_UNKNOWN, 16 * 1024, &ReadStream, owner, &EndStream);
        if (response == nullptr) {
            EndStream(owner);
            return MHD_NO;
        }
        if (!server.requestThreads.Start([stream] { GatherEvents(*stream); })) {
            std::lock_guard<std::mutex> lock(server.streamMutex);
            stream->ready = kClosedEvent;
            stream->ended = true;
        }
        MHD_add_response_header(response, MHD_HTTP_HEADER_CONTENT_TYPE, "text/event-stream");
        MHD_add_response_header(response, MHD_HTTP_HEADER_CACHE_CONTROL, "no-store");
        return Queue(connection, MHD_HTTP_OK, response);
    }

    // A stream's thread, the server's stream mutex held: the connection goes on if it waits for this.
    static void Wake(Stream& stream)
    {
        if (!stream.suspended)
            return;
        stream.suspended = false;
        MHD_resume_connection(stream.connection);
    }

    // The stream's own thread: waits for scripts, a heartbeat at least every second, until the stream
    // ends. It takes no more while the last ones are not handed on, so a page that stops reading
    // leaves the scripts with the channel, which gives up on it.
    static void GatherEvents(Stream& stream)
    {
        EditorServer& server = stream.server;
        while (true) {
            {
                std::unique_lock<std::mutex> lock(server.streamMutex);
                server.streamChanged.wait(lock, [&] { return stream.ready.empty() || stream.gone || server.stopping; });
                if (stream.gone)
                    return;
                if (server.stopping) {
                    stream.ready += kClosedEvent;
                    stream.ended = true;
                    Wake(stream);
                    return;
                }
            }
            std::vector<std::string> scripts;
            const bool open = server.channel.TakeScripts(stream.id, kStreamHeartbeat, scripts);
            std::lock_guard<std::mutex> lock(server.streamMutex);
            if (stream.gone)
                return;
            for (const auto& script : scripts)
                AppendEvent(stream.ready, script);
            if (!open) {
                stream.ready += kClosedEvent;
                stream.ended = true;
            } else if (scripts.empty()) {
                stream.ready += ":\n\n";
            }
            Wake(stream);
            if (!open)
                return;
        }
    }

    // Polling thread: hands on what is ready; with nothing ready the connection waits (suspended).
    static ssize_t ReadStream(void* cls, std::uint64_t /*pos*/, char* buffer, std::size_t max)
    {
        Stream& stream = **static_cast<std::shared_ptr<Stream>*>(cls);
        if (stream.sent == stream.pending.size()) {
            EditorServer& server = stream.server;
            std::lock_guard<std::mutex> lock(server.streamMutex);
            stream.pending.clear();
            stream.pending.swap(stream.ready);
            stream.sent = 0;
            server.streamChanged.notify_all();
            if (stream.pending.empty()) {
                if (stream.ended)
                    return MHD_CONTENT_READER_END_OF_STREAM;
                // Suspended under the lock, so the stream's thread cannot resume it before.
                stream.suspended = true;
                MHD_suspend_connection(stream.connection);
                return 0;
            }
        }
        const std::size_t n = std::min(max, stream.pending.size() - stream.sent);
        std::memcpy(buffer, stream.pending.data() + stream.sent, n);
        stream.sent += n;
        return static_cast<ssize_t>(n);
    }

    // Polling thread: the library is done with the stream (page gone, stream ended, or server stopping).
    static void EndStream(void* cls)
    {
        auto* owner = static_cast<std::shared_ptr<Stream>*>(cls);
        Stream& stream = **owner;
        EditorServer& server = stream.server;
        {
            std::lock_guard<std::mutex> lock(server.streamMutex);
            stream.gone = true;
            --server.openStreams;
            server.streamChanged.notify_all();
        }
        server.channel.CloseStream(stream.id);
        server.handlers.streamEnded(stream.id);
        delete owner;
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

    daemon = MHD_start_daemon(MHD_USE_INTERNAL_POLLING_THREAD | MHD_USE_EPOLL | MHD_ALLOW_SUSPEND_RESUME, 0, nullptr,
                              nullptr, &EditorServerRoutes::Access, this,                           //
                              MHD_OPTION_LISTEN_SOCKET, listener,                                   //
                              MHD_OPTION_NOTIFY_COMPLETED, &EditorServerRoutes::Completed, nullptr, //
                              MHD_OPTION_NOTIFY_CONNECTION, &EditorServerRoutes::Connected, this,   //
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
    {
        std::lock_guard<std::mutex> lock(streamMutex);
        stopping = true;
        streamChanged.notify_all();
    }
    headerDeadline.Stop();
    // Every request thread ends now: the streams at once, a page once openEditor returns. Each
    // resumes its connection, so none is left suspended for the library's stop.
    requestThreads.Close();
    if (daemon != nullptr) {
        // A moment for the streams to tell their pages that the editor closed.
        std::unique_lock<std::mutex> lock(streamMutex);
        streamChanged.wait_for(lock, kFarewellTime, [this] { return openStreams == 0; });
        lock.unlock();
        MHD_stop_daemon(daemon);
    }
    daemon = nullptr;
}

} // namespace brelvo
