#pragma once
// Work the editor server's threads hand to the host's UI thread, which runs it from the UI's idle
// callback. A host that stops calling idle must not hang the server, so waiting is bounded, and work
// whose caller gave up waiting never runs.

#include <atomic>
#include <chrono>
#include <deque>
#include <functional>
#include <future>
#include <memory>
#include <mutex>

#include "projects/server/EditorServer.h"

namespace brelvo::lv2 {

class UiTasks {
public:
    // Any thread: runs `task` on the UI thread at its next idle. False once closed (the task is dropped).
    bool Post(std::function<void()> task);

    // Any thread but the UI thread: runs `task` there and waits up to `timeout` for its result. Throws
    // EditorUnavailable when closed, or EditorBusy when the UI thread does not get to it in time; the
    // task is then dropped, never run late.
    template <class Task>
    auto Call(Task task, std::chrono::milliseconds timeout) -> decltype(task())
    {
        using Result = decltype(task());
        enum { kWaiting, kRunning, kAbandoned };
        auto claim = std::make_shared<std::atomic<int>>(kWaiting);
        // Only the posted task holds the job, so dropping the task breaks the promise and wakes us.
        auto job = std::make_shared<std::packaged_task<Result()>>(std::move(task));
        auto result = job->get_future();
        if (!Post([job = std::move(job), claim] {
                int expected = kWaiting;
                if (claim->compare_exchange_strong(expected, kRunning))
                    (*job)();
            }))
            throw EditorUnavailable(kClosing);
        if (result.wait_for(timeout) != std::future_status::ready) {
            int expected = kWaiting;
            if (claim->compare_exchange_strong(expected, kAbandoned))
                throw EditorBusy(kBusy);
            result.wait(); // the UI thread has just begun it
        }
        try {
            return result.get();
        } catch (const std::future_error&) {
            throw EditorUnavailable(kClosing); // dropped by Close
        }
    }

    // UI thread: runs what was posted so far, in order.
    void RunPending();

    // UI thread: drops what waits, so every caller waiting in Call returns, and refuses new tasks.
    void Close();

private:
    static constexpr const char* kClosing = "The editor is shutting down";
    static constexpr const char* kBusy = "the host is busy: reload";

    std::mutex mutex;
    std::deque<std::function<void()>> tasks;
    bool closed = false;
};

} // namespace brelvo::lv2
