#pragma once
// A UI thread (the edit command's): runs posted tasks one at a time, in order, and the idle tick at a
// steady period, so the editor side of the plug-in only ever runs on this one thread.

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <future>
#include <mutex>
#include <stdexcept>
#include <thread>

namespace brelvo {

class UiLoop {
public:
    // Starts the thread; `tick` runs every `interval` from then on.
    UiLoop(std::function<void()> tick, std::chrono::milliseconds interval);
    ~UiLoop();

    UiLoop(const UiLoop&) = delete;
    UiLoop& operator=(const UiLoop&) = delete;

    // Any thread: runs `task` on the UI thread soon. False once stopped (the task is dropped).
    bool Post(std::function<void()> task);

    // Any thread but the UI thread: runs `task` there and waits for its result (or its exception).
    // Throws std::runtime_error once stopped.
    template <class Task>
    auto Call(Task task) -> decltype(task())
    {
        auto job = std::make_shared<std::packaged_task<decltype(task())()>>(std::move(task));
        auto result = job->get_future();
        if (!Post([job] { (*job)(); }))
            throw std::runtime_error("the editor is shutting down");
        return result.get();
    }

    // Any thread but the UI thread: runs what is posted so far, then ends the thread. Idempotent.
    void Stop();

private:
    void Run();

    const std::function<void()> tick;
    const std::chrono::milliseconds interval;
    std::mutex mutex;
    std::condition_variable wake;
    std::deque<std::function<void()>> tasks;
    bool stopping = false;
    std::thread thread;
};

} // namespace brelvo
