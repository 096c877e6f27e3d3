/*
 * Checks the elliptic design, starting with its helper routines: the complete elliptic integral,
 * polynomial products and squares, and a nome series. It then checks the prototype and digital
 * filter that setup builds through PoleFilterSpace with a LowPass transform. The spec helper fixes
 * a 0.1 cut-off at sample rate 1 and 1 dB pass-band ripple, so order and roll-off are the inputs
 * that vary. The analog prototype reports whether it converged, and the tests check root counts,
 * root placement, ripple bounds and stability.
 */
#include "filters/old/Elliptic.h"

#include <gtest/gtest.h>

#include <cmath>

#include "filters/old/LowPass.h"
#include "filters/old/PoleFilter.h"

namespace {

constexpr double kPi = 3.141592653589793;

using EllipticLowPass = DspOld::PoleFilterSpace<DspOld::Elliptic, DspOld::LowPass, 8, 1>;

DspOld::FilterSpec spec(int order, double rollOff)
{
    DspOld::FilterSpec s;
    s.order = order;
    s.sampleRate = 1.0;
    s.cutoffFrequency = 0.1;
    s.passbandRippleDb = 1.0;
    s.rollOff = rollOff;
    return s;
}

TEST(Elliptic, IntegralMatchesTheCompleteEllipticIntegral)
{
    // Independent reference: the standard library's K(k).
    double angles[DspOld::Elliptic::kMaxOrder];
    for (double k : {0.1, 0.5, 2.0 / 3.0, 0.9, 0.99})
        EXPECT_NEAR(DspOld::Elliptic::integral(k, angles), std::comp_ellint_1(k), 1e-6) << "k = " << k;
}

TEST(Elliptic, PolynomialHelpers)
{
    double p[4] = {1.0, 0.0, 0.0, 0.0};
    int degree = 0;
    // Coefficients are stored lowest power first, and degree grows by one per root: after the two
    // calls p holds 6, 5, 1.
    DspOld::Elliptic::multiplyByRoot(p, degree, 2.0);
    DspOld::Elliptic::multiplyByRoot(p, degree, 3.0);
    EXPECT_EQ(degree, 2);
    EXPECT_EQ(p[0], 6.0) << "(x + 2)(x + 3) = x^2 + 5x + 6";
    EXPECT_EQ(p[1], 5.0);
    EXPECT_EQ(p[2], 1.0);

    const double e[] = {1.0, 2.0, 3.0}; // (1 + 2y + 3y^2)^2 = 1 + 4y + 10y^2 + 12y^3 + 9y^4
    const double square[] = {1, 4, 10, 12, 9, 0};
    for (int m = 0; m < 6; ++m)
        EXPECT_EQ(DspOld::Elliptic::squaredCoefficient(e, 3, m), square[m]) << m;

    // A nome of 0 leaves only the first term, sin(u) q^(1/2) = 0.
    EXPECT_EQ(DspOld::Elliptic::nomeSeries(1.0, 0.0), 0.0);
}

TEST(Elliptic, ConvergesAndIsStableForOrdersTwoToEight)
{
    for (double rollOff : {0.1, 0.5, 1.0, 2.0}) {
        for (int order = 2; order <= 8; ++order) {
            EllipticLowPass filter;
            // Four roll-offs times seven orders make 28 designs.
            filter.setup(spec(order, rollOff));
            EXPECT_TRUE(filter.analogPrototype().converged()) << "order " << order << ", roll-off " << rollOff;
            const DspOld::Layout& analog = filter.analogPrototype();
            ASSERT_EQ(analog.poles().count(), order) << "order " << order << ", roll-off " << rollOff;
            ASSERT_EQ(analog.zeros().count(), order);
            for (int i = 0; i < filter.poles().count(); ++i) {
                EXPECT_TRUE(std::isfinite(filter.poles()[i].re) && std::isfinite(filter.poles()[i].im));
                EXPECT_LT(DspOld::abs(filter.poles()[i]), 1.0)
                    << "order " << order << ", roll-off " << rollOff << ", pole " << i;
            }
            // A finite b0 in stage 0 shows that the gain scaling produced a usable number.
            EXPECT_TRUE(std::isfinite(filter.stages()[0].m_current.b0))
                << "order " << order << ", roll-off " << rollOff;
        }
    }
}

TEST(Elliptic, PassBandRipplesAndStopBandHasZeros)
{
    // Order 4, 1 dB: equiripple pass band up to the cut-off, a sharp fall, and the analog
    // zeros on the imaginary axis giving notches in the stop band.
    EllipticLowPass filter;
    filter.setup(spec(4, 0.5));
    for (double f = 0.0; f <= 0.1; f += 0.0005) {
        const double m = 20 * std::log10(DspOld::abs(filter.response(2 * kPi * f)));
        ASSERT_LE(m, 0.01) << f;
        ASSERT_GE(m, -1.01) << f;
    }
    // For an even order the DC gain is -1 dB as a linear factor.
    EXPECT_NEAR(DspOld::abs(filter.response(0.0)), std::pow(10.0, -1.0 / 20), 1e-12)
        << "even order: bottom of the ripple";
    const DspOld::Layout& analog = filter.analogPrototype();
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(analog.zeros()[i].re, 0.0);
        EXPECT_GT(std::fabs(analog.zeros()[i].im), 1.0) << "stop-band zeros lie beyond the edge";
    }
    // The zeros come as conjugate pairs stored next to each other.
    EXPECT_EQ(analog.zeros()[0].im, -analog.zeros()[1].im) << "alternating conjugates";
}

TEST(Elliptic, OddOrderHasARealPoleAndAFarZero)
{
    EllipticLowPass filter;
    filter.setup(spec(5, 1.0));
    const DspOld::Layout& analog = filter.analogPrototype();
    ASSERT_EQ(analog.poles().count(), 5);
    EXPECT_EQ(analog.poles()[4].im, 0.0) << "the real pole comes last";
    EXPECT_LT(analog.poles()[4].re, 0.0);
    // The far zero is stored as exactly 1e30 on the imaginary axis.
    EXPECT_EQ(analog.zeros()[4].im, 1e30);
    // For an odd order, DC sits at the top of the ripple, so the gain is exactly 1.
    EXPECT_EQ(filter.normalGain(), 1.0);
}

} // namespace
