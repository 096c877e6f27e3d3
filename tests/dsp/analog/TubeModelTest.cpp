/*
 * Checks the triode table that TubeModel uses and the model's behaviour on silence, extreme inputs
 * and a small sine, each sample passing through ProcessSample one at a time.
 */
#include "dsp/analog/TubeModel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace brelvo {
namespace {

TEST(TubeTable, LayoutAnchorsAndMonotony)
{
    const TubeTable& t = TriodeTable();
    EXPECT_EQ(t.minimumInput, -5.0f);
    EXPECT_EQ(t.maximumInput, 5.0f);
    EXPECT_EQ(t.pointsPerUnit, 200.0f);
    // From -5 to +5 at 200 points per unit gives 10 * 200 + 1 points, and index 1000 lands on
    // input 0.
    EXPECT_EQ(t.pointCount, 2001);
    EXPECT_EQ(t.cutoffHz, 16264.86328125f);
    EXPECT_EQ(t.points[0], 338.496826171875f) << "at -5";
    EXPECT_EQ(t.points[1000], 133.59596252441406f) << "at 0";
    EXPECT_EQ(t.points[2000], 106.65428924560547f) << "at +5";
    for (int i = 1; i < t.pointCount; ++i)
        ASSERT_LT(t.points[i], t.points[i - 1]) << "strictly decreasing at point " << i;
    // Smooth: the second difference never changes sign (a convex plate curve).
    for (int i = 1; i + 1 < t.pointCount; ++i)
        ASSERT_GE(double(t.points[i - 1]) - 2.0 * t.points[i] + t.points[i + 1], -1e-4) << "point " << i;
}

TEST(TubeModel, SettlesToZeroOnSilenceAndStaysFiniteOnExtremes)
{
    TubeModel tube;
    double last = 0.0;
    // Two seconds of zeros, counting 44100 samples as one second, give the output time to settle.
    for (int i = 0; i < 44100 * 2; ++i)
        last = tube.ProcessSample(0.0);
    EXPECT_NEAR(last, 0.0, 1e-3) << "the DC blocker removes the operating point";

    TubeModel extremes;
    for (double v : {1e9, -1e9, 40.0, -40.0, 0.0})
        for (int i = 0; i < 100; ++i)
            ASSERT_TRUE(std::isfinite(extremes.ProcessSample(v))) << v;
}

TEST(TubeModel, InvertsAndAmplifiesSmallSignals)
{
    // A 1 kHz sine of 0.05 around the operating point: the falling plate curve inverts it.
    TubeModel tube;
    double correlation = 0.0, energyIn = 0.0, energyOut = 0.0;
    for (int i = 0; i < 44100; ++i) {
        const double v = 0.05 * std::sin(2.0 * std::numbers::pi * 1000.0 * i / 44100.0);
        const double y = tube.ProcessSample(v);
        // The first 4410 samples, a tenth of the run, are left out so the start-up transient does
        // not count.
        if (i >= 4410) {
            correlation += v * y;
            energyIn += v * v;
            energyOut += y * y;
        }
    }
    EXPECT_LT(correlation, 0.0);
    // The ratio of RMS out to RMS in; a value of 5 to 60 means the signal is amplified but
    // bounded.
    const double gain = std::sqrt(energyOut / energyIn);
    EXPECT_GT(gain, 5.0);
    EXPECT_LT(gain, 60.0);
}

} // namespace
} // namespace brelvo
