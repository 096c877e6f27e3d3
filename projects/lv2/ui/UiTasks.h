#pragma once
// Work the editor server's threads hand to the host's UI thread, which runs it from the UI's idle
// callback. A host that stops calling idle must not hang the server, so waiting is bounded.

#include <chrono>
#include <deque>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <stdexcept>

namespace brelvo::lv2 {

class UiTasks {
public:
    // Any thread: runs `task` on the UI thread at its next idle. False once closed (the task is dropped).
    bool Post(std::function<void()> task);

    // Any thread but the UI thread: runs `task` there and waits up to `timeout` for its result.
    // Throws std::runtime_error when closed or when the UI thread does not get to it in time.
    template <class Task>
    auto Call(Task task, std::chrono::milliseconds timeout) -> decltype(task())
    {
        auto job = std::make_shared<std::packaged_task<decltype(task())()>>(std::move(task));
        auto result = job->get_future();
        if (!Post([job] { (*job)(); }))
            throw std::runtime_error("the editor is closing");
        if (result.wait_for(timeout) != std::future_status::ready)
            throw std::runtime_error("the host is not idling");
        return result.get(); // a task dropped by Close gives a broken promise
    }

    // UI thread: runs what was posted so far, in order.
    void RunPending();

    // UI thread: drops what waits, so every caller waiting in Call returns, and refuses new tasks.
    void Close();

private:
    std::mutex mutex;
    std::deque<std::function<void()>> tasks;
    bool closed = false;
};

} // namespace brelvo::lv2
