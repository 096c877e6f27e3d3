/*
 * Tests the old RootFinder. A RootFinderSpace holds coefficients with the constant term first.
 * findRoots writes the roots of a polynomial of the given degree into a root list and takes two
 * flags; the test named for polishing and sorting sets both. evaluate computes the polynomial's
 * value at a point, and the static refineRoot improves a single root in place. Roots provides a
 * LayoutSpace of capacity 8 as the destination.
 */
#include "filters/old/RootFinder.h"

#include <gtest/gtest.h>

#include <cmath>

#include "filters/old/Layout.h"

namespace {

using DspOld::Complex;

struct Roots : DspOld::LayoutSpace<8> {};

TEST(RootFinder, RealRootsComeOutExactlyReal)
{
    // (s - 2)(s^2 + 1) = s^3 - 2 s^2 + s - 2: one real root, one conjugate pair.
    DspOld::RootFinderSpace<8> finder;
    // Constant term first: -2 + s - 2s^2 + s^3.
    const double c[] = {-2, 1, -2, 1};
    for (int k = 0; k < 4; ++k)
        finder.coef()[k] = {c[k], 0.0};
    Roots roots;
    finder.findRoots(3, roots.poles(), false, true);

    ASSERT_EQ(roots.poles().count(), 3);
    int real = 0;
    for (int i = 0; i < 3; ++i) {
        const Complex r = roots.poles()[i];
        const Complex value = finder.evaluate(3, r);
        EXPECT_LT(DspOld::abs(value), 1e-12) << "root " << i;
        // An imaginary part of exactly 0.0 marks the real root; the test expects exactly one such
        // root.
        if (r.im == 0.0) {
            ++real;
            EXPECT_NEAR(r.re, 2.0, 1e-14);
        } else {
            EXPECT_NEAR(std::fabs(r.im), 1.0, 1e-14);
        }
    }
    EXPECT_EQ(real, 1) << "the real root's tiny imaginary part is cleared";
    // The conjugate pair has real part 0, so after sorting by real part the root at 2 comes last.
    EXPECT_EQ(roots.poles()[2].re, 2.0) << "sorted by ascending real part";
}

TEST(RootFinder, PolishAndSort)
{
    // (s + 3)(s + 1)(s - 4) = s^3 - 13 s - 12
    DspOld::RootFinderSpace<4> finder;
    finder.coef()[0] = {-12, 0};
    finder.coef()[1] = {-13, 0};
    finder.coef()[2] = {0, 0};
    finder.coef()[3] = {1, 0};
    Roots roots;
    finder.findRoots(3, roots.poles(), true, true);
    ASSERT_EQ(roots.poles().count(), 3);
    const double expected[] = {-3, -1, 4};
    for (int i = 0; i < 3; ++i) {
        EXPECT_NEAR(roots.poles()[i].re, expected[i], 1e-14);
        EXPECT_EQ(roots.poles()[i].im, 0.0);
    }
}

TEST(RootFinder, NegativeDegreeOnlySetsTheCount)
{
    DspOld::RootFinderSpace<2> finder;
    Roots roots;
    roots.poles()[0] = {5.0, 6.0};
    // A degree of -1 stores -1 as the count and writes no roots, so the value placed in slot 0
    // beforehand survives.
    finder.findRoots(-1, roots.poles(), true, true);
    EXPECT_EQ(roots.poles().count(), -1);
    EXPECT_EQ(roots.poles()[0].re, 5.0);
}

TEST(RootFinder, RefineRootReportsConvergence)
{
    const Complex a[] = {{-2, 0}, {0, 0}, {1, 0}}; // s^2 - 2
    Complex x{1.0, 0.0};
    int iterations = 0;
    // Starting from 1, refineRoot must bring x to sqrt(2) within 1e-15 and report through its out
    // parameter an iteration count between 1 and 10.
    EXPECT_TRUE(DspOld::RootFinder::refineRoot(2, a, x, iterations));
    EXPECT_NEAR(x.re, std::sqrt(2.0), 1e-15);
    EXPECT_GE(iterations, 1);
    EXPECT_LE(iterations, 10);
}

TEST(RootFinder, EvaluateHandlesZeroAndNegativeDegree)
{
    DspOld::RootFinderSpace<2> finder;
    finder.coef()[0] = {3, 0};
    finder.coef()[1] = {2, 0};
    finder.coef()[2] = {1, 0};
    const Complex atZero = finder.evaluate(2, {0, 0});
    EXPECT_EQ(atZero.re, 3.0);
    const Complex atOne = finder.evaluate(2, {1, 1}); // 3 + 2(1 + j) + 2j = 5 + 4j
    EXPECT_NEAR(atOne.re, 5.0, 1e-14);
    EXPECT_NEAR(atOne.im, 4.0, 1e-14);
    // A negative degree evaluates to zero.
    EXPECT_EQ(finder.evaluate(-1, {1, 0}).re, 0.0);
}

} // namespace
