// One audio thread processes stereo blocks of 1 to 4096 frames while two threads change every
// parameter at random (the oversampling choice and the sample rate included) and two more take the
// meters' levels as the page's tick and the host do. Run under ThreadSanitizer in CI: it must report
// nothing, and the output must stay finite.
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

TEST(SignalPathStress, ChangesResetsAndMetersMeetProcessingWithoutRaces)
{
    PluginRig rig;
    rig.host.SetProcessing(true);
    std::atomic<bool> done{false};
    std::atomic<long> nonFinite{0};

    std::thread audio([&] {
        nonFinite = RunStressAudio(rig, 1000, 4096, 0.01, [](int) {});
        done = true;
    });

    const auto changer = [&](unsigned seed, bool editor) {
        std::mt19937 random(seed);
        std::uniform_real_distribution<double> unit(0.0, 1.0);
        for (long k = 0; !done; ++k) {
            const int index = static_cast<int>(random() % kNumParams);
            if (editor) {
                rig.plugin.SetParamFromPlugin(index, unit(random));
            } else {
                rig.host.SetParamFromHost(index, unit(random));
                if (k % 200 == 0)
                    rig.host.SetSampleRateAndBlockSize(k % 400 == 0 ? 44100.0 : 96000.0, 1 + k % 4096);
            }
            if (k % 16 == 0)
                std::this_thread::yield();
        }
    };
    std::thread host(changer, 2u, false);
    std::thread editor(changer, 3u, true);

    // The page's tick and the host's reading, each on its own thread.
    const auto reader = [&](BrelvoZilk::MeterReader who) {
        double sink = 0;
        while (!done) {
            const BrelvoZilk::MeterLevels levels = rig.plugin.TakeMeterLevels(who);
            sink += levels.input + levels.output;
            if (who == BrelvoZilk::MeterReader::Editor) {
                rig.plugin.SendQueuedParamValuesToPage();
                rig.plugin.SendMeterLevels();
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        EXPECT_FALSE(std::isnan(sink));
    };
    std::thread meters(reader, BrelvoZilk::MeterReader::Editor);
    std::thread hostMeters(reader, BrelvoZilk::MeterReader::Host);

    audio.join();
    host.join();
    editor.join();
    meters.join();
    hostMeters.join();
    EXPECT_EQ(nonFinite, 0);
}

} // namespace
} // namespace brelvo
