/*
 * Checks how a cascade of second-order stages is built from a layout of poles and zeros, and how
 * the cascade evaluates and edits its coefficients. Hand-made layouts go through setLayout, which
 * pairs the roots into stages, fills m_current and scales the result to the normal gain. Other
 * tests set coefficients directly with setNumStages and setStageCoefficients, then call response,
 * scale or reset. Stage coefficients run in the order c1, c2, b0, b1, b2, and the denominator is
 * written 1 - c1 z^-1 - c2 z^-2.
 */
#include "filters/old/Cascade.h"

#include <gtest/gtest.h>

#include <cmath>

#include "filters/old/Layout.h"

namespace {

using DspOld::CascadeSpace;
using DspOld::Complex;
using DspOld::LayoutSpace;

constexpr double kPi = 3.141592653589793;

// A digital layout built by hand: the test decides every root.
template <int N>
struct TestLayout : LayoutSpace<N> {
    // Copies the roots in the order given, so a test controls which stage each pair lands in. The
    // counts become the list lengths, and the normal point defaults to DC with gain 1.
    TestLayout(std::initializer_list<Complex> poles, std::initializer_list<Complex> zeros, double normalW = 0.0,
               double normalGain = 1.0)
    {
        int i = 0;
        for (const Complex& p : poles)
            this->poles()[i++] = p;
        this->poles().setCount(i);
        i = 0;
        for (const Complex& z : zeros)
            this->zeros()[i++] = z;
        this->zeros().setCount(i);
        this->setNormal(normalW, normalGain);
    }
};

TEST(Cascade, ConstructedEmptyWithAllZeroPreviousSets)
{
    CascadeSpace<6> cascade;
    EXPECT_EQ(cascade.numStages(), 0);
    // Six roots fill at most three second-order stages.
    EXPECT_EQ(cascade.maxStages(), 3);
    for (int i = 0; i < 3; ++i) {
        const auto& prev = cascade.stages()[i].m_previous;
        EXPECT_EQ(prev.c1, 0.0);
        EXPECT_EQ(prev.c2, 0.0);
        EXPECT_EQ(prev.b0, 0.0);
        EXPECT_EQ(prev.b1, 0.0);
        EXPECT_EQ(prev.b2, 0.0);
    }
    const Complex r = cascade.response(1.0);
    EXPECT_EQ(r.re, 1.0) << "no stages respond with exactly 1";
    EXPECT_EQ(r.im, 0.0);
}

TEST(Cascade, ConjugatePairsFillStagesFromTheEnd)
{
    const Complex p0{0.5, 0.4}, p1{0.3, 0.2};
    // The poles are listed as p0, its conjugate, p1, its conjugate, with four zeros at z = -1,
    // enough for two full stages.
    TestLayout<4> layout({p0, {p0.re, -p0.im}, p1, {p1.re, -p1.im}},
                         {{-1.0, 0.0}, {-1.0, 0.0}, {-1.0, 0.0}, {-1.0, 0.0}});
    CascadeSpace<4> cascade;
    cascade.setLayout(layout);

    ASSERT_EQ(cascade.numStages(), 2);
    const auto& s0 = cascade.stages()[0].m_current;
    const auto& s1 = cascade.stages()[1].m_current;
    // For p0 = 0.5 + 0.4j, c1 = 1.0 and c2 = -(0.25 + 0.16) = -0.41. These are the coefficients of
    // (1 - p z^-1)(1 - conj(p) z^-1), moved to the right-hand side of the denominator.
    EXPECT_EQ(s1.c1, 2 * p0.re) << "the first pair in list order goes to the last stage";
    EXPECT_EQ(s1.c2, -(p0.re * p0.re + p0.im * p0.im));
    EXPECT_EQ(s0.c1, 2 * p1.re);
    EXPECT_EQ(s0.c2, -(p1.re * p1.re + p1.im * p1.im));
    EXPECT_EQ(s1.b0, 1.0) << "two zeros at -1 make (1 + z^-1)^2 = 1 + 2 z^-1 + z^-2 in the last stage";
    EXPECT_EQ(s1.b1, 2.0);
    EXPECT_EQ(s1.b2, 1.0);
    // Stage 0 is compared by ratio because the normal-gain scaling changes its numerator, while
    // the last stage keeps exactly 1, 2, 1.
    EXPECT_NEAR(s0.b1 / s0.b0, 2.0, 1e-15);
    EXPECT_NEAR(s0.b2 / s0.b0, 1.0, 1e-15);
    EXPECT_NEAR(DspOld::abs(cascade.response(0.0)), 1.0, 1e-14) << "scaled to the normal gain at DC";
}

TEST(Cascade, NearlyRealPolesFoldIntoOneStage)
{
    // An imaginary part of 5e-7 is below the 1e-6 tolerance: both members of the
    // "pair" count as real, and only their real parts are used.
    TestLayout<2> layout({{0.5, 5e-7}, {0.5, -5e-7}}, {{-1.0, 0.0}, {-1.0, 0.0}});
    CascadeSpace<2> cascade;
    cascade.setLayout(layout);

    ASSERT_EQ(cascade.numStages(), 1);
    const auto& s0 = cascade.stages()[0].m_current;
    EXPECT_EQ(s0.c1, 1.0) << "double real pole at 0.5: 1 - z^-1 + 0.25 z^-2";
    EXPECT_EQ(s0.c2, -0.25);
}

TEST(Cascade, OddOrderLeavesTheRealPoleAloneInStageZero)
{
    const Complex p{0.2, 0.6};
    // The real pole sits between the pair in the list, yet it ends up alone in stage 0 while the
    // pair goes to stage 1.
    TestLayout<3> layout({p, {0.4, 0.0}, {p.re, -p.im}}, {{-1.0, 0.0}, {-1.0, 0.0}, {-1.0, 0.0}});
    CascadeSpace<3> cascade;
    cascade.setLayout(layout);

    ASSERT_EQ(cascade.numStages(), 2);
    const auto& s0 = cascade.stages()[0].m_current;
    const auto& s1 = cascade.stages()[1].m_current;
    // The denominator is 1 - 0.4 z^-1: c1 is the real pole itself and c2 stays 0.
    EXPECT_EQ(s0.c1, 0.4);
    EXPECT_EQ(s0.c2, 0.0);
    EXPECT_EQ(s0.b2, 0.0) << "a lone zero at -1 stays first order";
    EXPECT_EQ(s0.b1, s0.b0);
    EXPECT_EQ(s1.c1, 2 * p.re);
    EXPECT_EQ(s1.b0, 1.0);
    EXPECT_EQ(s1.b1, 2.0);
    EXPECT_EQ(s1.b2, 1.0);
}

TEST(Cascade, ScalesToTheNormalGainAtTheNormalFrequency)
{
    struct Case {
        double normalW;
        double normalGain;
    };
    // The cases are DC, Nyquist (w = pi) and an arbitrary 1.3 rad/sample, each with its own target
    // gain.
    const Case cases[] = {{0.0, 1.0}, {kPi, 0.5}, {1.3, 2.0}};
    for (const Case& c : cases) {
        TestLayout<2> layout({{0.1, 0.7}, {0.1, -0.7}}, {{0.3, 0.9}, {0.3, -0.9}}, c.normalW, c.normalGain);
        CascadeSpace<2> cascade;
        cascade.setLayout(layout);
        EXPECT_NEAR(DspOld::abs(cascade.response(c.normalW)), c.normalGain, 1e-13) << "w = " << c.normalW;
        // The complex zero pair gives the numerator |q|^2 - 2 Re q z^-1 + z^-2 before scaling.
        const auto& s0 = cascade.stages()[0].m_current;
        // For q = 0.3 + 0.9j, |q|^2 = 0.09 + 0.81 = 0.9 and -2 Re q = -0.6. Taking ratios to b2
        // cancels whatever factor the gain scaling applied.
        EXPECT_NEAR(s0.b1 / s0.b2, -0.6, 1e-15);
        EXPECT_NEAR(s0.b0 / s0.b2, 0.9, 1e-15);
    }
}

TEST(Cascade, ResponseMatchesTheTransferFunction)
{
    // H(z) = (b0 + b1 z^-1 + b2 z^-2) / (1 - c1 z^-1 - c2 z^-2), evaluated with std::polar.
    CascadeSpace<2> cascade;
    cascade.setNumStages(1);
    // Arguments go in the order c1, c2, b0, b1, b2: denominator 1 - 0.3 z^-1 + 0.2 z^-2, numerator
    // 0.5 + 0.1 z^-1 - 0.4 z^-2.
    cascade.setStageCoefficients(0.3, -0.2, 0.5, 0.1, -0.4);
    for (double w : {0.0, 0.4, 1.7, kPi}) {
        // These are z^-1 = e^{-jw} and z^-2 = e^{-2jw} in rectangular form; the quotient below is
        // n times conj(d), divided by |d|^2.
        const double re1 = std::cos(w), im1 = -std::sin(w);
        const double re2 = std::cos(2 * w), im2 = -std::sin(2 * w);
        const double nr = 0.5 + 0.1 * re1 - 0.4 * re2, ni = 0.1 * im1 - 0.4 * im2;
        const double dr = 1 - 0.3 * re1 + 0.2 * re2, di = -0.3 * im1 + 0.2 * im2;
        const double den = dr * dr + di * di;
        const Complex r = cascade.response(w);
        EXPECT_NEAR(r.re, (nr * dr + ni * di) / den, 1e-14) << "w = " << w;
        EXPECT_NEAR(r.im, (ni * dr - nr * di) / den, 1e-14) << "w = " << w;
        // negatedMagnitude returns a callable whose value at w is exactly minus the magnitude of
        // response(w).
        EXPECT_DOUBLE_EQ(cascade.negatedMagnitude()(w), -DspOld::abs(r));
    }
}

TEST(Cascade, ZeroDenominatorGivesNaN)
{
    // A pole at z = 1 makes the denominator exactly 0 at DC: NaN in both parts, not infinity.
    CascadeSpace<2> cascade;
    cascade.setNumStages(1);
    // With c1 = 1 and c2 = 0 the denominator is 1 - z^-1, which is zero at z = 1 (w = 0), under a
    // numerator b0 = 1.
    cascade.setStageCoefficients(1.0, 0.0, 1.0, 0.0, 0.0);
    const Complex r = cascade.response(0.0);
    EXPECT_TRUE(std::isnan(r.re));
    EXPECT_TRUE(std::isnan(r.im));
}

TEST(Cascade, ResetAndScaleWorkOnTheCurrentSets)
{
    CascadeSpace<4> cascade;
    cascade.setNumStages(2);
    cascade.stages()[1].m_current = {0.1, 0.2, 0.3, 0.4, 0.5};
    // Only stage 0 receives these values. Stage 1 was given the same values directly through
    // m_current, so the scaled and unscaled stages can be told apart.
    cascade.setStageCoefficients(0.1, 0.2, 0.3, 0.4, 0.5);
    // Stage 0's numerator becomes 0.3 * 2 = 0.6 and 0.5 * 2 = 1.0, while stage 1 keeps b0 = 0.3.
    cascade.scale(2.0);
    EXPECT_EQ(cascade.stages()[0].m_current.b0, 0.6);
    EXPECT_EQ(cascade.stages()[0].m_current.b2, 1.0);
    EXPECT_EQ(cascade.stages()[1].m_current.b0, 0.3) << "only stage 0 is scaled";
    // reset turns every active stage into a pass-through: b0 = 1 and every other coefficient 0.
    cascade.reset();
    for (int i = 0; i < 2; ++i) {
        const auto& s = cascade.stages()[i].m_current;
        EXPECT_EQ(s.c1, 0.0);
        EXPECT_EQ(s.c2, 0.0);
        EXPECT_EQ(s.b0, 1.0);
        EXPECT_EQ(s.b1, 0.0);
        EXPECT_EQ(s.b2, 0.0);
    }
}

} // namespace
