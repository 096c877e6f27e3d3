#pragma once
// Threads for the authenticated requests that have to wait (a page waiting for the UI thread, an
// event stream waiting for scripts), so the server's one polling thread never waits for anything.

#include <atomic>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <thread>

namespace brelvo {

class RequestThreads {
public:
    RequestThreads() = default;
    ~RequestThreads() { Close(); }
    RequestThreads(const RequestThreads&) = delete;
    RequestThreads& operator=(const RequestThreads&) = delete;

    // Any thread: runs `work` on a thread of its own. False once closed (nothing runs).
    bool Start(std::function<void()> work);

    // Any thread but one of these: refuses new work and waits for what runs. Idempotent.
    void Close();

private:
    struct Running {
        std::thread thread;
        std::shared_ptr<std::atomic<bool>> done;
    };

    std::mutex mutex;
    std::list<Running> running;
    bool closed = false;
};

} // namespace brelvo
