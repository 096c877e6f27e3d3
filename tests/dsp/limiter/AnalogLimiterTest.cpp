/*
 * Checks AnalogLimiter's soft-knee gain law, its detector time constants and a fully processed
 * block, using the two helpers to convert between decibels and linear amplitude. Gain expectations
 * are written as a reduction in dB for an envelope level in dB, so each case can be checked by
 * hand against the ratio line. Beyond the knee, that line reduces by 0.99 dB per dB above the
 * threshold.
 */
#include "dsp/limiter/AnalogLimiter.h"

#include <gtest/gtest.h>

#include <cmath>

namespace brelvo {

namespace {

double Factor(double dB)
{
    return std::pow(10.0, dB / 20.0);
}
double Db(double v)
{
    return 20.0 * std::log10(v);
}

} // namespace

TEST(AnalogLimiterTest, SoftKneeReductionAtCeilingMinusOneDb)
{
    AnalogLimiter lim;
    lim.SetCeiling(-1.0);
    struct Case {
        double envelopeDb;
        double reductionDb;
    };
    // Ceiling -1 puts the threshold at -1 and the knee at -1.5 to -0.5; at the threshold the
    // reduction is -0.99 × 0.5² / 2 = -0.12375, and at the upper bound it already meets the line,
    // -0.99 × 0.5.
    for (const Case c : {Case{-1.5, 0.0}, Case{-1.0, -0.12375}, Case{0.0, -0.99}, Case{6.0, -6.93}, Case{-20.0, 0.0},
                         Case{-0.5, -0.495}}) {
        EXPECT_NEAR(Db(lim.ComputeGain(Factor(c.envelopeDb))), c.reductionDb, 1e-9)
            << "envelope " << c.envelopeDb << " dB";
    }
    EXPECT_EQ(lim.ComputeGain(0.0), 1.0) << "silence is not reduced";
}

TEST(AnalogLimiterTest, KneeMeetsTheRatioLineAtBothBounds)
{
    AnalogLimiter lim;
    lim.SetCeiling(-3.0);
    for (double bound : {-3.5, -2.5}) {
        // Envelopes 1e-7 dB either side of each knee bound must give nearly the same reduction, so
        // the knee joins the flat part and the ratio line without a step.
        const double inside = Db(lim.ComputeGain(Factor(bound + (bound < -3.0 ? 1e-7 : -1e-7))));
        const double outside = Db(lim.ComputeGain(Factor(bound + (bound < -3.0 ? -1e-7 : 1e-7))));
        EXPECT_NEAR(inside, outside, 1e-6) << "bound " << bound;
    }
    EXPECT_EQ(lim.GetThreshold(), -3.0);
    EXPECT_EQ(lim.GetKneeWidth(), 1.0);
    EXPECT_EQ(lim.GetKneeLower(), -3.5);
    EXPECT_EQ(lim.GetKneeUpper(), -2.5);
    EXPECT_NEAR(lim.GetCeiling(), Factor(-3.0), 1e-12);

    lim.SetSampleRate(48000);
    EXPECT_EQ(lim.GetKneeLower(), -3.5) << "the knee reset keeps the threshold";
}

TEST(AnalogLimiterTest, StartsAsAZeroDbLimiter)
{
    AnalogLimiter lim;
    EXPECT_EQ(lim.GetThreshold(), 0.0);
    // -0.6 dB lies below the knee's lower bound of -0.5, so nothing is reduced; +10 dB is cut by
    // 10 × 0.99.
    EXPECT_EQ(Db(lim.ComputeGain(Factor(-0.6))), 0.0);
    EXPECT_NEAR(Db(lim.ComputeGain(Factor(10.0))), -9.9, 1e-9);
}

TEST(AnalogLimiterTest, AttackIsTenMsAndReleaseAnExponentialTimeConstant)
{
    // Plain time constants: after one time constant the level has covered 1 - 1/e of the step.
    AnalogLimiter lim;
    lim.StoreReleaseTime(200.0);
    lim.SetSampleRate(48000);
    double e = 0.0;
    for (int i = 0; i < 480; ++i) {
        e = lim.Detect(1.0);
    }
    EXPECT_NEAR(e, 1.0 - std::exp(-1.0), 1e-9) << "480 frames = 10 ms";

    lim.SetReleaseTime(10.0); // 480 frames
    const double start = e;
    for (int i = 0; i < 480; ++i) {
        e = lim.Detect(0.0);
    }
    EXPECT_NEAR(e, start * std::exp(-1.0), 1e-9);
    EXPECT_EQ(lim.GetAnalogFollower().sampleRate, 48000);
}

TEST(AnalogLimiterTest, ProcessedBlockIsReducedByTheRatio)
{
    AnalogLimiter lim;
    lim.SetChannels(1);
    lim.SetSampleRate(44100);
    lim.SetCeiling(-6.0);
    std::vector<double> x(8192, 1.0); // DC at 0 dB, 6 dB over the threshold
    double* ch[] = {x.data()};
    lim.ProcessBlock(ch, static_cast<int>(x.size()));
    // Once the envelope has settled on the DC level the output sits 6 * 0.99 dB below it; the meter's
    // interpolation filter reads DC up to about 0.01 dB high.
    EXPECT_NEAR(Db(x.back()), -5.94, 0.02);
    EXPECT_NEAR(lim.GetGainReductionDb(), -5.94, 0.02);
}

} // namespace brelvo
