#pragma once
// The editor's web server, shared by `brelvozilk edit` and the LV2 UI: serves the editor page from
// memory on 127.0.0.1, carries the plug-in's script calls to it as server-sent events and its
// messages back by POST. Every request must carry the session's random token, and a request from a
// page of any other origin is refused, so neither another local user nor a web page in the browser
// can drive the plug-in.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "projects/server/PageChannel.h"

namespace httplib {
class Server;
}

namespace brelvo {

// What the server asks of the editor's host; each is called on one of the server's threads.
struct EditorServerHandlers {
  // A page was requested: open a new editor and return its page (throws when shutting down).
  std::function<std::string()> openEditor;
  // The page of editor `id` has loaded and opened its event stream.
  std::function<void(std::uint64_t id)> pageLoaded;
  // Messages from the page of editor `id`, JSON texts in order; false when `id` is not the open editor.
  std::function<bool(std::uint64_t id, std::vector<std::string> messages)> messages;
  // The event stream of editor `id` ended: its page was closed or replaced.
  std::function<void(std::uint64_t id)> streamEnded;
};

class EditorServer {
 public:
  EditorServer(PageChannel& channel, std::string token, EditorServerHandlers handlers);
  ~EditorServer();

  // Binds 127.0.0.1 at `port` (0: a free port the system picks) and starts serving. Returns the
  // port; throws std::runtime_error when it cannot listen there.
  int Listen(int port);
  // Ends every stream and stops serving. Idempotent.
  void Stop();

  // The address to open, token included.
  std::string Url() const;

  // Whether a request with this Origin header (empty: none) and token may pass.
  bool Allowed(const std::string& origin, const std::string& token) const;

 private:
  void AddRoutes();

  PageChannel& channel;
  const std::string token;
  const EditorServerHandlers handlers;
  std::unique_ptr<httplib::Server> server;
  int port = 0;
  std::thread thread;
};

// A fresh random token: 128 bits from the system's random source, as 32 hex digits.
std::string MakeToken();

}  // namespace brelvo
