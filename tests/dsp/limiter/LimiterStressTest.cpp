#include "dsp/limiter/SimpleLimiter.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <cmath>
#include <thread>
#include <vector>

namespace brelvo {

// The channel count may change while a block runs: the meter is replaced under its mutex and the block keeps
// the count it started with. Readouts are read from a third thread. Fixed counts, no timing.
TEST(LimiterStressTest, ChannelChangesAndReadoutsDuringProcessing)
{
    SimpleLimiter lim;
    lim.SetSampleRate(48000);
    lim.SetChannels(2);
    lim.SetCeiling(-1.0);

    constexpr int kFrames = 256;
    std::array<std::vector<double>, Limiter::kMaxChannels> buffers;
    std::array<double*, Limiter::kMaxChannels> pointers{};
    for (int c = 0; c < Limiter::kMaxChannels; ++c) {
        buffers[c].resize(kFrames);
        pointers[c] = buffers[c].data();
    }

    std::atomic<bool> done{false};
    std::thread audio([&] {
        for (int block = 0; block < 400; ++block) {
            for (int c = 0; c < Limiter::kMaxChannels; ++c) {
                for (int i = 0; i < kFrames; ++i) {
                    buffers[c][i] = 2.0 * std::sin(0.01 * (i + block * kFrames) + c);
                }
            }
            lim.ProcessBlock(pointers.data(), kFrames);
        }
        done = true;
    });
    std::thread setup([&] {
        for (int i = 0; i < 200 && !done; ++i) {
            lim.SetChannels(1 + i % Limiter::kMaxChannels);
        }
    });
    std::thread ui([&] {
        volatile double sink = 0.0;
        while (!done) {
            sink = lim.GetGainReductionDb() + lim.GetPeakDb() + lim.GetEnvelopeDb();
        }
        (void)sink;
    });
    audio.join();
    setup.join();
    ui.join();

    EXPECT_TRUE(lim.HasMeter());
    EXPECT_LT(lim.GetGainReductionDb(), 0.0);
}

} // namespace brelvo
