/*
 * Checks ButterLowPass and BesselLowPass, both built on PoleFilterSpace. setup designs an analog
 * prototype, transforms it to a digital layout and fills the cascade; process then runs samples
 * through it in place. Magnitudes are compared with the textbook Butterworth formula, stage
 * contents with the expected numerators, and processing with the designed gain and with
 * pass-through before any setup. The second template argument is the channel count, and process
 * takes a frame count, a buffer of interleaved samples and a skip.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "filters/old/BesselLowPass.h"
#include "filters/old/ButterLowPass.h"

namespace {

constexpr double kPi = 3.141592653589793;

DspOld::FilterSpec lowPassSpec(int order, double cutoff)
{
    DspOld::FilterSpec spec;
    spec.order = order;
    spec.sampleRate = 1.0;
    spec.cutoffFrequency = cutoff;
    return spec;
}

// Textbook Butterworth magnitude after the bilinear transform with prewarping.
double analyticButterworth(int order, double f, double fc)
{
    // Computes the prewarped frequency ratio with both frequencies as fractions of the sample
    // rate; at f = fc it is 1, giving 1 / sqrt(2).
    const double ratio = std::tan(kPi * f) / std::tan(kPi * fc);
    return 1.0 / std::sqrt(1.0 + std::pow(ratio, 2 * order));
}

TEST(ButterLowPass, OrderSixMatchesTheAnalyticMagnitude)
{
    // Cut-offs range from near DC to near Nyquist, and each is swept in steps of 0.001.
    for (double fc : {0.01, 0.05, 0.1, 0.2, 0.25, 0.3, 0.45}) {
        DspOld::ButterLowPass<6, 1> filter;
        filter.setup(lowPassSpec(6, fc));
        for (double f = 0.0; f <= 0.5; f += 0.001) {
            const double magnitude = DspOld::abs(filter.response(2 * kPi * f));
            ASSERT_NEAR(magnitude, analyticButterworth(6, f, fc), 1e-9) << "fc = " << fc << ", f = " << f;
        }
    }
}

TEST(ButterLowPass, OrderSixLayoutMakesThreeStages)
{
    DspOld::ButterLowPass<6, 1> filter;
    filter.setup(lowPassSpec(6, 0.1));
    ASSERT_EQ(filter.numStages(), 3);
    for (int i = 0; i < 3; ++i) {
        const auto& s = filter.stages()[i].m_current;
        // Every stage carries a double zero at z = -1, so its numerator is proportional to 1, 2,
        // 1.
        EXPECT_NEAR(s.b1 / s.b0, 2.0, 1e-12) << "numerator (1, 2, 1), stage " << i;
        EXPECT_NEAR(s.b2 / s.b0, 1.0, 1e-12) << "stage " << i;
        EXPECT_NE(s.c2, 0.0) << "a conjugate pole pair in every stage";
    }
    // The first pole pair in list order (105 degrees, the least damped) sits in the last stage.
    const DspOld::Complex p0 = filter.poles()[0];
    EXPECT_EQ(filter.stages()[2].m_current.c1, 2 * p0.re);
    EXPECT_NEAR(DspOld::abs(filter.response(0.0)), 1.0, 1e-14) << "gain 1 at DC";
}

TEST(ButterLowPass, OddOrderKeepsTheRealPoleAloneInStageZero)
{
    DspOld::ButterLowPass<3, 1> filter;
    filter.setup(lowPassSpec(3, 0.1));
    ASSERT_EQ(filter.numStages(), 2);
    const auto& s0 = filter.stages()[0].m_current;
    EXPECT_EQ(s0.c2, 0.0);
    EXPECT_EQ(s0.b2, 0.0);
    // A single zero at -1 gives b0 = b1 and b2 = 0.
    EXPECT_EQ(s0.b0, s0.b1) << "one zero at -1";
    EXPECT_NEAR(DspOld::abs(filter.response(0.0)), 1.0, 1e-14);
}

TEST(ButterLowPass, OrderOneTreatsItsNearlyRealPoleAsReal)
{
    DspOld::ButterLowPass<1, 1> filter;
    filter.setup(lowPassSpec(1, 0.1));
    ASSERT_EQ(filter.numStages(), 1);
    // c2 = 0 shows the lone pole became a first-order stage.
    EXPECT_EQ(filter.stages()[0].m_current.c2, 0.0);
    for (double f = 0.0; f <= 0.5; f += 0.01)
        ASSERT_NEAR(DspOld::abs(filter.response(2 * kPi * f)), analyticButterworth(1, f, 0.1), 1e-12);
}

TEST(ButterLowPass, ProcessingHasTheDesignedGain)
{
    // A sine well past the transient comes out at the analytic magnitude.
    const double fc = 0.05;
    for (double f : {0.02, 0.05, 0.08}) {
        DspOld::ButterLowPass<6, 1> filter;
        filter.setup(lowPassSpec(6, fc));
        // Runs 8000 samples and measures only the second half, so the start-up transient has
        // passed.
        const int n = 8000;
        std::vector<double> x(n);
        for (int i = 0; i < n; ++i)
            x[static_cast<std::size_t>(i)] = std::sin(2 * kPi * f * i);
        filter.process(n, x.data(), 0);
        double peak = 0.0;
        for (int i = n / 2; i < n; ++i)
            peak = std::max(peak, std::fabs(x[static_cast<std::size_t>(i)]));
        EXPECT_NEAR(peak, analyticButterworth(6, f, fc), 2e-3) << "f = " << f;
    }
}

TEST(PoleFilterSpace, PassesSamplesThroughBeforeTheFirstSetup)
{
    DspOld::ButterLowPass<6, 2> filter;
    EXPECT_EQ(filter.numStages(), 0);
    double buffer[6] = {0.1, -0.2, 0.3, -0.4, 1e-30, 5.0};
    const std::vector<double> before(buffer, buffer + 6);
    // Three frames of two channels cover all six samples. With no stages yet, each sample comes
    // out unchanged, including the tiny 1e-30.
    filter.process(3, buffer, 0);
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(buffer[i], before[static_cast<std::size_t>(i)]);
}

TEST(PoleFilterSpace, SetupKeepsTheRunningState)
{
    // Re-designing mid-stream with the same settings continues exactly like not re-designing.
    DspOld::ButterLowPass<6, 1> a, b;
    a.setup(lowPassSpec(6, 0.1));
    b.setup(lowPassSpec(6, 0.1));
    std::vector<double> x(200, 1.0), y(200, 1.0);
    a.process(100, x.data(), 0);
    b.process(100, y.data(), 0);
    // Calling setup again with the same spec must keep the stage state, so b continues exactly
    // like a.
    b.setup(lowPassSpec(6, 0.1));
    a.process(100, x.data() + 100, 0);
    b.process(100, y.data() + 100, 0);
    EXPECT_EQ(x, y);
}

TEST(PoleFilterSpace, AnalogPrototypeIsKeptApartFromTheDigitalLayout)
{
    DspOld::ButterLowPass<6, 1> filter;
    filter.setup(lowPassSpec(6, 0.25));
    // This is an analog root before the transform; the prototype's zeros sit at infinity.
    EXPECT_EQ(filter.analogPrototype().poles()[0].re, -0.2588190451025206);
    EXPECT_TRUE(std::isinf(filter.analogPrototype().zeros()[0].re));
    EXPECT_EQ(filter.zeros()[0].re, -1.0) << "the digital layout holds the transformed roots";
    EXPECT_LT(DspOld::abs(filter.poles()[0]), 1.0);
}

TEST(BesselLowPass, OrderTwoMakesOneStageWithUnityDcGain)
{
    DspOld::BesselLowPass<2, 1> filter;
    filter.setup(lowPassSpec(2, 0.1));
    ASSERT_EQ(filter.numStages(), 1);
    const auto& s = filter.stages()[0].m_current;
    EXPECT_NEAR(s.b1 / s.b0, 2.0, 1e-12);
    EXPECT_NEAR(DspOld::abs(filter.response(0.0)), 1.0, 1e-14);
    // The scaling puts the approximate -3 dB point at the cut-off.
    const double atCutoff = 20 * std::log10(DspOld::abs(filter.response(2 * kPi * 0.1)));
    EXPECT_NEAR(atCutoff, -3.0, 0.5);
}

TEST(BesselLowPass, HigherOrdersStayMonotonic)
{
    // A Bessel low-pass has no pass-band ripple: the magnitude only falls.
    DspOld::BesselLowPass<8, 1> filter;
    for (int order : {3, 5, 8}) {
        // The same object is set up for orders 3, 5 and 8, none above its maximum of 8.
        filter.setup(lowPassSpec(order, 0.05));
        double last = DspOld::abs(filter.response(0.0));
        EXPECT_NEAR(last, 1.0, 1e-12) << "order " << order;
        for (double f = 0.001; f < 0.5; f += 0.001) {
            const double m = DspOld::abs(filter.response(2 * kPi * f));
            // The 1e-12 margin allows for rounding; any real rise fails.
            ASSERT_LE(m, last + 1e-12) << "order " << order << ", f = " << f;
            last = m;
        }
    }
}

} // namespace
