#include "projects/server/UiLoop.h"

#include <exception>
#include <iostream>

namespace brelvo {

namespace {

// Nothing may end the UI thread: an error in one task or tick is reported and the loop goes on.
template <class F>
void RunGuarded(F&& f)
{
    try {
        f();
    } catch (const std::exception& e) {
        std::cerr << "brelvozilk: " << e.what() << std::endl;
    }
}

} // namespace

UiLoop::UiLoop(std::function<void()> tick_, std::chrono::milliseconds interval_)
    : tick(std::move(tick_)), interval(interval_), thread([this] { Run(); })
{
}

UiLoop::~UiLoop()
{
    Stop();
}

bool UiLoop::Post(std::function<void()> task)
{
    {
        std::lock_guard<std::mutex> lock(mutex);
        if (stopping)
            return false;
        tasks.push_back(std::move(task));
    }
    wake.notify_one();
    return true;
}

void UiLoop::Stop()
{
    {
        std::lock_guard<std::mutex> lock(mutex);
        stopping = true;
    }
    wake.notify_one();
    if (thread.joinable())
        thread.join();
}

void UiLoop::Run()
{
    using Clock = std::chrono::steady_clock;
    auto nextTick = Clock::now() + interval;
    std::unique_lock<std::mutex> lock(mutex);
    while (true) {
        wake.wait_until(lock, nextTick, [this] { return stopping || !tasks.empty(); });
        if (const auto now = Clock::now(); now >= nextTick && !stopping) {
            // Ticks come before waiting tasks, so a flood of messages cannot hold up the meters.
            lock.unlock();
            RunGuarded(tick);
            lock.lock();
            // A steady period; after a stall the ticks resume from now instead of catching up.
            nextTick += interval;
            if (nextTick < now)
                nextTick = now + interval;
            continue;
        }
        if (tasks.empty()) {
            if (stopping)
                return;
            continue;
        }
        auto task = std::move(tasks.front());
        tasks.pop_front();
        lock.unlock();
        RunGuarded(task);
        lock.lock();
    }
}

} // namespace brelvo
