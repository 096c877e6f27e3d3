/*
 * Tests that a Cascade of biquad stages, built from a Layout of poles and zeros, gets the right
 * number and shape of stages, hits its normal gain, and answers a response equal to the product of
 * its stages. Each test fills a Layout with conjugate pairs and at most one single real pole,
 * hands it to setLayout, then reads back stages, responses or the pole-zero list. Neither object
 * owns its storage, so Fixture attaches fixed arrays to both before anything else is called.
 */
#include "filters/Cascade.h"
#include "filters/Layout.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>

namespace {

using namespace Dsp;

// Converts angular frequency in radians per sample to the cycles-per-sample value getResponse
// takes: w / (2 * pi).
constexpr double pi = 3.141592653589793;

// A cascade and a layout with room for eight poles.
struct Fixture {
    // Four stages and four entries of two poles each give the eight poles. Members are destroyed
    // in reverse order, so the cascade and layout go before the arrays they point into.
    std::array<Biquad, 4> stages{};
    std::array<PoleZeroEntry, 4> pairs{};
    Cascade cascade;
    Layout layout;

    Fixture()
    {
        // The stage storage is counted in stages, the layout storage in poles: 8 poles fill the 4
        // entries.
        cascade.attachStageStorage(4, stages.data());
        layout.attachStorage(8, pairs.data());
    }
};

// With zero stages the cascade behaves as the identity: response 1 at every frequency, an empty
// pole-zero list, and applyScale has nothing to change.
TEST(Cascade, WithoutStagesAnswersOneAndListsNothing)
{
    Cascade cascade;
    EXPECT_EQ(cascade.getNumStages(), 0);
    EXPECT_EQ(cascade.getResponse(0.0), complex_t(1, 0));
    EXPECT_EQ(cascade.getResponse(0.37), complex_t(1, 0));
    EXPECT_TRUE(cascade.getPoleZeros().empty());
    cascade.applyScale(2.0); // nothing to scale, nothing to break
    EXPECT_EQ(cascade.getResponse(0.1), complex_t(1, 0));
}

TEST(Layout, AppendsPairsAndALastRealPole)
{
    Fixture f;
    // A conjugate pair counts as two poles and the single real pole as one, so the total is 3. The
    // entry keeps the given pole first and its conjugate second, so (0.3, 0.4) is partnered by
    // (0.3, -0.4).
    f.layout.addPoleZeroConjugatePairs({0.3, 0.4}, {-1, 0});
    f.layout.add(complex_t(0.5), complex_t(-1));
    EXPECT_EQ(f.layout.getNumPoles(), 3);
    const PoleZeroEntry& pair = f.layout.getPair(0);
    EXPECT_EQ(pair.poles.second, complex_t(0.3, -0.4)) << "the partner is the conjugate";
    EXPECT_FALSE(pair.isSinglePole());
    const PoleZeroEntry& last = f.layout.getPair(1);
    EXPECT_TRUE(last.isSinglePole());
    EXPECT_EQ(last.poles.first, complex_t(0.5, 0));

    f.layout.clear();
    EXPECT_EQ(f.layout.getNumPoles(), 0);
    // Two real poles given as a ComplexPair fill one entry, count as two poles and are not a
    // single pole.
    f.layout.add(ComplexPair(0.2, -0.3), ComplexPair(1.0, -1.0));
    EXPECT_EQ(f.layout.getNumPoles(), 2);
    EXPECT_EQ(f.layout.getPair(0).poles.second, complex_t(-0.3, 0));
}

TEST(Cascade, SetLayoutBuildsOneStagePerPairAndFirstOrderOnlyLast)
{
    struct Case {
        int conjugatePairs;
        bool realPole;
        int stages;
        bool lastFirstOrder;
    };
    // Each case is pairs, real pole, expected stages, last stage first-order. The stage count is
    // pairs plus one for the real pole, e.g. 3 pairs and a real pole make 7 poles and 4 stages.
    const Case cases[] = {{1, true, 2, true}, {2, false, 2, false}, {0, true, 1, true}, {3, true, 4, true}};
    for (const auto& c : cases) {
        Fixture f;
        for (int i = 0; i < c.conjugatePairs; ++i)
            f.layout.addPoleZeroConjugatePairs(std::polar(0.8, 0.3 + 0.4 * i), std::polar(1.0, 2.0));
        if (c.realPole)
            f.layout.add(complex_t(0.6), complex_t(-1));
        f.cascade.setLayout(f.layout);

        SCOPED_TRACE(f.layout.getNumPoles());
        ASSERT_EQ(f.cascade.getNumStages(), c.stages);
        const Biquad& last = f.cascade[c.stages - 1];
        // A first-order stage is recognised by both a2 and b2 being zero.
        EXPECT_EQ(last.getA2() == 0 && last.getB2() == 0, c.lastFirstOrder);
        for (int i = 0; i + 1 < c.stages; ++i)
            EXPECT_NE(f.cascade[i].getA2(), 0.0) << "only the last stage may be first-order";
        EXPECT_EQ(static_cast<int>(f.cascade.getPoleZeros().size()), c.stages);
    }
}

TEST(Cascade, SetLayoutScalesToTheNormalGainAtTheNormalFrequency)
{
    struct Case {
        double w;
        double gain;
    };
    // Cases cover DC, Nyquist (pi) and two frequencies between, with gains from 2 down to 1e-3.
    // The tolerance scales with the gain so the smallest one is still checked relatively.
    for (const Case c : {Case{0, 1}, Case{pi, 2}, Case{1.0, 0.5}, Case{2.5, 1e-3}}) {
        Fixture f;
        f.layout.addPoleZeroConjugatePairs(std::polar(0.9, 0.7), std::polar(1.0, 2.2));
        f.layout.add(complex_t(-0.4), complex_t(0.9));
        f.layout.setNormalization(c.w, c.gain);
        f.cascade.setLayout(f.layout);
        // pi / (2 * pi) = 0.5, the top of the frequency range.
        EXPECT_NEAR(std::abs(f.cascade.getResponse(c.w / (2 * pi))), c.gain, 1e-12 * c.gain) << "w = " << c.w;
    }
}

TEST(Cascade, ResponseIsTheProductOfItsStages)
{
    Fixture f;
    f.layout.addPoleZeroConjugatePairs(std::polar(0.7, 0.5), std::polar(1.0, 1.5));
    f.layout.addPoleZeroConjugatePairs(std::polar(0.95, 0.2), -1.0);
    f.cascade.setLayout(f.layout);
    for (double freq : {0.0, 0.01, 0.2, 0.49}) {
        // Since the cascade response must equal the bare product of its stages, any scale from
        // normalization has to live in the stage coefficients.
        const complex_t product = f.cascade[0].getResponse(freq) * f.cascade[1].getResponse(freq);
        EXPECT_NEAR(std::abs(f.cascade.getResponse(freq) - product), 0.0, 1e-12) << freq;
    }
}

TEST(Cascade, PoleZerosComeBackFromTheStages)
{
    Fixture f;
    const complex_t pole = std::polar(0.8, 0.6);
    f.layout.addPoleZeroConjugatePairs(pole, -1.0);
    f.layout.add(complex_t(0.25), complex_t(1.0));
    f.cascade.setLayout(f.layout);
    // The entries are recovered from stage coefficients. For a pair the conjugate comes back first
    // and the given pole second, the reverse of the order the Layout keeps.
    const auto entries = f.cascade.getPoleZeros();
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_NEAR(std::abs(entries[0].poles.first - std::conj(pole)), 0.0, 1e-12);
    EXPECT_NEAR(std::abs(entries[0].poles.second - pole), 0.0, 1e-12);
    // A first-order stage reports its pole and zero in the first slot of its entry.
    EXPECT_NEAR(entries[1].poles.first.real(), 0.25, 1e-15);
    EXPECT_NEAR(entries[1].zeros.first.real(), 1.0, 1e-15);
}

} // namespace
