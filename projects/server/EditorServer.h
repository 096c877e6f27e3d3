#pragma once
// The editor's web server, shared by `brelvozilk edit` and the LV2 UI: serves the editor page from
// memory on 127.0.0.1, carries the plug-in's script calls to it as server-sent events and its
// messages back by POST. Every request must carry the session's random token, and a request from a
// page of any other origin is refused, so neither another local user nor a web page in the browser
// can drive the plug-in.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

#include "projects/server/HeaderDeadline.h"
#include "projects/server/MessageInbox.h"
#include "projects/server/PageChannel.h"
#include "projects/server/PageGlue.h"
#include "projects/server/RequestThreads.h"

struct MHD_Daemon;

namespace brelvo {

// What openEditor throws when no editor can open now; the page request is answered 503 with its text.
struct EditorUnavailable : std::runtime_error {
    using std::runtime_error::runtime_error;
};
// The host had no time for the page just now: the answer asks the browser to load the page again
// shortly by itself (an embedded view has no reload key).
struct EditorBusy : EditorUnavailable {
    using EditorUnavailable::EditorUnavailable;
};

// What the server asks of the editor's host; each is called on one of the server's threads.
struct EditorServerHandlers {
    // A page was requested: open a new editor and return its page. Throws EditorUnavailable (or any
    // exception, read as shutting down) when it cannot; it may wait, on a thread of the request's own.
    std::function<std::string()> openEditor;
    // The page of editor `id` has loaded and opened its event stream.
    std::function<void(std::uint64_t id)> pageLoaded;
    // Messages from the page arrived while none were waiting: take them on the UI thread (TakeMessages).
    // A UI that polls anyway (an LV2 UI's idle call) may take them there instead.
    std::function<void()> messagesWaiting;
    // The event stream of editor `id` ended: its page was closed or replaced.
    std::function<void(std::uint64_t id)> streamEnded;
};

// One polling thread serves every connection and never waits, so a slow or idle client holds up
// nobody else and costs no thread; only a request with the token that must wait (a page for the UI
// thread, an event stream for scripts) gets a thread of its own. The number of connections, their idle
// time, the time to their complete header block, its size and the body are all capped, and a request
// is answered before its body is read unless its token, Host and Origin are right; a refused one
// closes its connection. Every response carries headers that keep it out of other pages' frames and
// from being read as another type.
class EditorServer {
public:
    static constexpr std::size_t kMaxHeaderBlock = 32 * 1024;   // a connection's memory: headers and buffers
    static constexpr std::size_t kMaxWaitingMessages = 1 << 20; // bytes, see MessageInbox::Cost
    static constexpr unsigned kMaxConnections = 256;
    static constexpr unsigned kIdleTimeoutSeconds = 3;
    static constexpr std::chrono::seconds kHeaderDeadline{5}; // from connecting to the end of the headers

    EditorServer(PageChannel& channel, std::string token, EditorServerHandlers handlers);
    ~EditorServer();
    EditorServer(const EditorServer&) = delete;
    EditorServer& operator=(const EditorServer&) = delete;

    // Binds 127.0.0.1 at `port` (0: a free port the system picks) and starts serving. Returns the
    // port; throws std::runtime_error when it cannot listen there.
    int Listen(int port);
    // Ends every stream (each page is told so, if it reads in time) and stops serving, at once,
    // whatever the clients do; openEditor calls still waiting are waited for. Idempotent.
    void Stop();

    // The address to open, token included.
    std::string Url() const;

    // UI thread: the page messages waiting, oldest first (for the editor they name; check it is open).
    std::vector<PageMessage> TakeMessages() { return inbox.Take(); }

private:
    friend struct EditorServerRoutes; // the request handling, in EditorServer.cpp

    // Whether a request with these Host and Origin headers (null: none) and token may pass.
    bool Allowed(const char* host, const char* origin, const char* token) const;

    PageChannel& channel;
    const std::string token;
    const EditorServerHandlers handlers;
    MessageInbox inbox{kMaxWaitingMessages};
    HeaderDeadline headerDeadline{kHeaderDeadline};
    RequestThreads requestThreads;
    // The event streams' hand-over between their threads and the polling thread.
    std::mutex streamMutex;
    std::condition_variable streamChanged;
    int openStreams = 0;
    bool stopping = false;
    MHD_Daemon* daemon = nullptr;
    int port = 0;
};

// A fresh random token: 128 bits from the system's random source, as 32 hex digits.
std::string MakeToken();

} // namespace brelvo
