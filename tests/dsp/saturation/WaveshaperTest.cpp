#include "dsp/saturation/Waveshaper.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace brelvo {

namespace {

// Runs one channel through `w` and returns it.
std::vector<double> Shaped(Waveshaper& w, std::vector<double> x)
{
    double* ch[] = {x.data()};
    w.Process(ch, static_cast<int>(x.size()));
    return x;
}

} // namespace

TEST(WaveshaperTest, HardClipWithGainTwo)
{
    Waveshaper w;
    w.SetCurve(Waveshaper::kHardClip);
    w.SetGainDb(20.0 * std::log10(2.0));
    const auto y = Shaped(w, {0.4, 0.6, -0.7});
    EXPECT_NEAR(y[0], 0.8, 1e-12);
    EXPECT_EQ(y[1], 1.0);
    EXPECT_EQ(y[2], -1.0);
    EXPECT_NEAR(w.GetPeakDb(), 2.9225607135647602, 1e-9) << "peak 1.4 after the gain";
    EXPECT_NEAR(w.GetMinRatioDb(), -2.9225607135647602, 1e-9) << "1 / 1.4";
}

TEST(WaveshaperTest, ZerosLeaveTheMeasurementsAtRest)
{
    Waveshaper w;
    w.SetGainDb(12.0);
    const auto y = Shaped(w, std::vector<double>(32, 0.0));
    for (double v : y) {
        EXPECT_EQ(v, 0.0);
    }
    EXPECT_EQ(w.GetMinRatioDb(), 0.0);
    EXPECT_EQ(w.GetPeakDb(), -std::numeric_limits<double>::infinity());
}

TEST(WaveshaperTest, EachCurveAtAFewPoints)
{
    struct Case {
        int curve;
        double in;
        double out;
    };
    // Reference values: tanh, sin, x / sqrt(x^2 + 1) and erf from tables, not from the library under test.
    for (const Case c :
         {Case{0, 0.5, 0.5}, Case{0, 3.0, 1.0}, Case{0, -1.0000001, -1.0}, Case{1, 0.5, 0.46211715726000974},
          Case{1, -2.0, -0.9640275800758169}, Case{2, 0.5, 0.479425538604203}, Case{2, 2.0, 0.9092974268256817},
          Case{3, 0.5, 0.4472135954999579}, Case{3, -2.0, -0.8944271909999159}, Case{4, 0.5, 0.5204998778130465},
          Case{4, 2.0, 0.9953222650189527}, Case{9, 5.0, 5.0}, Case{-1, -7.5, -7.5}}) {
        Waveshaper w;
        w.SetCurve(c.curve);
        const auto y = Shaped(w, {c.in});
        EXPECT_NEAR(y[0], c.out, 1e-15) << "curve " << c.curve << " at " << c.in;
    }
}

TEST(WaveshaperTest, UnknownCurvePassesTheGainedSamples)
{
    Waveshaper w;
    w.SetCurve(9);
    w.SetGainDb(-6.0);
    const double gain = std::exp(-6.0 * 0.1151292546497);
    const std::vector<double> x{0.3, -2.0, 1e-9, 4.0};
    const auto y = Shaped(w, x);
    for (std::size_t i = 0; i < x.size(); ++i) {
        EXPECT_EQ(y[i], x[i] * gain);
    }
    EXPECT_EQ(w.GetMinRatioDb(), 0.0) << "ratio stays 1 without emphasis";
    EXPECT_NEAR(w.GetPeakDb(), 20.0 * std::log10(4.0 * gain), 1e-12);
}

TEST(WaveshaperTest, EmphasisShelvesCancelAroundALinearCurve)
{
    // +3 dB and -3 dB cookbook shelves at the same frequency and slope are exact inverses, so with the
    // pass-through curve every channel gets its own gained input back, through its own pair of shelves.
    Waveshaper w;
    w.SetSampleRate(44100);
    w.SetEmphasis(true);
    w.SetCurve(9);
    w.SetChannels(2);
    std::vector<double> left(1000), right(1000);
    for (int i = 0; i < 1000; ++i) {
        left[i] = 0.7 * std::sin(0.9 * i);
        right[i] = (i % 7 == 0) ? 1.0 : -0.1;
    }
    auto l = left;
    auto r = right;
    double* ch[] = {l.data(), r.data()};
    EXPECT_EQ(w.Process(ch, 1000), 2);
    for (int i = 0; i < 1000; ++i) {
        ASSERT_NEAR(l[i], left[i], 1e-12) << i;
        ASSERT_NEAR(r[i], right[i], 1e-12) << i;
    }
}

TEST(WaveshaperTest, EmphasisPushesHighFrequenciesIntoTheCurve)
{
    // A Nyquist tone at 0.9 passes the hard clip untouched, but the +3 dB shelf lifts it to 1.27, the clip
    // cuts it to 1 and the -3 dB shelf brings it to 1 / 1.4125.
    Waveshaper w;
    w.SetSampleRate(44100);
    w.SetCurve(Waveshaper::kHardClip);
    std::vector<double> x(4000);
    for (std::size_t i = 0; i < x.size(); ++i) {
        x[i] = (i % 2 == 0) ? 0.9 : -0.9;
    }
    EXPECT_EQ(Shaped(w, x), x) << "no emphasis: below the clip";
    w.SetEmphasis(true);
    const auto y = Shaped(w, x);
    const double expected = 1.0 / std::pow(10.0, 3.0 / 20.0);
    EXPECT_NEAR(std::fabs(y.back()), expected, 1e-6);
    EXPECT_LT(w.GetMinRatioDb(), 20.0 * std::log10(expected / 0.9)) << "deeper while the shelves settle";
    // The shelves' state runs on, so the next block starts settled and only the settled ratio is left.
    Shaped(w, x);
    EXPECT_NEAR(w.GetMinRatioDb(), 20.0 * std::log10(expected / 0.9), 1e-4);
}

TEST(WaveshaperTest, ChannelCountIsHeldToTheTenShelfPairs)
{
    Waveshaper w;
    EXPECT_EQ(w.GetChannels(), 1);
    EXPECT_EQ(w.GetCurve(), Waveshaper::kHardClip) << "a new stage clips until a curve is chosen";
    struct Case {
        int set;
        int held;
    };
    for (const Case c : {Case{0, 1}, Case{-3, 1}, Case{10, 10}, Case{11, 10}, Case{4, 4}}) {
        w.SetChannels(c.set);
        EXPECT_EQ(w.GetChannels(), c.held) << c.set;
    }

    // All ten channels run (the sanitizers watch the shelf arrays).
    w.SetSampleRate(48000);
    w.SetEmphasis(true);
    w.SetChannels(99);
    std::vector<std::vector<double>> data(10, std::vector<double>(64, 2.0));
    std::vector<double*> ch;
    for (auto& d : data) {
        ch.push_back(d.data());
    }
    EXPECT_EQ(w.Process(ch.data(), 64), 10);
    for (const auto& d : data) {
        EXPECT_LT(std::fabs(d.back()), 1.5);
    }
}

} // namespace brelvo
