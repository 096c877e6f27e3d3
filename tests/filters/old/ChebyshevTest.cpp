/*
 * Checks Butterworth shelf and Chebyshev type I, type II and shelf designs through PoleFilterSpace
 * with a LowPass transform. setup builds an analog prototype, transforms it and fills the cascade;
 * the tests then read the prototype, the digital poles and the magnitude response. Frequencies are
 * fractions of a sample rate of 1, so f = 0.5 is Nyquist, and response takes w = 2 pi f. Most
 * designs are also checked for stability by requiring every digital pole to lie inside the unit
 * circle.
 */
#include "filters/old/Chebyshev.h"

#include <gtest/gtest.h>

#include <cmath>

#include "filters/old/Butter.h"
#include "filters/old/LowPass.h"
#include "filters/old/PoleFilter.h"

namespace {

constexpr double kPi = 3.141592653589793;

// Allows up to order 8 on one channel; the same alias serves every prototype type.
template <class P>
using LowPassOf = DspOld::PoleFilterSpace<P, DspOld::LowPass, 8, 1>;

DspOld::FilterSpec spec(int order, double cutoff)
{
    DspOld::FilterSpec s;
    s.order = order;
    s.sampleRate = 1.0;
    s.cutoffFrequency = cutoff;
    return s;
}

// Returns the magnitude in dB at f cycles per sample; a response of exactly 0 gives -infinity.
double magnitudeDb(const DspOld::Cascade& c, double f)
{
    return 20.0 * std::log10(DspOld::abs(c.response(2 * kPi * f)));
}

// A digital pole on or outside the unit circle would let the recursive stages grow without bound,
// so each pole must have magnitude below 1.
void expectStable(const DspOld::Layout& digital, const char* name)
{
    for (int i = 0; i < digital.poles().count(); ++i)
        EXPECT_LT(DspOld::abs(digital.poles()[i]), 1.0) << name << " pole " << i;
}

TEST(ButterShelf, ZeroDecibelsIsAPassThrough)
{
    DspOld::FilterSpec s = spec(4, 0.1);
    s.gainDb = 0.0;
    DspOld::PoleFilterSpace<DspOld::ButterShelf, DspOld::LowPass, 4, 1> shelf;
    shelf.setup(s);
    const DspOld::Layout& analog = shelf.analogPrototype();
    for (int k = 0; k < 4; ++k) {
        // With gainDb = 0 the linear gain is 1 and each pole equals its zero, so every stage
        // cancels.
        EXPECT_EQ(analog.poles()[k].re, analog.zeros()[k].re) << "g = 1: pole and zero coincide";
        EXPECT_EQ(analog.poles()[k].im, analog.zeros()[k].im);
    }
    // Sweeps from DC to Nyquist in steps of 0.01; ASSERT stops at the first failure.
    for (double f = 0.0; f <= 0.5; f += 0.01)
        ASSERT_NEAR(DspOld::abs(shelf.response(2 * kPi * f)), 1.0, 1e-12) << f;
}

TEST(ButterShelf, GainAtDcHalfAtTheCornerAndNoneAtNyquist)
{
    for (double gainDb : {-12.0, 6.0}) {
        DspOld::FilterSpec s = spec(3, 0.1);
        s.gainDb = gainDb;
        DspOld::PoleFilterSpace<DspOld::ButterShelf, DspOld::LowPass, 3, 1> shelf;
        shelf.setup(s);
        // Expects full gain at DC, half the dB gain at the 0.1 corner (-6 dB for a -12 dB cut, 3
        // dB for a 6 dB boost), and 0 dB at Nyquist.
        EXPECT_NEAR(magnitudeDb(shelf, 0.0), gainDb, 1e-9);
        EXPECT_NEAR(magnitudeDb(shelf, 0.1), gainDb / 2, 1e-9);
        EXPECT_NEAR(magnitudeDb(shelf, 0.5), 0.0, 1e-9);
        expectStable(shelf, "butter shelf");
    }
}

TEST(ChebyshevI, NormalGainSitsAtTheBottomOfTheRippleForEvenOrders)
{
    struct Case {
        int order;
        double normalGain;
    };
    // For even orders with 1 dB ripple the start value is -1 dB as a linear factor, about 0.891;
    // odd orders start at the top of the ripple, 1.
    const Case cases[] = {{3, 1.0}, {4, std::pow(10.0, -1.0 / 20)}, {5, 1.0}, {6, std::pow(10.0, -1.0 / 20)}};
    for (const Case& c : cases) {
        DspOld::FilterSpec s = spec(c.order, 0.1);
        s.passbandRippleDb = 1.0;
        LowPassOf<DspOld::ChebyshevI> filter;
        filter.setup(s);
        // The equality is exact: normalGain must be the very value the case computes with
        // std::pow.
        EXPECT_EQ(filter.normalGain(), c.normalGain) << "order " << c.order;
        EXPECT_NEAR(DspOld::abs(filter.response(0.0)), c.normalGain, 1e-12) << "order " << c.order;
    }
}

TEST(ChebyshevI, OrderFourKeepsItsPassBandWithinTheRipple)
{
    // Textbook type I: the pass band swings between 0 and -1 dB up to the cut-off, where
    // it is exactly -1 dB, and falls monotonically beyond.
    DspOld::FilterSpec s = spec(4, 0.1);
    s.passbandRippleDb = 1.0;
    LowPassOf<DspOld::ChebyshevI> filter;
    filter.setup(s);
    // A 0.0005 step gives 200 points up to the cut-off; the 1e-9 margins allow for rounding at the
    // ripple peaks.
    for (double f = 0.0; f <= 0.1; f += 0.0005) {
        const double m = magnitudeDb(filter, f);
        ASSERT_LE(m, 1e-9) << f;
        ASSERT_GE(m, -1.0 - 1e-9) << f;
    }
    EXPECT_NEAR(magnitudeDb(filter, 0.1), -1.0, 1e-9);
    double last = magnitudeDb(filter, 0.1);
    // Beyond the cut-off each step must be strictly lower than the one before.
    for (double f = 0.101; f < 0.5; f += 0.001) {
        const double m = magnitudeDb(filter, f);
        ASSERT_LT(m, last) << f;
        last = m;
    }
    expectStable(filter, "chebyshev I");
}

TEST(ChebyshevII, OrderFourKeepsItsStopBandFortyDecibelsDown)
{
    // Textbook inverse Chebyshev: flat pass band at DC, stop band from the edge
    // (the cut-off) on at least the attenuation down, with notches at the zeros.
    DspOld::FilterSpec s = spec(4, 0.1);
    s.stopBandDb = 40.0;
    LowPassOf<DspOld::ChebyshevII> filter;
    filter.setup(s);
    EXPECT_NEAR(magnitudeDb(filter, 0.0), 0.0, 1e-9);
    // Every sampled point from the edge to Nyquist must lie at or below -40 dB.
    for (double f = 0.1; f <= 0.5; f += 0.0005)
        ASSERT_LE(magnitudeDb(filter, f), -40.0 + 1e-9) << f;
    EXPECT_NEAR(magnitudeDb(filter, 0.1), -40.0, 1e-9) << "the edge touches the attenuation";
    expectStable(filter, "chebyshev II");
}

TEST(ChebyshevII, OddOrderPutsOneZeroVeryFarOut)
{
    LowPassOf<DspOld::ChebyshevII> filter;
    DspOld::FilterSpec s = spec(3, 0.1);
    s.stopBandDb = 30.0;
    filter.setup(s);
    const DspOld::Layout& analog = filter.analogPrototype();
    int farOut = 0;
    // All analog zeros lie on the imaginary axis, and exactly one of the three exceeds 1e15 in
    // size.
    for (int k = 0; k < 3; ++k) {
        EXPECT_EQ(analog.zeros()[k].re, 0.0);
        if (std::fabs(analog.zeros()[k].im) > 1e15)
            ++farOut;
    }
    EXPECT_EQ(farOut, 1) << "1 / cos(pi/2) is about 1.6e16, not infinity";
    // At Nyquist the magnitude must fall below 1e-6.
    EXPECT_EQ(DspOld::abs(filter.response(2 * kPi * 0.5)) < 1e-6, true) << "it still maps to about z = -1";
}

TEST(ChebyshevShelves, ReachTheirGainsAndStayStable)
{
    // Type I shelf: the shelf side ripples by up to R below the gain; type II: the flat
    // side ripples by up to R below 0 dB. Both must be runnable (stable).
    for (int order : {2, 3, 4, 5}) {
        DspOld::FilterSpec s = spec(order, 0.1);
        s.gainDb = 6.0;
        s.passbandRippleDb = 1.0;
        LowPassOf<DspOld::ChebyshevIShelf> one;
        one.setup(s);
        EXPECT_NEAR(magnitudeDb(one, 0.5), 0.0, 1e-9) << "type I, order " << order;
        EXPECT_LE(magnitudeDb(one, 0.0), 6.0 + 1e-9);
        EXPECT_GE(magnitudeDb(one, 0.0), 5.0 - 1e-9);
        expectStable(one, "chebyshev I shelf");

        LowPassOf<DspOld::ChebyshevIIShelf> two;
        two.setup(s);
        // Type II is checked at DC with a looser 0.05 dB tolerance, and its flat side from f = 0.2
        // to Nyquist must stay within 0 to -1 dB.
        EXPECT_NEAR(magnitudeDb(two, 0.0), 6.0, 0.05) << "type II, order " << order;
        for (double f = 0.2; f <= 0.5; f += 0.01) {
            ASSERT_LE(magnitudeDb(two, f), 1e-9) << "type II, order " << order << ", f " << f;
            ASSERT_GE(magnitudeDb(two, f), -1.0 - 1e-9) << "type II, order " << order << ", f " << f;
        }
        expectStable(two, "chebyshev II shelf");

        // Running it stays bounded.
        double buffer[4000];
        // The input is a square wave with a period of 50 samples and amplitude 0.5; the bound of
        // 4.0 is eight times the input peak.
        for (int i = 0; i < 4000; ++i)
            buffer[i] = (i % 50) < 25 ? 0.5 : -0.5;
        // Filters 4000 samples in place on one channel with no skip.
        two.process(4000, buffer, 0);
        for (double x : buffer)
            ASSERT_LT(std::fabs(x), 4.0);
    }
}

} // namespace
