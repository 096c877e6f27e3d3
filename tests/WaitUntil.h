#pragma once
// Waiting for a condition in a test: polled, never a fixed sleep, bounded by a generous time.

#include <chrono>
#include <functional>
#include <thread>

namespace brelvo::test {

// Polls `condition` every 5 ms for up to `seconds`; true once it holds.
inline bool WaitUntil(const std::function<bool()>& condition, double seconds = 15.0)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

} // namespace brelvo::test
