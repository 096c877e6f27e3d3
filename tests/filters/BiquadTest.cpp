/*
 * Checks a single biquad section: how setCoefficients stores and normalizes coefficients and their
 * order in memory, the one- and two-pole builders, conversion to and from BiquadPoleState, the
 * complex frequency response, and the ComplexPair predicates. Expected coefficients are worked out
 * by dividing by a0 and multiplying out (1 - r z^-1) factors for each pole and zero.
 */
#include "filters/Biquad.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <type_traits>

namespace {

using namespace Dsp;

// Fields are listed in getter order, which differs from the order in memory.
struct Stored {
    double a0, a1, a2, b0, b1, b2;
};

void expectStored(const Biquad& b, const Stored& s)
{
    EXPECT_EQ(b.getA0(), s.a0);
    EXPECT_EQ(b.getA1(), s.a1);
    EXPECT_EQ(b.getA2(), s.a2);
    EXPECT_EQ(b.getB0(), s.b0);
    EXPECT_EQ(b.getB1(), s.b1);
    EXPECT_EQ(b.getB2(), s.b2);
}

TEST(Biquad, SetCoefficientsKeepsA0AndDividesTheRestInMemoryOrder)
{
    Biquad b;
    b.setCoefficients(2, 1, 0.5, 4, 2, 1);
    // Arguments in order a0, a1, a2, b0, b1, b2 = (2, 1, 0.5, 4, 2, 1). a0 is stored as 2, and
    // every other value is divided by it: 0.5, 0.25, 2, 1, 0.5.
    expectStored(b, {2, 0.5, 0.25, 2, 1, 0.5});

    // Guards the memcpy below: the section must be standard layout and exactly six doubles.
    static_assert(std::is_standard_layout_v<Biquad> && sizeof(Biquad) == 6 * sizeof(double));
    double memory[6];
    std::memcpy(memory, &b, sizeof memory);
    const double expected[6] = {2, 0.5, 0.25, 1, 0.5, 2}; // a0, a1, a2, b1, b2, b0
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(memory[i], expected[i]) << "slot " << i;
}

TEST(Biquad, OnePoleSectionAndItsPoleState)
{
    Biquad b;
    // Pole 0.5 and zero -1 give a denominator of 1 - 0.5 z^-1 and a numerator of 1 + z^-1, so a1 =
    // -0.5 and b1 = 1.
    b.setOnePole(0.5, -1.0);
    expectStored(b, {1, -0.5, 0, 1, 1, 0});

    const BiquadPoleState state(b);
    EXPECT_EQ(state.poles.first, complex_t(0.5, 0));
    EXPECT_EQ(state.zeros.first, complex_t(-1, 0));
    EXPECT_EQ(state.poles.second, complex_t(0, 0));
    EXPECT_EQ(state.zeros.second, complex_t(0, 0));
    EXPECT_TRUE(state.isSinglePole());
    EXPECT_EQ(state.gain, 1.0);
}

TEST(Biquad, TwoPoleSectionAndItsPoleStateListsTheNegativeImaginaryPoleFirst)
{
    Biquad b;
    // The poles 0.5 ± 0.5i give a1 = -(p1 + p2) = -1 and a2 = p1 * p2 = 0.5. The double zero at -1
    // gives b1 = 2 and b2 = 1.
    b.setTwoPole({0.5, 0.5}, -1.0, {0.5, -0.5}, -1.0);
    expectStored(b, {1, -1, 0.5, 1, 2, 1});

    const BiquadPoleState state(b);
    EXPECT_EQ(state.poles.first, complex_t(0.5, -0.5));
    EXPECT_EQ(state.poles.second, complex_t(0.5, 0.5));
    EXPECT_EQ(state.zeros.first, complex_t(-1, 0));
    EXPECT_EQ(state.zeros.second, complex_t(-1, 0));
    EXPECT_EQ(state.gain, 1.0);
}

TEST(Biquad, RealPolePairsMultiplyOut)
{
    Biquad b;
    // Real poles 0.5 and -0.2 give a1 = -0.3 and a2 = -0.1. Zeros 0.25 and 1 give b1 = -1.25 and
    // b2 = 0.25.
    b.setTwoPole(0.5, 0.25, -0.2, 1.0);
    EXPECT_DOUBLE_EQ(b.getA1(), -0.3);
    EXPECT_DOUBLE_EQ(b.getA2(), -0.1);
    EXPECT_DOUBLE_EQ(b.getB1(), -1.25);
    EXPECT_DOUBLE_EQ(b.getB2(), 0.25);
}

TEST(Biquad, PoleStateRoundTripsThroughASection)
{
    Biquad original;
    original.setCoefficients(1.3, -1.1, 0.45, 0.2, 0.1, 0.3);
    const BiquadPoleState state(original);
    // The gain is b0 / a0.
    EXPECT_NEAR(state.gain, 0.2 / 1.3, 1e-15);

    // The rebuilt coefficients come from computed roots, so they match only to rounding.
    const Biquad rebuilt(state);
    EXPECT_NEAR(rebuilt.getA1(), original.getA1(), 1e-14);
    EXPECT_NEAR(rebuilt.getA2(), original.getA2(), 1e-14);
    EXPECT_NEAR(rebuilt.getB0(), original.getB0(), 1e-14);
    EXPECT_NEAR(rebuilt.getB1(), original.getB1(), 1e-14);
    EXPECT_NEAR(rebuilt.getB2(), original.getB2(), 1e-14);

    ASSERT_EQ(original.getPoleZeros().size(), 1u);
    EXPECT_EQ(original.getPoleZeros()[0].poles.first, state.poles.first);
}

TEST(Biquad, ResponseFollowsTheTransferFunction)
{
    Biquad b;
    b.setOnePole(0.5, -1.0); // (1 + z^-1) / (1 - 0.5 z^-1)
    // At f = 0, z = 1, so the response is (1 + 1) / (1 - 0.5) = 4. At f = 0.5, z = -1, which puts
    // the zero on the numerator.
    EXPECT_NEAR(std::abs(b.getResponse(0.0)), 4.0, 1e-15);
    EXPECT_NEAR(std::abs(b.getResponse(0.5)), 0.0, 1e-15);
    // z^-1 = e^{-j 2 pi f} at f = 0.1.
    const complex_t z1 = std::polar(1.0, -2 * 3.141592653589793 * 0.1);
    const complex_t expected = (1.0 + z1) / (1.0 - 0.5 * z1);
    EXPECT_NEAR(std::abs(b.getResponse(0.1) - expected), 0.0, 1e-14);

    b.makePassThrough();
    EXPECT_EQ(b.getResponse(0.3), complex_t(1, 0));
    b.applyScale(0.5);
    EXPECT_EQ(b.getResponse(0.0), complex_t(0.5, 0));
}

TEST(Biquad, ResponseWithAZeroDenominatorIsNaN)
{
    Biquad b;
    // The denominator 1 - 2 z^-1 + z^-2 is zero at z = 1, which is f = 0.
    b.setCoefficients(1, -2, 1, 1, 0, 0); // double pole on z = 1
    const complex_t h = b.getResponse(0.0);
    EXPECT_TRUE(std::isnan(h.real()));
    EXPECT_TRUE(std::isnan(h.imag()));
}

TEST(Biquad, DefaultSectionPassesSignalThrough)
{
    EXPECT_EQ(Biquad().getResponse(0.2), complex_t(1, 0));
}

TEST(ComplexPair, Predicates)
{
    struct Case {
        ComplexPair pair;
        bool real;
        bool matched;
        bool nan;
        const char* why;
    };
    const double nan = std::nan("");
    // Each case gives the expected isReal, isMatchedPair and is_nan results.
    const Case cases[] = {
        {ComplexPair({1, 2}, {1, -2}), false, true, false, "conjugates match"},
        {ComplexPair({1, 2}, {1, 2}), false, false, false, "equal complex values do not"},
        {ComplexPair(0.5, -0.25), true, true, false, "two non-zero reals match"},
        {ComplexPair(complex_t(0.5)), true, false, false, "a lone real root is not a pair"},
        {ComplexPair({0, nan}, 1.0), false, false, true, "NaN in any part"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.pair.isReal(), c.real) << c.why;
        EXPECT_EQ(c.pair.isMatchedPair(), c.matched) << c.why;
        EXPECT_EQ(c.pair.is_nan(), c.nan) << c.why;
    }
    EXPECT_TRUE(is_nan(complex_t(0, nan)));
    EXPECT_FALSE(is_nan(1.0));
}

} // namespace
