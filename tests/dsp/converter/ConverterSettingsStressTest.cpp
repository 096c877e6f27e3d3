// Settings written and meters read from other threads while blocks run: must be
// ThreadSanitizer-clean (fixed iteration counts, no timing).
#include "dsp/analog/AnalogStage.h"
#include "dsp/converter/Adc.h"
#include "dsp/converter/Dac.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>
#include <vector>

namespace brelvo {
namespace {

// Every word length the plug-in offers.
constexpr int kBitDepths[] = {24, 20, 18, 16, 12, 11, 8, 4};

// Three threads share the converters and analog stages with no locking in the test. The audio
// thread runs 3000 blocks, the writer cycles every setting until audio finishes, and the meter
// thread reads peaks. A pass needs finite output and, under ThreadSanitizer, no reported race.
TEST(ConverterSettingsStress, SettingsAndMetersFromOtherThreads)
{
    adc a;
    dac d;
    AnalogStage in, out;
    // The rates are set once before any thread starts, and the writer never changes them.
    a.setRates(88200, 22050);
    for (AnalogStage* s : {&in, &out}) {
        s->SetSampleRate(88200);
        s->SetColour(0.0);
    }

    // done ends the writer and meter loops. allFinite is set only by the audio thread and read
    // after the joins.
    std::atomic<bool> done{false};
    std::atomic<bool> allFinite{true};

    std::thread audio([&] {
        std::vector<double> x(256);
        // Each block runs in → adc → dac → out. The input is rebuilt from the absolute sample
        // index, so the sine stays continuous across blocks.
        for (int block = 0; block < 3000; ++block) {
            for (int i = 0; i < 256; ++i)
                x[i] = 0.9 * std::sin(0.01 * (block * 256 + i));
            in.Process(x.data(), 256);
            a.process(x.data(), 256);
            d.process(x.data(), 256);
            out.Process(x.data(), 256);
            for (double v : x)
                if (!std::isfinite(v))
                    allFinite.store(false);
        }
        done.store(true);
    });

    std::thread writer([&] {
        // The different moduli make the combination of settings change from one iteration to the
        // next, and i % 8 reaches all eight depths.
        for (int i = 0; !done.load(); ++i) {
            for (converter* c : {static_cast<converter*>(&a), static_cast<converter*>(&d)}) {
                c->setBitDepth(kBitDepths[i % 8]);
                c->setNoiseLevel(1e-4 * (i % 5));
                c->setNoiseOn(i % 3 == 0);
                c->setInterpolation(i % 4);
                c->setAntiAliasOn(i % 2 == 0);
                c->setBitReductionOn(i % 5 != 0);
                c->setResampleOn(i % 7 != 0);
            }
            for (AnalogStage* s : {&in, &out}) {
                s->SetGain(0.5 + (i % 4) * 0.5);
                s->SetHissOn(i % 2 == 1);
                s->SetHissLevel(3.981071705535956e-06);
                s->SetBypass(i % 6 == 0);
                s->SetModel(i % 3);
                s->SetHeadroom(18.0 * (i % 10) / 9.0);
            }
        }
    });

    std::thread meters([&] {
        double sum = 0;
        while (!done.load())
            for (AnalogStage* s : {&in, &out})
                sum += s->GetBlockPeak() * s->GetMakeUpGain();
        EXPECT_TRUE(std::isfinite(sum));
    });

    // All three threads are joined before the final check, so allFinite holds the audio thread's
    // last write.
    audio.join();
    writer.join();
    meters.join();
    EXPECT_TRUE(allFinite.load());
}

} // namespace
} // namespace brelvo
