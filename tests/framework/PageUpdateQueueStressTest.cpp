// Producers on several threads (host, audio, UI) queue page updates while the UI thread drains:
// every parameter stored is eventually sent with its last value, and ThreadSanitizer sees no race.
#include "framework/PageUpdateQueue.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <thread>
#include <vector>

namespace brelvo {
namespace {

TEST(PageUpdateQueueStress, EveryLastValueReachesThePage)
{
    constexpr int kParams = 26;
    constexpr int kProducers = 3;
    constexpr int kRounds = 20000;
    PageUpdateQueue queue(kParams);
    std::array<std::atomic<int>, kParams> values{}; // what the parameters hold
    std::array<int, kParams> shown{};               // what the page shows
    std::atomic<int> running{kProducers};

    std::vector<std::thread> producers;
    for (int p = 0; p < kProducers; ++p) {
        producers.emplace_back([&, p] {
            for (int round = 1; round <= kRounds; ++round) {
                const int index = (round * 7 + p * 11) % kParams;
                values[index].store(round * kProducers + p, std::memory_order_relaxed);
                queue.Push(index);
            }
            running.fetch_sub(1);
        });
    }
    const auto drain = [&] {
        queue.Drain([&](int index) { shown[index] = values[index].load(std::memory_order_relaxed); });
    };
    while (running.load() > 0)
        drain();
    for (auto& t : producers)
        t.join();
    drain();
    for (int i = 0; i < kParams; ++i)
        EXPECT_EQ(shown[i], values[i].load()) << "parameter " << i;
}

} // namespace
} // namespace brelvo
