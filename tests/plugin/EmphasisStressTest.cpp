// The emphasis bands while the audio thread processes: the host automates their four values and the
// link switch (gains often exactly 0 dB, so the bands keep dropping out of the chain and coming back),
// the page moves the pre-emphasis values through both links, states are restored (the gain link runs
// on the restoring thread), resets and oversampling changes re-set the bands, and the audio thread
// switches between mono and stereo. Run under ThreadSanitizer in CI: it must report nothing, and the
// output must stay finite.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <random>
#include <thread>
#include <vector>

#include "PluginRig.h"

namespace brelvo {
namespace {

using test::PluginRig;

constexpr int kEmphasisParams[] = {kPreEmphasisFreq, kPreEmphasisGain, kDeEmphasisFreq, kDeEmphasisGain, kLinkEmphasis};

// A normalised value; gains land on exactly 0 dB (the middle) every third time.
double Position(std::mt19937& random, int index)
{
    const bool gain = index == kPreEmphasisGain || index == kDeEmphasisGain;
    if (gain && random() % 3 == 0)
        return 0.5;
    return std::uniform_real_distribution<double>(0.0, 1.0)(random);
}

TEST(EmphasisStress, ChangesLinksRestoresAndResetsMeetProcessingWithoutRaces)
{
    PluginRig rig;
    rig.host.SetProcessing(true);
    std::atomic<bool> done{false};
    std::atomic<long> nonFinite{0};

    std::vector<ByteChunk> states;
    for (double gain : {6.0, 0.0, -9.5}) {
        BrelvoZilk source({});
        source.GetParam(kPreEmphasisGain).Set(gain);
        source.GetParam(kPreEmphasisFreq).Set(2000 + 1000 * gain);
        source.GetParam(kDeEmphasisFreq).Set(5000);
        states.emplace_back();
        source.WriteStateChunk(states.back());
    }

    std::thread audio([&] {
        nonFinite = RunStressAudio(rig, 1500, 2048, 0.03, [&](int block) {
            // A host may only change the layout between blocks, on this thread.
            if (block % 40 == 0)
                rig.host.SetChannelConnections(block % 80 == 0 ? 1 : 2, block % 80 == 0 ? 1 : 2);
        });
        done = true;
    });

    std::thread host([&] {
        std::mt19937 random(2);
        for (long k = 0; !done; ++k) {
            const int index = kEmphasisParams[random() % 5];
            rig.host.SetParamFromHost(index, Position(random, index));
            if (k % 300 == 0)
                rig.host.SetParamFromHost(kOversampling, static_cast<double>(k / 300 % 4) / 3.0);
            if (k % 500 == 0)
                rig.host.SetSampleRateAndBlockSize(k % 1000 == 0 ? 44100.0 : 96000.0, 1 + k % 2048);
            if (k % 16 == 0)
                std::this_thread::yield();
        }
    });

    std::thread editor([&] {
        std::mt19937 random(3);
        for (long k = 0; !done; ++k) {
            const int index = k % 7 == 0 ? kLinkEmphasis : (random() % 2 == 0 ? kPreEmphasisFreq : kPreEmphasisGain);
            rig.plugin.SetParamFromPlugin(index, index == kLinkEmphasis ? 1.0 : Position(random, index));
            if (k % 16 == 0)
                std::this_thread::yield();
        }
    });

    std::thread restorer([&] {
        for (std::size_t k = 0; !done; ++k) {
            const ByteChunk& state = states[k % states.size()];
            EXPECT_EQ(rig.plugin.ReadStateChunk(state, 0), state.Size());
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    });

    std::thread idleTick([&] {
        while (!done) {
            rig.plugin.SendQueuedParamValuesToPage();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });

    audio.join();
    host.join();
    editor.join();
    restorer.join();
    idleTick.join();
    EXPECT_EQ(nonFinite, 0);

    // Once the changes stop, the next blocks bring both bands to the values their parameters show.
    rig.host.SetChannelConnections(2, 2);
    std::vector<std::vector<double>> block(2, std::vector<double>(64, 0.1));
    rig.Process(block);
    rig.Process(block);
    EXPECT_EQ(rig.plugin.PreEmphasisBand().GetGain(), rig.plugin.GetParam(kPreEmphasisGain).Value());
    EXPECT_EQ(rig.plugin.DeEmphasisBand().GetGain(), rig.plugin.GetParam(kDeEmphasisGain).Value());
    EXPECT_EQ(rig.plugin.PreEmphasisBand().GetFrequency(),
              static_cast<int>(rig.plugin.GetParam(kPreEmphasisFreq).Value()));
    EXPECT_EQ(rig.plugin.DeEmphasisBand().GetChannels(), 2);
}

} // namespace
} // namespace brelvo
