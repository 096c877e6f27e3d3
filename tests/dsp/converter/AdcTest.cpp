#include "dsp/converter/Adc.h"

#include "dsp/converter/Dac.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

namespace brelvo {
namespace {

std::vector<double> Sine(int n, double cyclesPerSample, double amplitude = 0.5)
{
    std::vector<double> x(n);
    for (int i = 0; i < n; ++i)
        x[i] = amplitude * std::sin(2 * std::numbers::pi * cyclesPerSample * i + 0.3);
    return x;
}

double Peak(const std::vector<double>& x, int from)
{
    double p = 0;
    for (int i = from; i < static_cast<int>(x.size()); ++i)
        p = std::max(p, std::abs(x[i]));
    return p;
}

void AllOff(adc& a)
{
    a.setAntiAliasOn(false);
    a.setBitReductionOn(false);
    a.setResampleOn(false);
}

// Amplitude of a sine from its mean square over whole periods.
double Amplitude(const std::vector<double>& x, int from)
{
    double sum = 0;
    for (int i = from; i < static_cast<int>(x.size()); ++i)
        sum += x[i] * x[i];
    return std::sqrt(2 * sum / (x.size() - from));
}

TEST(Adc, ConstructionDefaults)
{
    adc a;
    EXPECT_EQ(a.getBitDepth(), 24);
    EXPECT_EQ(a.getNoiseLevel(), 1.0);
    EXPECT_FALSE(a.getNoiseOn());
    EXPECT_EQ(a.getInterpolation(), 0);
    EXPECT_EQ(a.getStep(), 1.0);
    EXPECT_TRUE(a.getAntiAliasOn());
    EXPECT_TRUE(a.getBitReductionOn());
    EXPECT_TRUE(a.getResampleOn());
}

TEST(Adc, ResetForgetsTheFilterAndTheResamplerHistory)
{
    // Cubic at a step of 2.5 reads the sample before each block and lands mid-block by its phase.
    const auto setUp = [](adc& a) {
        a.setRates(44100, 17640);
        a.setBitReductionOn(false);
        a.setInterpolation(3);
    };
    adc used, fresh;
    setUp(used);
    setUp(fresh);
    std::vector<double> loud = Sine(333, 0.01, 1.0);
    used.process(loud.data(), static_cast<int>(loud.size()));
    EXPECT_NE(used.getStep(), 0.0);
    used.reset();

    std::vector<double> a = Sine(256, 0.003), b = a;
    used.process(a.data(), static_cast<int>(a.size()));
    fresh.process(b.data(), static_cast<int>(b.size()));
    EXPECT_EQ(a, b);
}

TEST(Adc, AllSwitchesOffLeavesTheBlockUnchanged)
{
    adc a;
    a.setRates(96000, 8000);
    a.setBitDepth(4);
    a.setNoiseOn(true);
    AllOff(a);
    const std::vector<double> in = Sine(500, 0.31);
    std::vector<double> x = in;
    a.process(x.data(), 500);
    EXPECT_EQ(x, in);
}

TEST(Adc, AntiAliasFilterIsAButterworthAtHalfTheTarget)
{
    struct {
        double cyclesPerSample, gain, tolerance;
        const char* why;
    } cases[] = {
        {0.0005, 1.0, 0.002, "unity in the pass band"},
        {0.25, std::sqrt(0.5), 0.002, "-3 dB at the cut-off"},
        {0.45, 0.0, 0.002, "order 6: far down near Nyquist"},
    };
    for (const auto& c : cases) {
        adc a;
        a.setBitReductionOn(false);
        a.setResampleOn(false);
        a.setRates(88200, 44100);
        std::vector<double> x = Sine(8000, c.cyclesPerSample, 1.0);
        a.process(x.data(), 8000);
        EXPECT_NEAR(Amplitude(x, 4000), c.gain, c.tolerance) << c.why; // 4000 samples: whole periods
    }
}

TEST(Adc, StepsRunInOrderFilterBitsResample)
{
    adc a;
    a.setRates(88200, 44100); // step 2
    a.setBitDepth(4);
    a.setInterpolation(1);
    std::vector<double> x = Sine(64, 0.01);
    a.process(x.data(), 64);
    for (int i = 0; i < 64; ++i)
        EXPECT_EQ(x[i] * 8, std::floor(x[i] * 8)) << "filtered before quantising: on the 1/8 grid at " << i;
    for (int i = 1; i + 1 < 64; i += 2)
        EXPECT_EQ(x[i], x[i + 1]) << "sample and hold after quantising at " << i;
}

TEST(Adc, NoiseFollowsTheQuantiserWhenSwitchedOn)
{
    adc a;
    dac d;
    for (converter* c : {static_cast<converter*>(&a), static_cast<converter*>(&d)}) {
        c->setBitDepth(8);
        c->setNoiseLevel(0.01);
        c->setNoiseOn(true);
    }
    a.setAntiAliasOn(false);
    a.setResampleOn(false);
    std::vector<double> xa = Sine(100, 0.05), xd = xa;
    a.process(xa.data(), 100);
    d.process(xd.data(), 100);
    EXPECT_EQ(xa, xd);
}

TEST(Adc, ResamplesWithTheChosenInterpolation)
{
    adc a;
    a.setAntiAliasOn(false);
    a.setBitReductionOn(false);
    a.setRates(88200, 44100);
    a.setInterpolation(1);
    std::vector<double> x{0, 1, 2, 3, 4, 5, 6, 7};
    a.process(x.data(), 8);
    EXPECT_EQ(x, (std::vector<double>{0, 2, 2, 4, 4, 6, 6, 7}));
}

// Mend: a target at or above the processing rate puts the design's poles on or outside
// the unit circle; there is nothing to remove, so the block passes unfiltered.
TEST(Adc, TargetAtOrAboveTheRateLeavesTheBlockUnfiltered)
{
    const int rates[][2] = {{44100, 44100}, {32000, 44100}, {32000, 35000}, {8000, 44100}};
    for (const auto& r : rates) {
        adc a;
        a.setBitReductionOn(false);
        a.setRates(r[0], r[1]);
        const std::vector<double> in = Sine(4096, 0.49, 0.9);
        std::vector<double> x = in;
        for (int at = 0; at < 4096; at += 256)
            a.process(x.data() + at, 256);
        EXPECT_EQ(x, in) << r[0] << " / " << r[1];
    }

    // A usable design before keeps filtering as soon as the rate allows it again.
    adc a;
    a.setBitReductionOn(false);
    a.setRates(88200, 44100);
    a.setRates(44100, 44100);
    a.setRates(88200, 22050);
    std::vector<double> x = Sine(8000, 0.45, 1.0);
    a.process(x.data(), 8000);
    EXPECT_LT(Peak(x, 4000), 1e-3);
}

// Mend: a host rate of 0 (the initialisation loop) gives step 0; the resampler walk would never
// end and the filter design would be NaN. The block passes unchanged instead.
TEST(Adc, ZeroRatesLeaveTheBlockUnchanged)
{
    const int rates[][2] = {{0, 44100}, {44100, 0}, {0, 0}, {-44100, 8000}};
    for (const auto& r : rates) {
        adc a;
        a.setBitReductionOn(false);
        a.setInterpolation(3);
        a.setRates(r[0], r[1]);
        const std::vector<double> in = Sine(300, 0.1);
        std::vector<double> x = in;
        a.process(x.data(), 300);
        EXPECT_EQ(x, in) << r[0] << " / " << r[1];
    }
}

TEST(Adc, BitDepthZeroMeansNoBitReduction)
{
    adc a;
    AllOff(a);
    a.setBitReductionOn(true);
    a.setNoiseOn(true);
    a.setBitDepth(0);
    const std::vector<double> in = Sine(50, 0.1);
    std::vector<double> x = in;
    a.process(x.data(), 50);
    EXPECT_EQ(x, in);
}

// A new target rate once the anti-alias filter has run: the old filter goes on with its state, a new
// one starts from rest, and the output crosses from the one to the other over kFadeSeconds.
TEST(Adc, TargetRateChangeFadesToANewFilterFromRest)
{
    constexpr int kRate = 96000;
    const int length = static_cast<int>(converter::kFadeSeconds * kRate);
    const auto design = [](DspOld::ButterLowPass<6, 1>& f, double cutoff) {
        DspOld::FilterSpec spec{};
        spec.order = 6;
        spec.sampleRate = 1.0;
        spec.cutoffFrequency = cutoff;
        f.setup(spec);
    };
    adc a;
    AllOff(a);
    a.setAntiAliasOn(true);
    a.setRates(kRate, 44100);
    a.setRates(kRate, 32000);
    EXPECT_EQ(a.getFadeLeft(), 0) << "before the filter has run there is nothing to fade";

    const std::vector<double> x = Sine(600, 0.01);
    std::vector<double> y = x;
    a.process(y.data(), 100);
    a.setRates(kRate, 4000);
    EXPECT_EQ(a.getFadeLeft(), length);
    a.setRates(kRate, 8000);
    a.process(y.data() + 100, 150);
    EXPECT_EQ(a.getFadeLeft(), length - 150) << "a change during the fade waits for its end";
    a.process(y.data() + 250, 350);
    EXPECT_EQ(a.getCutoff(), 4000.0 / kRate) << "and is faded to in turn";

    DspOld::ButterLowPass<6, 1> oldFilter, newFilter;
    design(oldFilter, 16000.0 / kRate);
    design(newFilter, 2000.0 / kRate);
    std::vector<double> o = x, b = x;
    oldFilter.process(600, o.data(), 0);
    newFilter.process(500, b.data() + 100, 0);
    for (int n = 0; n < 100; ++n)
        EXPECT_EQ(y[n], o[n]) << n;
    for (int n = 100; n < 100 + length; ++n) {
        const double w = static_cast<double>(n - 100 + 1) / length;
        EXPECT_EQ(y[n], o[n] + (b[n] - o[n]) * w) << n;
    }
}

} // namespace
} // namespace brelvo
