#include "projects/lv2/ui/UiTasks.h"

#include <exception>
#include <iostream>

namespace brelvo::lv2 {

bool UiTasks::Post(std::function<void()> task)
{
    std::lock_guard<std::mutex> lock(mutex);
    if (closed)
        return false;
    tasks.push_back(std::move(task));
    return true;
}

void UiTasks::RunPending()
{
    std::deque<std::function<void()>> now;
    {
        std::lock_guard<std::mutex> lock(mutex);
        now.swap(tasks);
    }
    for (auto& task : now) {
        // Nothing may leave the host's idle callback: a failed task is reported and the rest run.
        try {
            task();
        } catch (const std::exception& e) {
            std::cerr << "BrelvoZilk UI: " << e.what() << std::endl;
        }
    }
}

void UiTasks::Close()
{
    std::deque<std::function<void()>> dropped;
    {
        std::lock_guard<std::mutex> lock(mutex);
        closed = true;
        dropped.swap(tasks);
    }
    // Destroyed outside the lock: a dropped Call's promise breaks and its caller wakes.
}

} // namespace brelvo::lv2
