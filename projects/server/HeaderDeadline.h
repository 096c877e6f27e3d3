#pragma once
// Gives every connection an absolute deadline for its request headers: a client that trickles a
// header line now and then, never idle long enough for the inactivity timeout, is cut off all the
// same, so nobody without the token holds the server's connections for long.

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <unordered_map>

namespace brelvo {

class HeaderDeadline {
public:
    explicit HeaderDeadline(std::chrono::milliseconds limit);
    ~HeaderDeadline() { Stop(); }
    HeaderDeadline(const HeaderDeadline&) = delete;
    HeaderDeadline& operator=(const HeaderDeadline&) = delete;

    // Server thread: connection `key` on socket `fd` was accepted; its headers are due within the limit.
    void Started(const void* key, int fd);
    // Server thread: its headers are complete, or it closed (before its socket is closed).
    void Done(const void* key);

    // Ends the watch; no socket is touched afterwards. Idempotent.
    void Stop();

private:
    void Watch();

    const std::chrono::milliseconds limit;
    std::mutex mutex;
    std::condition_variable changed;
    struct Due {
        int fd;
        std::chrono::steady_clock::time_point deadline;
    };
    std::unordered_map<const void*, Due> waiting;
    bool stopping = false;
    std::thread watcher;
};

} // namespace brelvo
