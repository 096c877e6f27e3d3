/*
 * Checks the gain law and envelope release shared by SimpleLimiter and the multi-stage release
 * limiters, and that every hard limiter, TransparentLimiter included, keeps a noisy block under
 * its ceiling. Detect is called frame by frame, with rates and release times chosen so that T is a
 * whole number of frames (1000 Hz and 100 ms give 100). That lets the expected envelope be written
 * as 0.001^(k / frames).
 */
#include "dsp/limiter/SimpleLimiter.h"
#include "dsp/limiter/ThreeStageReleaseLimiter.h"
#include "dsp/limiter/TransparentLimiter.h"
#include "dsp/limiter/TwoStageReleaseLimiter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <random>
#include <vector>

namespace brelvo {

// The hard limiters share SimpleLimiter's gain law; they differ in how the envelope releases.

TEST(SimpleLimiterTest, PeakAboveCeilingIsReachedAtOnceAndReleasesSixtyDbInT)
{
    // 1000 Hz and T = 100 ms: the envelope falls 60 dB in 100 frames, 6 dB in 10.
    SimpleLimiter lim;
    lim.StoreReleaseTime(100.0);
    lim.SetSampleRate(1000);
    lim.SetCeiling(0.0);

    EXPECT_EQ(lim.Detect(2.0), 2.0) << "rise coefficient 0";
    // A 0 dB ceiling is 1.0, so a 2.0 envelope needs a gain of 1 / 2.
    EXPECT_EQ(lim.ComputeGain(2.0), 0.5);

    std::vector<double> gains;
    double e = 0.0;
    // Each silent frame multiplies the envelope by 0.001^(1/100), so after k frames it holds 2 ×
    // 0.001^(k/100).
    for (int i = 1; i <= 100; ++i) {
        e = lim.Detect(0.0);
        gains.push_back(lim.ComputeGain(e));
    }
    EXPECT_NEAR(e, 2.0 * 0.001, 1e-14) << "60 dB down after T";
    EXPECT_LT(gains[9], 1.0) << "10 frames: 2 * 0.001^0.10 is still above the ceiling";
    EXPECT_EQ(gains[10], 1.0) << "11 frames: 2 * 0.001^0.11 is below it";
    EXPECT_EQ(lim.Detect(-3.0), 3.0) << "the follower takes the magnitude";
}

TEST(SimpleLimiterTest, GainLawAgainstTheCeiling)
{
    SimpleLimiter lim;
    lim.SetCeiling(-6.0);
    const double ceiling = lim.GetCeiling();
    EXPECT_EQ(lim.ComputeGain(0.0), 1.0);
    EXPECT_EQ(lim.ComputeGain(ceiling), 1.0) << "exactly at the ceiling nothing is reduced";
    // Above the ceiling the gain is ceiling / envelope: an envelope of 1.0 gives the ceiling
    // itself (about 0.501), and 4.0 gives a quarter of it.
    EXPECT_EQ(lim.ComputeGain(1.0), ceiling);
    EXPECT_DOUBLE_EQ(lim.ComputeGain(4.0) * 4.0, ceiling);
}

TEST(SimpleLimiterTest, ReleaseStagesAverageTheirFollowers)
{
    // After a unit peak and k silent frames each follower holds 0.001^(k / its release length).
    struct Case {
        const char* name;
        std::function<std::unique_ptr<Limiter>()> make;
        std::vector<double> fractions; // of T
    };
    const std::vector<Case> cases{
        {"simple", [] { return std::make_unique<SimpleLimiter>(); }, {1.0}},
        {"two-stage", [] { return std::make_unique<TwoStageReleaseLimiter>(); }, {1.0, 0.5}},
        {"three-stage", [] { return std::make_unique<ThreeStageReleaseLimiter>(); }, {1.0, 0.6, 0.3}},
    };
    for (const Case& c : cases) {
        auto lim = c.make();
        lim->StoreReleaseTime(100.0);
        lim->SetSampleRate(1000); // T = 100 frames
        ASSERT_EQ(lim->Detect(1.0), 1.0) << c.name;
        for (int k = 1; k <= 60; ++k) {
            const double e = lim->Detect(0.0);
            double expected = 0.0;
            // For the two-stage limiter at k = 50: (0.001^0.5 + 0.001^1) / 2 ≈ (0.0316 + 0.001) /
            // 2 ≈ 0.0163.
            for (double f : c.fractions) {
                expected += std::pow(0.001, k / (100.0 * f));
            }
            expected /= static_cast<double>(c.fractions.size());
            ASSERT_NEAR(e, expected, 1e-13) << c.name << " after " << k << " frames";
        }
        // SetReleaseTime recomputes every stage for the new time: with T = 0 all jump to the input.
        lim->SetReleaseTime(0.0);
        EXPECT_EQ(lim->Detect(0.25), 0.25) << c.name;
        EXPECT_EQ(lim->GetReleaseTime(), 0.0) << c.name;
    }
}

TEST(SimpleLimiterTest, HardLimitersKeepEverySampleAtOrBelowTheCeiling)
{
    // The envelope is never below the frame's true peak, which is never below its sample peak.
    const std::vector<std::function<std::unique_ptr<Limiter>()>> makers{
        [] { return std::make_unique<SimpleLimiter>(); },
        [] { return std::make_unique<TwoStageReleaseLimiter>(); },
        [] { return std::make_unique<ThreeStageReleaseLimiter>(); },
        [] { return std::make_unique<TransparentLimiter>(); },
    };
    for (std::size_t m = 0; m < makers.size(); ++m) {
        auto lim = makers[m]();
        lim->SetChannels(2);
        lim->SetSampleRate(44100);
        lim->SetCeiling(-1.0);
        lim->SetReleaseTime(50.0);
        // 12 dB of input gain lifts the loud stretches to almost 4.0, about 12 dB, so the -1 dB
        // ceiling forces well over 6 dB of reduction.
        lim->SetInputGain(12.0);
        const double ceiling = std::exp(-1.0 * 0.1151292546497);

        std::mt19937 gen(static_cast<unsigned>(m) + 10);
        std::uniform_real_distribution<double> dist(-1.0, 1.0);
        std::vector<double> left(4096), right(4096);
        for (std::size_t i = 0; i < left.size(); ++i) {
            // 512-frame stretches alternate between full and 1/20 amplitude, so the envelope must
            // release in the quiet stretches and catch the next loud one.
            const double burst = (i / 512) % 2 == 0 ? 1.0 : 0.05; // loud and quiet stretches
            left[i] = burst * dist(gen);
            right[i] = burst * dist(gen);
        }
        double* ch[] = {left.data(), right.data()};
        lim->ProcessBlock(ch, static_cast<int>(left.size()));
        for (std::size_t i = 0; i < left.size(); ++i) {
            ASSERT_LE(std::fabs(left[i]), ceiling * (1.0 + 1e-12)) << "limiter " << m << " frame " << i;
            ASSERT_LE(std::fabs(right[i]), ceiling * (1.0 + 1e-12)) << "limiter " << m << " frame " << i;
        }
        EXPECT_LT(lim->GetGainReductionDb(), -6.0) << "limiter " << m;
    }
}

} // namespace brelvo
