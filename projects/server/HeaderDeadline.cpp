#include "projects/server/HeaderDeadline.h"

#include <sys/socket.h>

#include <algorithm>

namespace brelvo {

HeaderDeadline::HeaderDeadline(std::chrono::milliseconds limit_) : limit(limit_), watcher([this] { Watch(); }) {}

void HeaderDeadline::Started(const void* key, int fd)
{
    std::lock_guard<std::mutex> lock(mutex);
    waiting[key] = {fd, std::chrono::steady_clock::now() + limit};
    changed.notify_one();
}

void HeaderDeadline::Done(const void* key)
{
    std::lock_guard<std::mutex> lock(mutex);
    waiting.erase(key);
}

void HeaderDeadline::Stop()
{
    {
        std::lock_guard<std::mutex> lock(mutex);
        stopping = true;
        changed.notify_one();
    }
    if (watcher.joinable())
        watcher.join();
}

// Own thread: shuts overdue sockets down. The server notices at its next read and closes the
// connection; the socket stays the server's to close, and Done comes before it does, so a socket
// number is never touched after it was closed and reused.
void HeaderDeadline::Watch()
{
    std::unique_lock<std::mutex> lock(mutex);
    while (!stopping) {
        auto next = std::chrono::steady_clock::time_point::max();
        const auto now = std::chrono::steady_clock::now();
        for (auto it = waiting.begin(); it != waiting.end();) {
            if (it->second.deadline <= now) {
                shutdown(it->second.fd, SHUT_RDWR);
                it = waiting.erase(it);
                continue;
            }
            next = std::min(next, it->second.deadline);
            ++it;
        }
        if (waiting.empty())
            changed.wait(lock);
        else
            changed.wait_until(lock, next);
    }
}

} // namespace brelvo
