/*
 * Checks the fast approximations: fastSinCos, a parabola-based sine and cosine with a single range
 * wrap, and fastSqrt, which works on the exponent bits. Exact reference values pin the present
 * arithmetic, while sweeps bound the error against the standard maths library.
 */
#include "filters/old/FastMath.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

constexpr double pi = 3.141592653589793;

struct SinCosCase {
    double x;
    double sine;
    double cosine;
    const char* why;
};

TEST(FastSinCos, MatchesReferenceValuesExactly)
{
    const SinCosCase cases[] = {
        {0.0, 0.0, 0.9999999895868142, "zero: cosine comes from the shifted parabola, not exactly 1"},
        {1.0, 0.8421677211675824, 0.540483720609964, "one radian: both branches of the parabola"},
    };
    for (const auto& c : cases) {
        // Outputs start at -1 so that an output left unwritten fails the comparison.
        double s = -1.0, co = -1.0;
        DspOld::fastSinCos(c.x, &s, &co);
        EXPECT_EQ(s, c.sine) << c.why;
        EXPECT_EQ(co, c.cosine) << c.why;
    }
}

TEST(FastSinCos, StaysCloseToTheMathsLibraryOverOnePeriodAndItsWrap)
{
    // The refined parabola is good to about 1e-3 absolute; a single wrap covers (-3 pi, 3 pi).
    for (double x = -2.9 * pi; x <= 2.9 * pi; x += 0.01) {
        double s = 0.0, co = 0.0;
        DspOld::fastSinCos(x, &s, &co);
        ASSERT_NEAR(s, std::sin(x), 1.2e-3) << "x = " << x;
        ASSERT_NEAR(co, std::cos(x), 1.2e-3) << "x = " << x;
    }
}

TEST(FastSinCos, WrapsOnlyOnce)
{
    // 5 pi becomes 3 pi after one wrap and is not brought further into range.
    double s = 0.0, co = 0.0;
    DspOld::fastSinCos(5.0 * pi, &s, &co);
    double sPi = 0.0, coPi = 0.0;
    DspOld::fastSinCos(pi, &sPi, &coPi);
    // Past that range the result exceeds 1 in magnitude, so it cannot match the value at pi.
    EXPECT_GT(std::fabs(s), 1.0) << "the approximation is meaningless outside its range";
    EXPECT_NE(s, sPi);
}

struct SqrtCase {
    double v;
    double expected;
    const char* why;
};

TEST(FastSqrt, HalvesTheExponentBits)
{
    const SqrtCase cases[] = {
        {4.0, 2.0, "even power of two is exact"},
        {1.0, 1.0, "one is exact"},
        {0.25, 0.5, "negative even power of two is exact"},
        {2.0, 1.5, "odd power of two lands between the neighbouring roots"},
        {3.0, 1.75, "mantissa bits are halved linearly"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DspOld::fastSqrt(c.v), c.expected) << c.why;
}

TEST(FastSqrt, StaysWithinSixPercent)
{
    // Ratios are checked over twelve decades in steps of a factor 1.37, with 0.062 as the allowed
    // relative error.
    for (double v = 1e-6; v < 1e6; v *= 1.37)
        ASSERT_NEAR(DspOld::fastSqrt(v) / std::sqrt(v), 1.0, 0.062) << "v = " << v;
}

} // namespace
