#include "projects/server/EditorServer.h"

#include <httplib.h>

#include <charconv>
#include <chrono>
#include <random>
#include <stdexcept>

namespace brelvo {

namespace {

constexpr std::size_t kMaxMessageBody = 1 << 20;
// A closed page is noticed when a write fails; a comment line every second makes sure one is tried.
constexpr std::chrono::milliseconds kStreamHeartbeat{1000};

// Compares without stopping at the first difference, so timing tells nothing about the token.
bool SameSecret(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  unsigned char diff = 0;
  for (std::size_t i = 0; i < a.size(); ++i) diff |= static_cast<unsigned char>(a[i] ^ b[i]);
  return diff == 0;
}

std::uint64_t EditorId(const httplib::Request& req) {
  const std::string text = req.get_param_value("editor");
  std::uint64_t id = 0;
  const auto r = std::from_chars(text.data(), text.data() + text.size(), id);
  return r.ec == std::errc() && r.ptr == text.data() + text.size() ? id : 0;
}

// One server-sent event per script; a line break inside a script continues its data.
void AppendEvent(std::string& out, const std::string& script) {
  std::size_t start = 0;
  while (true) {
    const auto end = script.find('\n', start);
    out += "data: ";
    out.append(script, start, end == std::string::npos ? std::string::npos : end - start);
    out += '\n';
    if (end == std::string::npos) break;
    start = end + 1;
  }
  out += '\n';
}

std::vector<std::string> Lines(const std::string& body) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start <= body.size()) {
    auto end = body.find('\n', start);
    if (end == std::string::npos) end = body.size();
    if (end > start) lines.emplace_back(body, start, end - start);
    start = end + 1;
  }
  return lines;
}

// Built by appending: the concatenation form trips a false -Wrestrict in GCC 12.
std::string Origin(std::string_view host, int port) {
  std::string origin = "http://";
  origin += host;
  origin += ':';
  origin += std::to_string(port);
  return origin;
}

}  // namespace

std::string MakeToken() {
  std::random_device source;  // the system's random source (getrandom on Linux)
  std::string token;
  constexpr char kHex[] = "0123456789abcdef";
  for (int word = 0; word < 4; ++word) {
    const std::uint32_t bits = source();
    for (int nibble = 0; nibble < 8; ++nibble) token += kHex[(bits >> (4 * nibble)) & 15];
  }
  return token;
}

EditorServer::EditorServer(PageChannel& channel_, std::string token_, EditorServerHandlers handlers_)
    : channel(channel_),
      token(std::move(token_)),
      handlers(std::move(handlers_)),
      server(std::make_unique<httplib::Server>()) {
  AddRoutes();
}

EditorServer::~EditorServer() { Stop(); }

bool EditorServer::Allowed(const std::string& origin, const std::string& requestToken) const {
  // Pages of this server send their own origin (or none, for a plain navigation); any other page's
  // requests are refused even with the token.
  if (!origin.empty() && origin != Origin("127.0.0.1", port) && origin != Origin("localhost", port)) return false;
  return SameSecret(requestToken, token);
}

std::string EditorServer::Url() const {
  std::string url = Origin("127.0.0.1", port);
  url += "/?token=";
  url += token;
  return url;
}

void EditorServer::AddRoutes() {
  using httplib::Request;
  using httplib::Response;
  // No SO_REUSEPORT (the library's default): a second server could then share our port unnoticed.
  server->set_socket_options([](socket_t sock) {
    const int yes = 1;
    setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  });
  server->set_payload_max_length(kMaxMessageBody);
  server->set_keep_alive_timeout(2);

  server->set_pre_routing_handler([this](const Request& req, Response& res) {
    if (Allowed(req.get_header_value("Origin"), req.get_param_value("token")))
      return httplib::Server::HandlerResponse::Unhandled;
    res.status = 403;
    res.set_content("Forbidden\n", "text/plain");
    return httplib::Server::HandlerResponse::Handled;
  });

  server->Get("/", [this](const Request&, Response& res) {
    try {
      const std::string page = handlers.openEditor();
      res.set_header("Cache-Control", "no-store");
      res.set_content(page, "text/html; charset=utf-8");
    } catch (const std::exception&) {
      res.status = 503;
      res.set_content("The editor is shutting down\n", "text/plain");
    }
  });

  server->Get("/events", [this](const Request& req, Response& res) {
    const std::uint64_t id = EditorId(req);
    if (!channel.OpenStream(id)) {
      res.status = 204;  // another editor took over: the page's event source stops for good
      return;
    }
    handlers.pageLoaded(id);
    res.set_header("Cache-Control", "no-store");
    res.set_chunked_content_provider(
        "text/event-stream",
        [this, id](std::size_t, httplib::DataSink& sink) {
          std::vector<std::string> scripts;
          if (!channel.TakeScripts(id, kStreamHeartbeat, scripts)) {
            sink.done();
            return true;
          }
          std::string events;
          for (const auto& script : scripts) AppendEvent(events, script);
          if (events.empty()) events = ":\n\n";
          return sink.write(events.data(), events.size());
        },
        [this, id](bool) {
          channel.CloseStream(id);
          handlers.streamEnded(id);
        });
  });

  server->Post("/messages", [this](const Request& req, Response& res) {
    if (!handlers.messages(EditorId(req), Lines(req.body))) {
      res.status = 409;  // this page's editor is no longer open
      return;
    }
    res.status = 204;
  });
}

int EditorServer::Listen(int requestedPort) {
  const std::string host = "127.0.0.1";
  if (requestedPort == 0) {
    port = server->bind_to_any_port(host);
    if (port <= 0) throw std::runtime_error("cannot listen on " + host);
  } else {
    if (!server->bind_to_port(host, requestedPort))
      throw std::runtime_error("cannot listen on " + host + ":" + std::to_string(requestedPort) +
                               " (is the port in use?)");
    port = requestedPort;
  }
  thread = std::thread([this] { server->listen_after_bind(); });
  // Stop() can only end a server that has started running.
  for (int wait = 0; wait < 5000 && !server->is_running(); ++wait)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  return port;
}

void EditorServer::Stop() {
  channel.Shutdown();
  if (server->is_running() || thread.joinable()) server->stop();
  if (thread.joinable()) thread.join();
}

}  // namespace brelvo
