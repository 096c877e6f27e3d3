/*
 * Checks the old pole-filter designs (Butterworth high-pass, band-pass and band-stop) against
 * closed-form magnitudes. Each test fills a FilterSpec at sample rate 1 and calls setup on a
 * PoleFilterSpace. It then reads back poles, zeros, normalW and response. Band edges are centre ±
 * width/2 in cycles per sample, turned into radians with 2π. geometricCentre gives the frequency
 * where the band-pass is expected to normalise and the band-stop to notch.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "filters/old/BandPass.h"
#include "filters/old/BandStop.h"
#include "filters/old/Butter.h"
#include "filters/old/HighPass.h"
#include "filters/old/PoleFilter.h"

namespace {

constexpr double kPi = 3.141592653589793;

DspOld::FilterSpec bandSpec(int order, double centre, double width)
{
    DspOld::FilterSpec s;
    s.order = order;
    s.sampleRate = 1.0;
    s.centreFrequency = centre;
    s.normWidth = width;
    return s;
}

double geometricCentre(double wl, double wu)
{
    // Takes the geometric mean of the edges after bilinear warping (tan(w/2)) and maps it back to
    // radians per sample.
    return 2.0 * std::atan(std::sqrt(std::tan(wl / 2) * std::tan(wu / 2)));
}

TEST(HighPass, ButterworthMatchesTheAnalyticMagnitude)
{
    for (double fc : {0.02, 0.1, 0.3}) {
        DspOld::FilterSpec s;
        s.order = 4;
        s.sampleRate = 1.0;
        s.cutoffFrequency = fc;
        DspOld::PoleFilterSpace<DspOld::Butter, DspOld::HighPass, 4, 1> filter;
        filter.setup(s);
        EXPECT_EQ(filter.zeros()[0].re, 1.0) << "zeros at infinity map to +1";
        EXPECT_EQ(filter.normalW(), kPi) << "normalised at Nyquist";
        // Starts above 0 because tan(0) = 0 would make the ratio infinite.
        for (double f = 0.001; f <= 0.5; f += 0.001) {
            // For order 4, |H|² = 1/(1 + ratio^8), where ratio is the prewarped cutoff over the
            // prewarped frequency. At f = fc the ratio is 1, giving 1/√2.
            const double ratio = std::tan(kPi * fc) / std::tan(kPi * f);
            ASSERT_NEAR(DspOld::abs(filter.response(2 * kPi * f)), 1.0 / std::sqrt(1.0 + std::pow(ratio, 8)), 1e-9)
                << "fc = " << fc << ", f = " << f;
        }
    }
}

TEST(BandPass, FirstOrderPrototypeGivesTwoPolesAndZerosAtMinusAndPlusOne)
{
    DspOld::PoleFilterSpace<DspOld::Butter, DspOld::BandPass, 2, 1> filter;
    filter.setup(bandSpec(1, 0.2, 0.05));
    // The band-pass transform doubles the order-1 prototype to two poles and two zeros, which form
    // one stage.
    ASSERT_EQ(filter.poles().count(), 2);
    ASSERT_EQ(filter.zeros().count(), 2);
    EXPECT_EQ(filter.zeros()[0].re, -1.0);
    EXPECT_EQ(filter.zeros()[0].im, 0.0);
    EXPECT_EQ(filter.zeros()[1].re, 1.0);
    EXPECT_EQ(filter.zeros()[1].im, 0.0);
    EXPECT_EQ(filter.numStages(), 1);
}

TEST(BandPass, ButterworthOrderTwoPeaksAtItsCentre)
{
    struct Case {
        double centre, width;
    };
    const Case cases[] = {{0.2, 0.05}, {0.05, 0.02}, {0.35, 0.1}};
    for (const Case& c : cases) {
        DspOld::PoleFilterSpace<DspOld::Butter, DspOld::BandPass, 4, 1> filter;
        filter.setup(bandSpec(2, c.centre, c.width));
        const double wl = 2 * kPi * (c.centre - c.width / 2), wu = 2 * kPi * (c.centre + c.width / 2);
        // The gain is normalised to 1 at normalW, which must sit at the warped geometric centre of
        // the edges.
        EXPECT_NEAR(filter.normalW(), geometricCentre(wl, wu), 1e-12);
        EXPECT_NEAR(DspOld::abs(filter.response(filter.normalW())), 1.0, 1e-12) << "unity at the centre";
        EXPECT_NEAR(DspOld::abs(filter.response(wl)), std::sqrt(0.5), 1e-9) << "-3 dB at the lower edge";
        EXPECT_NEAR(DspOld::abs(filter.response(wu)), std::sqrt(0.5), 1e-9) << "-3 dB at the upper edge";
        // The sweep checks that no frequency exceeds the unity gain at the centre.
        for (double w = 0.0; w <= kPi; w += 0.001)
            ASSERT_LE(DspOld::abs(filter.response(w)), 1.0 + 1e-12) << "no gain above the centre's";
    }
}

TEST(BandPass, BandEdgesAreClampedInsideZeroToPi)
{
    struct Case {
        double centre, width, wl, wu;
    };
    // In the first case the lower edge 2π(0.02 − 0.05) is negative and is expected clamped to
    // 1e-8. In the second the upper edge 2π·0.53 exceeds π and is expected clamped to π − 1e-8.
    const Case cases[] = {
        {0.02, 0.1, 1e-8, 2 * kPi * 0.07},
        {0.48, 0.1, 2 * kPi * 0.43, 3.141592643589793},
    };
    for (const Case& c : cases) {
        DspOld::PoleFilterSpace<DspOld::Butter, DspOld::BandPass, 4, 1> filter;
        filter.setup(bandSpec(2, c.centre, c.width));
        EXPECT_NEAR(filter.normalW(), geometricCentre(c.wl, c.wu), 1e-12) << c.centre;
        // Clamped edges must still give finite poles strictly inside the unit circle.
        for (int i = 0; i < filter.poles().count(); ++i) {
            ASSERT_TRUE(std::isfinite(filter.poles()[i].re)) << c.centre;
            EXPECT_LT(DspOld::abs(filter.poles()[i]), 1.0) << c.centre;
        }
        EXPECT_NEAR(DspOld::abs(filter.response(filter.normalW())), 1.0, 1e-9);
    }
}

TEST(BandStop, ButterworthNotchesItsCentre)
{
    DspOld::PoleFilterSpace<DspOld::Butter, DspOld::BandStop, 4, 1> filter;
    filter.setup(bandSpec(2, 0.2, 0.05));
    const double wl = 2 * kPi * 0.175, wu = 2 * kPi * 0.225;
    // The normalisation point depends on the centre. At 0.2, below a quarter of the sample rate,
    // it is Nyquist; at 0.3 it is DC.
    EXPECT_EQ(filter.normalW(), kPi) << "centre below a quarter of the sample rate: normalised at Nyquist";
    EXPECT_NEAR(DspOld::abs(filter.response(0.0)), 1.0, 1e-12);
    EXPECT_NEAR(DspOld::abs(filter.response(kPi)), 1.0, 1e-12);
    EXPECT_LT(DspOld::abs(filter.response(geometricCentre(wl, wu))), 1e-6);
    EXPECT_NEAR(DspOld::abs(filter.response(wl)), std::sqrt(0.5), 1e-9);
    EXPECT_NEAR(DspOld::abs(filter.response(wu)), std::sqrt(0.5), 1e-9);

    DspOld::PoleFilterSpace<DspOld::Butter, DspOld::BandStop, 4, 1> upper;
    upper.setup(bandSpec(2, 0.3, 0.05));
    EXPECT_EQ(upper.normalW(), 0.0);
}

TEST(BandStop, DesignZerosMatchesTheTransformedZeros)
{
    DspOld::PoleFilterSpace<DspOld::Butter, DspOld::BandStop, 6, 1> filter;
    filter.setup(bandSpec(3, 0.1, 0.04));
    DspOld::LayoutSpace<6> zerosOnly;
    // These are the same edges, in radians, that bandSpec(3, 0.1, 0.04) gives setup.
    const double wl = 2 * kPi * 0.1 - 2 * kPi * 0.04 / 2, wu = 2 * kPi * 0.1 + 2 * kPi * 0.04 / 2;
    // Order 3 yields six zeros in conjugate pairs, bit-identical to those setup placed.
    DspOld::BandStop::designZeros(zerosOnly, wl, wu, 3);
    ASSERT_EQ(zerosOnly.zeros().count(), 6);
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(zerosOnly.zeros()[i].re, filter.zeros()[i].re) << i;
        EXPECT_EQ(zerosOnly.zeros()[i].im, filter.zeros()[i].im) << i;
        EXPECT_NEAR(DspOld::abs(zerosOnly.zeros()[i]), 1.0, 1e-12) << "on the unit circle";
    }
    EXPECT_GT(zerosOnly.zeros()[0].im, 0.0) << "plus first, minus second";
    EXPECT_LT(zerosOnly.zeros()[1].im, 0.0);
}

} // namespace
