// Re-designs requested while the instance processes wait for the start of the next block; before
// processing starts and after it stops they apply at once.
#include <gtest/gtest.h>

#include <thread>

#include "PluginRig.h"
#include "plugin/ParamMath.h"

namespace brelvo {
namespace {

using test::HostRecorder;
using test::PluginRig;

// Two channels of 64 frames, each at 0.1.
std::vector<std::vector<double>> Block()
{
    return std::vector<std::vector<double>>(2, std::vector<double>(64, 0.1));
}

TEST(DeferredSetup, WhileProcessingReDesignsWaitForTheNextBlock)
{
    PluginRig rig;
    HostRecorder host;
    rig.plugin.SetHostCallbacks(&host);
    auto block = Block();
    // The first block puts the instance into processing, so the changes that follow are deferred.
    rig.Process(block);
    ASSERT_TRUE(rig.plugin.IsProcessing()) << "the first block starts processing";

    const double stepBefore = rig.plugin.Adc(0).getStep();
    // The changes come from another thread; join makes the checks below run only after all four
    // calls have returned.
    std::thread([&] {
        rig.Set(kAdcResampleFreq, 5); // 8K: setRates
        rig.Set(kOversampling, 1);    // 2X
        rig.Set(kAdcBitDepth, 6);     // a single setting: written at once
        rig.host.SetSampleRateAndBlockSize(44100, 64);
    }).join();
    EXPECT_EQ(rig.plugin.Adc(0).getStep(), stepBefore) << "no filter re-design outside the audio thread";
    // Still at 4x, which is why the input stage still runs at 192000 = 48000 × 4.
    EXPECT_EQ(rig.plugin.OversamplingFactor(), 4);
    EXPECT_EQ(rig.plugin.InputStage(0).GetSampleRate(), 192000);
    EXPECT_EQ(rig.plugin.Adc(0).getBitDepth(), 8);
    // The latency the 2x setting brings is reported to the host at once, before the next block
    // applies it.
    EXPECT_EQ(host.latencies, std::vector<int>{5}) << "the host hears of the latency at once";

    // The next block applies everything that was waiting: 44100 × 2 = 88200 Hz for the stages, and
    // a step of 88200 / 8000 for the 8 kHz resampler.
    rig.Process(block);
    EXPECT_EQ(rig.plugin.OversamplingFactor(), 2);
    EXPECT_EQ(rig.plugin.WholeSampleRate(), 44100);
    EXPECT_EQ(rig.plugin.InputStage(1).GetSampleRate(), 88200);
    EXPECT_EQ(rig.plugin.Adc(1).getStep(), 88200.0 / 8000.0);
}

TEST(DeferredSetup, StoppingAppliesWhatWasLeftAndLaterChangesApplyAtOnce)
{
    PluginRig rig;
    auto block = Block();
    // Processing is started without a block, so the resample change waits and the step stays
    // 192000 / 44100.
    rig.host.SetProcessing(true);
    rig.Set(kAdcResampleFreq, 6);
    EXPECT_EQ(rig.plugin.Adc(0).getStep(), 192000.0 / 44100.0);
    rig.host.SetProcessing(false);
    EXPECT_EQ(rig.plugin.Adc(0).getStep(), 192000.0 / 4000.0) << "applied when processing stops";
    rig.Set(kAdcResampleFreq, 3);
    EXPECT_EQ(rig.plugin.Adc(0).getStep(), 192000.0 / 22050.0);
}

TEST(DeferredSetup, LinksStillRunOnTheCallingThread)
{
    PluginRig rig;
    auto block = Block();
    rig.Process(block);
    // Even while processing, raising the input gain to 2 dB sets the linked output gain to -2 dB
    // at once on this thread, and the output stage's gain follows it.
    rig.Set(kInputGain, 2);
    EXPECT_NEAR(rig.plugin.GetParam(kOutputGain).Value(), -2, 1e-9);
    EXPECT_EQ(rig.plugin.OutputStage(0).GetGain(), DbToFactor(rig.plugin.GetParam(kOutputGain).Value()));
}

} // namespace
} // namespace brelvo
