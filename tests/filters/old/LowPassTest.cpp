/*
 * Checks the low-pass bilinear transform. LowPass::transform maps each analog root of a prototype
 * layout into the digital layout, sends infinite zeros to z = -1, and copies the normal frequency
 * and gain. The prewarp uses tan(pi fc / fs), so only the ratio of cut-off to sample rate changes
 * the result.
 */
#include "filters/old/LowPass.h"

#include <gtest/gtest.h>

#include <cmath>

#include "filters/old/Layout.h"

namespace {

using DspOld::Complex;

// Holds up to four poles and four zeros.
struct Space : DspOld::LayoutSpace<4> {};

TEST(LowPass, QuarterSampleRateCutoff)
{
    // k = tan(pi/4) = 0.9999999999999999; s = -1 maps to (1 - k) / (1 + k), infinity to -1.
    Space analog, digital;
    analog.poles()[0] = {-1.0, 0.0};
    analog.poles()[1] = {0.0, 1.0};
    analog.poles().setCount(2);
    analog.zeros()[0] = DspOld::infinity();
    analog.zeros().setCount(1);
    analog.setNormal(0.0, 1.0);

    DspOld::FilterSpec spec;
    spec.sampleRate = 1.0;
    spec.cutoffFrequency = 0.25;
    DspOld::LowPass().transform(spec, digital, analog);

    // This is tan(pi/4) as computed in double precision, slightly below 1, so (1 - k) / (1 + k) is
    // tiny but not zero.
    const double k = 0.9999999999999999;
    ASSERT_EQ(digital.poles().count(), 2);
    EXPECT_EQ(digital.poles()[0].re, (1 - k) / (1 + k));
    EXPECT_EQ(digital.poles()[0].im, 0.0);
    // s = j maps to (1 + jk) / (1 - jk): on the unit circle at 90 degrees.
    EXPECT_NEAR(digital.poles()[1].re, 0.0, 1e-15);
    EXPECT_NEAR(digital.poles()[1].im, 1.0, 1e-15);
    ASSERT_EQ(digital.zeros().count(), 1);
    EXPECT_EQ(digital.zeros()[0].re, -1.0);
    EXPECT_EQ(digital.zeros()[0].im, 0.0);
    EXPECT_EQ(digital.normalW(), 0.0);
    EXPECT_EQ(digital.normalGain(), 1.0);
}

TEST(LowPass, OnlyTheRatioOfCutoffAndSampleRateMatters)
{
    Space analog, a, b;
    analog.poles()[0] = {-0.3, 0.8};
    analog.poles().setCount(1);
    analog.zeros().setCount(0);
    analog.setNormal(0.0, 2.0);
    DspOld::FilterSpec normalised, hertz;
    normalised.sampleRate = 1.0;
    normalised.cutoffFrequency = 0.125;
    hertz.sampleRate = 48000.0;
    // 6000 / 48000 = 0.125, the same ratio as the normalised spec, so the poles must match bit for
    // bit.
    hertz.cutoffFrequency = 6000.0;
    DspOld::LowPass().transform(normalised, a, analog);
    DspOld::LowPass().transform(hertz, b, analog);
    EXPECT_EQ(a.poles()[0].re, b.poles()[0].re);
    EXPECT_EQ(a.poles()[0].im, b.poles()[0].im);
    EXPECT_EQ(b.normalGain(), 2.0) << "the normal gain is copied";
}

} // namespace
