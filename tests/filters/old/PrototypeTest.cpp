/*
 * Tests the old filter prototypes by their pole and zero layouts. Designed combines a prototype
 * with a LayoutSpace of fixed capacity and designs it at the requested order in its constructor.
 * The tests then read poles, zeros, normalW and normalGain. Butterworth poles are checked by their
 * angle and radius. Bessel poles are checked by rebuilding the polynomial they solve with
 * polynomialFromRoots and comparing it with the reverse Bessel coefficients.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "filters/old/Bessel.h"
#include "filters/old/Butter.h"
#include "filters/old/Layout.h"

namespace {

using DspOld::Complex;

constexpr double kPi = 3.141592653589793;

// N fixes the layout's capacity and is separate from the order given at run time; the polynomial
// test designs orders 1 to 5 into a capacity of 8.
template <class P, int N>
struct Designed : P, DspOld::LayoutSpace<N> {
    explicit Designed(int order)
    {
        DspOld::FilterSpec spec;
        spec.order = order;
        // design comes from the dependent base P, so it must be reached through this->;
        // unqualified lookup in a template does not search dependent bases.
        this->design(spec);
    }
};

// Coefficients (constant term first) of the monic polynomial with the given roots.
std::vector<Complex> polynomialFromRoots(const DspOld::RootList& roots, double scale)
{
    // Starts from the constant polynomial 1, and each root multiplies it by (s - r), so n roots
    // give n + 1 coefficients.
    std::vector<Complex> c{{1.0, 0.0}};
    for (int i = 0; i < roots.count(); ++i) {
        // Dividing each root by scale turns roots of the scaled filter back into roots of the
        // unscaled polynomial.
        const Complex r{roots[i].re / scale, roots[i].im / scale};
        std::vector<Complex> next(c.size() + 1);
        for (std::size_t k = 0; k < c.size(); ++k) {
            // Multiplying by (s - r) shifts coefficient k up to k + 1 and adds -r times it at k;
            // for example {1} with r = 2 becomes {-2, 1}, which is s - 2.
            next[k + 1] = next[k + 1] + c[k];
            next[k] = next[k] - r * c[k];
        }
        c = next;
    }
    return c;
}

TEST(Butter, OrderSixPolesLieOnTheLeftHalfCircle)
{
    Designed<DspOld::Butter, 6> b(6);
    ASSERT_EQ(b.poles().count(), 6);
    ASSERT_EQ(b.zeros().count(), 6);
    EXPECT_EQ(b.poles()[0].re, -0.2588190451025206);
    EXPECT_EQ(b.poles()[0].im, 0.9659258262890682);
    for (int k = 0; k < 6; ++k) {
        const double degrees = std::atan2(b.poles()[k].im, b.poles()[k].re) * 180.0 / kPi;
        // The six poles are 30 degrees apart from 105 to 255; atan2 returns -105 for the last one,
        // so the next line adds 360.
        const double expected = 105.0 + 30.0 * k;
        EXPECT_NEAR(degrees < 0 ? degrees + 360.0 : degrees, expected, 1e-12) << "pole " << k;
        EXPECT_NEAR(DspOld::abs(b.poles()[k]), 0.9999999999999999, 2e-16);
        // Each zero must be at positive infinity on the real axis with a zero imaginary part.
        EXPECT_TRUE(std::isinf(b.zeros()[k].re) && b.zeros()[k].re > 0) << "zero " << k << " at +infinity";
        EXPECT_EQ(b.zeros()[k].im, 0.0);
    }
    EXPECT_EQ(b.normalW(), 0.0);
    EXPECT_EQ(b.normalGain(), 1.0);
}

TEST(Butter, OrderOnePoleIsNotQuiteReal)
{
    Designed<DspOld::Butter, 1> b(1);
    ASSERT_EQ(b.poles().count(), 1);
    EXPECT_EQ(b.poles()[0].re, -0.9999999999999999);
    // The single pole comes from cosine and sine of an angle of pi, so its imaginary part is the
    // double value of sin(pi) rather than 0.
    EXPECT_EQ(b.poles()[0].im, 1.224646799147353e-16) << "sin(pi) is not exactly 0";
}

TEST(Bessel, OrderTwoPoles)
{
    Designed<DspOld::Bessel, 2> b(2);
    ASSERT_EQ(b.poles().count(), 2);
    ASSERT_EQ(b.zeros().count(), 2);
    for (int k = 0; k < 2; ++k) {
        EXPECT_NEAR(b.poles()[k].re, -1.0402025190638229, 4e-16);
        // The sign of the imaginary part differs between the two poles of the pair, so only its
        // magnitude is compared here.
        EXPECT_NEAR(std::fabs(b.poles()[k].im), 0.6005612043932249, 4e-16);
        EXPECT_TRUE(std::isinf(b.zeros()[k].re));
    }
    EXPECT_EQ(b.poles()[0].im, -b.poles()[1].im) << "a conjugate pair";
    EXPECT_EQ(b.normalW(), 0.0);
    EXPECT_EQ(b.normalGain(), 1.0);
}

TEST(Bessel, PolesAreRootsOfTheReverseBesselPolynomial)
{
    // Undo the frequency scaling 1 / sqrt((2N - 1) ln 2) and rebuild the polynomial.
    struct Case {
        int order;
        std::vector<double> coefficients;
    };
    const Case cases[] = {
        {1, {1, 1}}, {2, {3, 3, 1}}, {3, {15, 15, 6, 1}}, {4, {105, 105, 45, 10, 1}}, {5, {945, 945, 420, 105, 15, 1}},
    };
    for (const Case& c : cases) {
        Designed<DspOld::Bessel, 8> b(c.order);
        // 0.6931471805599453 is ln 2; for order 2 the scale is about 0.6935, which maps the poles
        // -1.0402 ± 0.6006j to -1.5 ± 0.866j, the roots of s^2 + 3s + 3.
        const double scale = 1.0 / std::sqrt((2 * c.order - 1) * 0.6931471805599453);
        const std::vector<Complex> poly = polynomialFromRoots(b.poles(), scale);
        ASSERT_EQ(poly.size(), c.coefficients.size());
        // Coefficients are listed constant term first, so back() is the leading one; dividing by
        // it compares against the monic form that polynomialFromRoots builds.
        const double monic = c.coefficients.back();
        for (std::size_t k = 0; k < poly.size(); ++k) {
            // The tolerance scales with the constant term because the coefficients grow quickly
            // with order, up to 945 at order 5.
            EXPECT_NEAR(poly[k].re, c.coefficients[k] / monic, 1e-11 * c.coefficients[0])
                << "order " << c.order << " s^" << k;
            EXPECT_NEAR(poly[k].im, 0.0, 1e-11 * c.coefficients[0]);
        }
        for (int k = 0; k < c.order; ++k)
            EXPECT_LT(b.poles()[k].re, 0.0) << "stable";
    }
}

TEST(Bessel, Factorial)
{
    EXPECT_EQ(DspOld::factorial(0), 1.0);
    EXPECT_EQ(DspOld::factorial(1), 1.0);
    EXPECT_EQ(DspOld::factorial(5), 120.0);
    // 20! has eighteen factors of two and an odd part below 2^53, so a double holds it exactly and
    // EXPECT_EQ can compare it.
    EXPECT_EQ(DspOld::factorial(20), 2432902008176640000.0);
}

} // namespace
