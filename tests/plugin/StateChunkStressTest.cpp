// Saving and restoring the state while the audio thread processes and the host automates: the restore
// runs the change handler on its own thread. Run under ThreadSanitizer in CI.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "framework/HostProfile.h"
#include "plugin/BrelvoZilk.h"
#include "plugin/StateChunk.h"

namespace brelvo {
namespace {

// Four threads run at once: audio processing, host automation, saving, and restoring on this
// thread. The asserts check that every save reads back and that every restore consumes its whole
// chunk. Data races are left for ThreadSanitizer to report.
TEST(StateChunkStress, SaveAndRestoreMeetProcessingWithoutRaces)
{
    BrelvoZilk plugin({});
    HostProfile host(plugin, HostFormat::Vst3);
    host.Initialise();
    host.SetSampleRateAndBlockSize(48000.0, 64);
    // Processing is switched on before the audio thread starts and off only after that thread has
    // joined, so every ProcessBlock call falls inside it.
    host.SetProcessing(true);

    // Three states that differ in oversampling, converters and gains, and one that fails to parse.
    std::vector<ByteChunk> states;
    // Choices 0, 1 and 2 give ADC enabled true, false, true; input gain -3, 0, 3 dB; and resample
    // frequency 0, 2, 4.
    for (double oversampling : {0.0, 1.0, 2.0}) {
        BrelvoZilk source({});
        source.GetParam(kOversampling).Set(oversampling);
        source.GetParam(kAdcEnabled).Set(oversampling != 1.0);
        source.GetParam(kInputGain).Set(oversampling * 3 - 3);
        source.GetParam(kAdcResampleFreq).Set(oversampling * 2);
        states.emplace_back();
        source.WriteStateChunk(states.back());
    }
    states.emplace_back();
    states.back().PutInt32(3);
    states.back().PutBytes("{x}", 3);

    std::atomic<bool> stop{false};
    std::thread audio([&] {
        std::vector<double> left(64, 0.5), right(64, -0.5);
        double* channels[] = {left.data(), right.data()};
        // The stop flag is set only after automation and saver have joined, so processing overlaps
        // every save, restore and automation step.
        while (!stop.load())
            host.ProcessBlock(channels, channels, 64);
    });
    std::thread automation([&] {
        for (int k = 0; k < 50000; ++k)
            host.SetParamFromHost(k % kNumParams, (k % 5) / 4.0);
    });
    std::thread saver([&] {
        for (int k = 0; k < 3000; ++k) {
            ByteChunk chunk;
            plugin.WriteStateChunk(chunk);
            // The located text must end exactly at the chunk's end, so nothing may trail it.
            const StateTextSpan span = LocateStateText(chunk, 0);
            ASSERT_EQ(span.end, chunk.Size());
            // An ASSERT inside the lambda returns from the lambda only, which ends this thread's
            // loop.
            ASSERT_TRUE(ParseStateText(span.text, plugin).has_value()) << "a save made during changes still reads";
        }
    });
    for (int k = 0; k < 3000; ++k) {
        // k modulo 4 cycles through the three valid states and then the unparseable one.
        const ByteChunk& state = states[static_cast<std::size_t>(k) % states.size()];
        ASSERT_EQ(plugin.ReadStateChunk(state, 0), state.Size());
    }
    automation.join();
    saver.join();
    stop.store(true);
    audio.join();
    host.SetProcessing(false);

    // States[2] was written with oversampling choice 2, which must map to a factor of 4.
    ASSERT_EQ(plugin.ReadStateChunk(states[2], 0), states[2].Size());
    EXPECT_EQ(plugin.GetParam(kOversampling).Value(), 2.0);
    EXPECT_EQ(plugin.OversamplingFactor(), 4) << "the last restore's oversampling is in force once processing stopped";
}

} // namespace
} // namespace brelvo
