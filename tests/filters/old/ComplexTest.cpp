/*
 * Checks the complex helpers: division that branches on the relative size of the divisor's parts,
 * NaN results for zero or NaN divisors, magnitude, squared magnitude, square root and the infinity
 * marker.
 */
#include "filters/old/Complex.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

using DspOld::Complex;

TEST(Complex, ScaledDivision)
{
    struct Case {
        Complex a, b, expected;
        const char* why;
    };
    const Case cases[] = {
        {{1, 2}, {3, 4}, {0.44, 0.08}, "|im| > |re| branch"},
        {{1, 2}, {4, 3}, {0.4, 0.2}, "|im| < |re| branch"},
        {{6, -3}, {3, 0}, {2, -1}, "real divisor"},
        {{6, -3}, {0, 3}, {-1, -2}, "imaginary divisor"},
        {{1e300, 1e300}, {1e300, 1e300}, {1, 0}, "no overflow in the intermediate products"},
    };
    for (const Case& c : cases) {
        const Complex q = c.a / c.b;
        EXPECT_NEAR(q.re, c.expected.re, 1e-15) << c.why;
        EXPECT_NEAR(q.im, c.expected.im, 1e-15) << c.why;
    }
}

TEST(Complex, DivisionByZeroOrNaNGivesNaNInBothParts)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const Complex divisors[] = {{0, 0}, {nan, 1}, {1, nan}};
    for (const Complex& d : divisors) {
        // A zero divisor yields NaN rather than infinity in both parts.
        const Complex q = Complex{1, 1} / d;
        EXPECT_TRUE(std::isnan(q.re) && std::isnan(q.im)) << d.re << " " << d.im;
    }
}

TEST(Complex, MagnitudeAndSquareRoot)
{
    EXPECT_EQ(DspOld::abs({3, 4}), 5.0);
    EXPECT_EQ(DspOld::norm({3, 4}), 25.0);
    const Complex r = DspOld::sqrt({-4, 0});
    EXPECT_EQ(r.re, 0.0);
    EXPECT_EQ(r.im, 2.0);
    EXPECT_TRUE(DspOld::isInfinity(DspOld::infinity()));
    // 1e308 is finite and large, yet it must not count as the infinity marker.
    EXPECT_FALSE(DspOld::isInfinity({1e308, 0}));
}

} // namespace
