// One channel strip on its own: its start settings, its chain against the dsp objects chained by hand,
// the stereo pair against two mono strips, and Prepare plus Reset as a clean start.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

#include "plugin/ChannelStrip.h"

namespace brelvo {
namespace {

using Converters = ChannelStrip::Converters;
// The rate of every strip and hand chain here, except the 44100 Hz strip of the start-settings
// test.
constexpr int kRate = 48000;
constexpr int kBlock = 300;
// The converters' start noise level, 10^(-90 / 20).
constexpr double kMinus90dB = 3.162277660169027e-05;

// A linear congruential generator wrapping modulo 2^32: each state divided by 2^32 lies in [0, 1),
// so the samples lie in [-level / 2, level / 2), e.g. ±0.75 for level 1.5. The same seed always
// gives the same samples, whatever the state of rand.
std::vector<double> Noise(std::uint32_t seed, int n, double level)
{
    std::vector<double> x(static_cast<std::size_t>(n));
    for (double& v : x) {
        seed = seed * 1664525u + 1013904223u;
        v = level * (seed / 4294967296.0 - 0.5);
    }
    return x;
}

// Compares bytes, not values, so 0.0 and -0.0 count as different and two NaNs with the same
// pattern count as equal; the sizes must match before memcmp is reached.
bool SameBits(const std::vector<double>& a, const std::vector<double>& b)
{
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(double)) == 0;
}

// A strip built after srand(seed): the same seed gives the same component tolerances.
std::unique_ptr<ChannelStrip> Strip(unsigned seed)
{
    // Seeding right before construction makes two strips built with the same seed draw the same
    // tolerances, which every bit-for-bit comparison below relies on.
    std::srand(seed);
    return std::make_unique<ChannelStrip>(kRate);
}

TEST(ChannelStrip, StartsWithThePlugInsStartSettings)
{
    // Built at 44100 Hz, the A/D resamples from 44100 to 44100, which is why its step is exactly
    // 1.0.
    const ChannelStrip strip(44100);
    for (const AnalogStage* stage : {&strip.InputStage(), &strip.OutputStage()}) {
        EXPECT_EQ(stage->GetModel(), AnalogStage::ModelSaturator);
        EXPECT_EQ(stage->GetSampleRate(), 44100);
        EXPECT_EQ(stage->GetColour(), 0.0);
        EXPECT_EQ(stage->GetHissLevel(), 3.981071705535956e-06) << "-108 dB";
        EXPECT_FALSE(stage->GetBypass());
        EXPECT_EQ(stage->GetGain(), 1.0) << "gain and headroom are the bindings' to set";
    }
    EXPECT_EQ(strip.Adc().getBitDepth(), 16);
    EXPECT_EQ(strip.Adc().getNoiseLevel(), kMinus90dB);
    EXPECT_EQ(strip.Adc().getStep(), 1.0) << "resampling to 44100 Hz";
    EXPECT_EQ(strip.Adc().getCutoff(), 0.5);
    EXPECT_EQ(strip.Adc().getInterpolation(), 3);
    EXPECT_EQ(strip.Dac().getBitDepth(), 16);
    EXPECT_EQ(strip.Dac().getNoiseLevel(), kMinus90dB);
}

// The objects of one channel chained by hand, in the order a strip runs them, with its start settings.
struct HandChain {
    // Seeds the generator just before creating the two stages, as Strip does before building a
    // strip, so a hand chain and a strip with the same seed can match.
    explicit HandChain(unsigned seed)
    {
        std::srand(seed);
        input = std::make_unique<AnalogStage>();
        output = std::make_unique<AnalogStage>();
        for (AnalogStage* s : {input.get(), output.get()}) {
            s->SetModel(AnalogStage::ModelSaturator);
            s->SetSampleRate(kRate);
            s->SetColour(0);
            s->SetHissLevel(3.981071705535956e-06);
            s->SetBypass(false);
        }
        for (converter* c : {static_cast<converter*>(&a), static_cast<converter*>(&d)}) {
            c->setBitDepth(16);
            c->setNoiseLevel(kMinus90dB);
        }
        // Resamples to 44100 Hz, the target a new strip starts with.
        a.setRates(kRate, 44100);
        a.setInterpolation(3);
    }
    void Process(std::vector<double>& x, Converters on)
    {
        const int n = static_cast<int>(x.size());
        input->Process(x.data(), n);
        if (on.adcOn) {
            a.process(x.data(), n);
        } else {
            // A skipped A/D block is reported to the converter rather than passed over; the third
            // settings case checks that the model fades back in after it.
            a.markAntiAliasSkipped();
        }
        // The D/A has no skip call: when it is off, the samples simply go on to the output stage.
        if (on.dacOn)
            d.process(x.data(), n);
        output->Process(x.data(), n);
    }
    std::unique_ptr<AnalogStage> input, output;
    adc a;
    dac d;
};

// One row runs the same `set` on a strip and on a hand chain, then processes blocks.size() blocks,
// each with its own converter switches.
struct SettingsCase {
    const char* what;
    std::function<void(AnalogStage& input, AnalogStage& output, adc& a, dac& d)> set;
    std::vector<Converters> blocks; // the converter switches of each block
};

const std::vector<SettingsCase>& SettingsCases()
{
    // Built once and shared by both the chain test and the stereo-pair test.
    static const std::vector<SettingsCase> cases = {
        {"start settings, both converters on",
         [](AnalogStage&, AnalogStage&, adc&, dac&) {},
         {{true, true}, {true, true}, {true, true}}},
        {"driven stages at 8 bits, resampling to 8 kHz",
         [](AnalogStage& in, AnalogStage& out, adc& a, dac& d) {
             in.SetGain(2.5);
             in.SetHeadroom(3);
             out.SetHeadroom(9);
             a.setBitDepth(8);
             // Resamples from 48000 down to 8000 Hz, while both converters quantise to 8 bits.
             a.setRates(kRate, 8000);
             d.setBitDepth(8);
         },
         {{true, true}, {true, false}, {true, true}}},
        {"the A/D model skipped for a block fades back in",
         [](AnalogStage&, AnalogStage&, adc& a, dac&) { a.setRates(kRate, 11025); },
         {{true, true}, {false, true}, {true, true}, {false, false}, {true, false}}},
        {"bypassed stages without hiss, no converters",
         [](AnalogStage& in, AnalogStage& out, adc&, dac&) {
             // Bypassed stages with hiss off and both converters off for every block.
             in.SetBypass(true);
             out.SetBypass(true);
             in.SetHissOn(false);
             out.SetHissOn(false);
         },
         {{false, false}, {false, false}}},
    };
    return cases;
}

TEST(ChannelStrip, RunsInputStageAdcDacOutputStageLikeTheObjectsChainedByHand)
{
    for (const SettingsCase& row : SettingsCases()) {
        // The strip and the hand chain share seed 3, so their components match.
        const auto strip = Strip(3);
        HandChain hand(3);
        row.set(strip->InputStage(), strip->OutputStage(), strip->Adc(), strip->Dac());
        row.set(*hand.input, *hand.output, hand.a, hand.d);
        for (std::size_t b = 0; b < row.blocks.size(); ++b) {
            // Each block gets fresh noise seeded b + 1 at ±0.75; `y` is a copy, so both chains
            // start from identical samples.
            std::vector<double> x = Noise(static_cast<std::uint32_t>(b + 1), kBlock, 1.5), y = x;
            strip->Process(x.data(), kBlock, row.blocks[b]);
            hand.Process(y, row.blocks[b]);
            ASSERT_TRUE(SameBits(x, y)) << row.what << ", block " << b;
        }
    }
}

TEST(ChannelStrip, AStereoPairIsTwoMonoStripsBitForBit)
{
    for (const SettingsCase& row : SettingsCases()) {
        // `left` and `monoLeft` share seed 1, and `right` and `monoRight` share seed 2, so each
        // compared pair has the same tolerances.
        const auto left = Strip(1), right = Strip(2), monoLeft = Strip(1), monoRight = Strip(2);
        for (ChannelStrip* s : {left.get(), right.get(), monoLeft.get(), monoRight.get()})
            row.set(s->InputStage(), s->OutputStage(), s->Adc(), s->Dac());
        // The right channel's stages take another pass than the left's: hiss off, more drive.
        for (ChannelStrip* s : {right.get(), monoRight.get()}) {
            // Applied to both right-hand strips alike, so the channels differ from each other
            // while each comparison stays matched.
            s->InputStage().SetHissOn(false);
            s->OutputStage().SetHeadroom(1);
        }
        for (std::size_t b = 0; b < row.blocks.size(); ++b) {
            std::vector<double> l = Noise(static_cast<std::uint32_t>(2 * b + 1), kBlock, 2.5);
            std::vector<double> r = Noise(static_cast<std::uint32_t>(2 * b + 2), kBlock, 0.7);
            std::vector<double> ml = l, mr = r;
            // The pair call must give exactly what two separate mono Process calls give on the
            // same samples.
            ChannelStrip::ProcessPair(*left, *right, l.data(), r.data(), kBlock, row.blocks[b]);
            monoLeft->Process(ml.data(), kBlock, row.blocks[b]);
            monoRight->Process(mr.data(), kBlock, row.blocks[b]);
            ASSERT_TRUE(SameBits(l, ml)) << row.what << ", block " << b;
            ASSERT_TRUE(SameBits(r, mr)) << row.what << ", block " << b;
        }
    }
}

// Channels that share their samples cannot run side by side: the pair then runs left, then right.
TEST(ChannelStrip, APairOnOverlappingBlocksRunsOneChannelAfterTheOther)
{
    const auto left = Strip(1), right = Strip(2), monoLeft = Strip(1), monoRight = Strip(2);
    std::vector<double> x = Noise(9, 2 * kBlock, 1.0), y = x;
    // The right channel starts kBlock / 2 = 150 samples into the left one, so samples 150 to 299
    // belong to both; `x` holds 600 samples, covering 0 to 449.
    ChannelStrip::ProcessPair(*left, *right, x.data(), x.data() + kBlock / 2, kBlock, {});
    monoLeft->Process(y.data(), kBlock, {});
    // The expected result runs the left strip over its whole block first, then the right strip
    // over the shifted window, on samples the left one has already changed.
    monoRight->Process(y.data() + kBlock / 2, kBlock, {});
    EXPECT_TRUE(SameBits(x, y));
}

TEST(ChannelStrip, PrepareSetsEveryObjectUpForTheProcessingRateAndLeavesTheBindingsSettings)
{
    ChannelStrip strip(kRate);
    // These are settings the bindings own; Prepare must leave them as they are.
    strip.InputStage().SetGain(2);
    strip.OutputStage().SetBypass(true);
    strip.Adc().setBitDepth(8);
    // Only the stages follow the new rate; the A/D step keeps the 48000 / 44100 ratio it had from
    // construction.
    strip.Prepare(192000);
    EXPECT_EQ(strip.InputStage().GetSampleRate(), 192000);
    EXPECT_EQ(strip.OutputStage().GetSampleRate(), 192000);
    EXPECT_EQ(strip.Adc().getStep(), 48000.0 / 44100.0) << "the A/D rates are the resample binding's";
    EXPECT_EQ(strip.InputStage().GetGain(), 2.0);
    EXPECT_TRUE(strip.OutputStage().GetBypass());
    EXPECT_EQ(strip.Adc().getBitDepth(), 8);
}

// Two strips with the same components hear different things for the same number of frames, one a
// loud noise, the other silence; after Prepare and Reset both must answer an impulse identically.
// (The noise generators and gain glides advance with the frame count alone.)
TEST(ChannelStrip, PrepareAndResetForgetEverythingTheStripHeard)
{
    // `reset` says whether Reset follows Prepare; `same` is the outcome the row demands.
    struct Row {
        const char* what;
        bool reset;
        bool same;
    };
    // The second row requires a difference, proving that Prepare alone keeps something the strip
    // heard and that it takes Reset to clear it.
    for (const Row row : {Row{"Prepare then Reset", true, true}, Row{"Prepare alone", false, false}}) {
        const auto heard = Strip(4), quiet = Strip(4);
        for (ChannelStrip* s : {heard.get(), quiet.get()}) {
            s->Adc().setRates(kRate, 22050); // a resampler that keeps the sample before each block
            s->Adc().setInterpolation(3);
        }
        // Four blocks, 1200 frames in all, for each strip.
        for (int b = 0; b < 4; ++b) {
            std::vector<double> loud = Noise(static_cast<std::uint32_t>(b + 7), kBlock, 2.0);
            std::vector<double> silence(kBlock, 0.0);
            heard->Process(loud.data(), kBlock, {});
            quiet->Process(silence.data(), kBlock, {});
        }
        // The impulse is 0.5 at frame 0 and silence after it.
        std::vector<double> a(kBlock, 0.0), b(kBlock, 0.0);
        a[0] = b[0] = 0.5;
        for (ChannelStrip* s : {heard.get(), quiet.get()}) {
            s->Prepare(kRate);
            // Both strips get the same calls after Prepare, so the only difference left between
            // them is what they heard.
            s->Adc().setRates(kRate, 22050);
            if (row.reset)
                s->Reset();
        }
        heard->Process(a.data(), kBlock, {});
        quiet->Process(b.data(), kBlock, {});
        // Checked against row.same: the first row needs identical bits, the second needs a
        // mismatch.
        EXPECT_EQ(SameBits(a, b), row.same) << row.what;
    }
}

} // namespace
} // namespace brelvo
