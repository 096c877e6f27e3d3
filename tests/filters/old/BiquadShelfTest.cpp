#include "filters/old/BiquadShelf.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

namespace {

using DspOld::BiquadHighShelf;
using DspOld::BiquadLowShelf;
using DspOld::StageCoefficients;

constexpr double kPi = 3.141592653589793;

double magnitudeDb(const DspOld::Cascade& c, double w)
{
    return 20.0 * std::log10(DspOld::abs(c.response(w)));
}

// Each row sets up one shelf kind through one variant.
struct Variant {
    std::string name;
    bool lowShelf;
    std::function<void(DspOld::Biquad&, double, double, double)> setup;
};

const Variant kVariants[] = {
    {"low exact", true,
     [](DspOld::Biquad& b, double f, double g, double s) { static_cast<DspOld::BiquadLs&>(b).setup(f, g, s); }},
    {"low fast", true,
     [](DspOld::Biquad& b, double f, double g, double s) { static_cast<DspOld::BiquadLs&>(b).setupFast(f, g, s); }},
    {"high exact", false,
     [](DspOld::Biquad& b, double f, double g, double s) { static_cast<DspOld::BiquadHs&>(b).setup(f, g, s); }},
    {"high fast", false,
     [](DspOld::Biquad& b, double f, double g, double s) { static_cast<DspOld::BiquadHs&>(b).setupFast(f, g, s); }},
};

// A shelf object of the row's kind, seen as its Biquad.
struct AnyShelf {
    BiquadLowShelf<1> low;
    BiquadHighShelf<1> high;
    DspOld::Biquad& of(const Variant& v) { return v.lowShelf ? static_cast<DspOld::Biquad&>(low) : high; }
};

TEST(BiquadShelf, ZeroDecibelsIsAPassThrough)
{
    for (const Variant& v : kVariants) {
        for (double slope : {0.5, 1.0}) {
            AnyShelf shelves;
            DspOld::Biquad& b = shelves.of(v);
            v.setup(b, 0.1, 0.0, slope);
            const StageCoefficients& c = b.stages()[0].m_current;
            EXPECT_EQ(c.b0, 1.0) << v.name;
            EXPECT_EQ(c.c1, -c.b1) << v.name << ": numerator and denominator cancel";
            EXPECT_EQ(c.c2, -c.b2) << v.name;
        }
    }
}

TEST(BiquadShelf, ExactSetupHasTheShelfGainsAtDcMidpointAndNyquist)
{
    // Cookbook shelves: the full gain on the shelf side, 0 dB on the other, half the gain in
    // dB at w0 itself, whatever the slope.
    struct Case {
        double normFreq, gainDb, slope;
    };
    const Case cases[] = {{0.01, 10.0, 1.0}, {0.1, -6.0, 0.7}, {0.3, 3.0, 0.5}, {0.05, -18.0, 1.0}};
    for (const Case& c : cases) {
        BiquadLowShelf<1> low;
        low.setup(c.normFreq, c.gainDb, c.slope);
        BiquadHighShelf<1> high;
        high.setup(c.normFreq, c.gainDb, c.slope);
        const double w0 = 2 * kPi * c.normFreq;
        EXPECT_NEAR(magnitudeDb(low, 0.0), c.gainDb, 1e-9);
        EXPECT_NEAR(magnitudeDb(low, kPi), 0.0, 1e-9);
        EXPECT_NEAR(magnitudeDb(low, w0), c.gainDb / 2, 1e-9);
        EXPECT_NEAR(magnitudeDb(high, 0.0), 0.0, 1e-9);
        EXPECT_NEAR(magnitudeDb(high, kPi), c.gainDb, 1e-9);
        EXPECT_NEAR(magnitudeDb(high, w0), c.gainDb / 2, 1e-9);
    }
}

TEST(BiquadShelf, FastSetupStaysNearTheExactOne)
{
    // fastSqrt is up to 6 % off, which moves the shelf's corner slightly but keeps its end gains.
    for (const Variant& v : kVariants) {
        AnyShelf exact, fast;
        kVariants[v.lowShelf ? 0 : 2].setup(exact.of(v), 0.05, 6.0, 1.0);
        v.setup(fast.of(v), 0.05, 6.0, 1.0);
        for (double w = 0.0; w <= kPi; w += 0.05)
            ASSERT_NEAR(magnitudeDb(fast.of(v), w), magnitudeDb(exact.of(v), w), 0.3) << v.name << " w = " << w;
    }
}

TEST(BiquadShelf, SetupFromTrigTakesPrecomputedTerms)
{
    // The same coefficients as setup when handed cos w0, A and sq = 2 sqrt(A) alpha.
    const double w0 = 2 * kPi * 0.07, A = std::pow(10.0, 4.5 / 40), slope = 0.8;
    const double alpha = (std::sin(w0) / 2) * std::sqrt((A + 1 / A) * (1 / slope - 1) + 2);
    BiquadHighShelf<1> a, b;
    a.setup(0.07, 4.5, slope);
    b.setupFromTrig(std::cos(w0), A, 2 * std::sqrt(A) * alpha);
    const StageCoefficients& ca = a.stages()[0].m_current;
    const StageCoefficients& cb = b.stages()[0].m_current;
    EXPECT_EQ(ca.c1, cb.c1);
    EXPECT_EQ(ca.c2, cb.c2);
    EXPECT_EQ(ca.b0, cb.b0);
    EXPECT_EQ(ca.b1, cb.b1);
    EXPECT_EQ(ca.b2, cb.b2);
}

TEST(BiquadShelf, NegativeRadicandGivesNaN)
{
    // A slope far above 1 at large gain makes (A + 1/A)(1/S - 1) + 2 negative.
    BiquadLowShelf<1> shelf;
    shelf.setup(0.1, 30.0, 10.0);
    EXPECT_TRUE(std::isnan(shelf.stages()[0].m_current.b0));
}

TEST(BiquadShelf, ResetupKeepsStateSoFilteringContinuesSmoothly)
{
    // The state survives a new set-up: after a steady DC input, the output right after
    // re-designing with the same coefficients continues exactly as without it.
    BiquadLowShelf<1> a, b;
    a.setup(0.02, 6.0, 1.0);
    b.setup(0.02, 6.0, 1.0);
    double x[64], y[64];
    for (int i = 0; i < 64; ++i)
        x[i] = y[i] = 0.5;
    a.process(32, x, 0);
    b.process(32, y, 0);
    b.setup(0.02, 6.0, 1.0);
    a.process(32, x + 32, 0);
    b.process(32, y + 32, 0);
    for (int i = 0; i < 64; ++i)
        EXPECT_EQ(x[i], y[i]) << i;
}

TEST(BiquadShelf, ProcessesAtTheDesignedDcGain)
{
    BiquadLowShelf<1> shelf;
    shelf.setup(0.01, 10.0, 1.0);
    double buffer[20000];
    for (double& s : buffer)
        s = 1.0;
    shelf.process(20000, buffer, 0);
    EXPECT_NEAR(buffer[19999], std::pow(10.0, 10.0 / 20), 1e-9);
}

} // namespace
