// The audio thread never allocates: not for blocks of any size, not for host changes it delivers
// (every parameter, the oversampling choice included), not for resets and re-designs it applies.
// This executable replaces the global allocation functions to count calls made while counting is on.
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "AllocationCounter.h"
#include "PluginRig.h"

namespace brelvo {
namespace {

using test::PluginRig;
using test::RigOptions;

TEST(RealtimeAllocation, BlocksChangesAndReDesignsOnTheAudioThread)
{
    for (HostFormat format : {HostFormat::Vst3, HostFormat::Aax}) {
        PluginRig rig({.format = format, .blockSize = 64});
        std::vector<std::vector<double>> buffers(2, std::vector<double>(10000));
        std::mt19937 random(5);
        std::uniform_real_distribution<double> unit(0.0, 1.0);
        rig.host.SetProcessing(true);
        test::AllocationCounter counter;
        counter.Pause();
        for (int k = 0; k < 300; ++k) {
            const int frames = k % 50 == 49 ? 10000 : 1 + static_cast<int>(random() % 4096);
            for (auto& channel : buffers)
                for (int i = 0; i < frames; ++i)
                    channel[static_cast<std::size_t>(i)] = unit(random) - 0.5;
            double* pointers[] = {buffers[0].data(), buffers[1].data()};
            // Alternate factor changes with block size changes so the oversampler is re-prepared both ways.
            if (k % 7 == 0)
                rig.host.SetSampleRateAndBlockSize(k % 2 == 0 ? 44100 : 96000, frames);
            counter.Resume();
            rig.host.SetParamFromHost(k % kNumParams, unit(random));
            if (k % 5 == 0)
                rig.host.SetParamFromHost(kOversampling, (k / 5 % 4) / 3.0);
            rig.host.ProcessBlock(pointers, pointers, frames);
            counter.Pause();
        }
        EXPECT_EQ(counter.Count(), 0) << (format == HostFormat::Aax ? "AAX, with block growth" : "VST3");
    }
}

// Both emphasis bands filtering while the host automates their frequencies every block (each change
// re-designs a band and restarts its glide), drops a gain to exactly 0 dB and back (the bands leave the
// chain and return), switches between mono and stereo, and resets.
TEST(RealtimeAllocation, EmphasisBandsAtWork)
{
    PluginRig rig({.blockSize = 512});
    rig.Set(kPreEmphasisGain, 6); // the gain link gives the de-emphasis band -6 dB
    std::vector<std::vector<double>> buffers(2, std::vector<double>(512));
    rig.host.SetProcessing(true);
    test::AllocationCounter counter;
    counter.Pause();
    for (int k = 0; k < 200; ++k) {
        for (auto& channel : buffers)
            for (std::size_t i = 0; i < channel.size(); ++i)
                channel[i] = 0.5 * std::sin(0.05 * double(k * 512 + int(i)));
        double* pointers[] = {buffers[0].data(), buffers[1].data()};
        if (k % 50 == 25)
            rig.host.SetSampleRateAndBlockSize(k % 100 == 25 ? 44100 : 48000, 512);
        counter.Resume();
        if (k % 20 == 10)
            rig.host.SetChannelConnections(1, 1);
        if (k % 20 == 0)
            rig.host.SetChannelConnections(2, 2);
        rig.host.SetParamFromHost(kPreEmphasisFreq, (k % 37) / 36.0);
        rig.host.SetParamFromHost(kDeEmphasisFreq, (k % 23) / 22.0);
        if (k % 30 == 15)
            rig.host.SetParamFromHost(kPreEmphasisGain, 0.5); // exactly 0 dB, linked
        if (k % 30 == 20)
            rig.host.SetParamFromHost(kPreEmphasisGain, 0.8);
        rig.host.ProcessBlock(pointers, pointers, 512);
        counter.Pause();
    }
    EXPECT_EQ(counter.Count(), 0);
}

} // namespace
} // namespace brelvo
