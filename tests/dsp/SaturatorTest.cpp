/*
 * Pins the saturator's free functions to exact values. Saturate is an odd, tanh-like curve that is
 * exactly ±1 just past 1 and below -1. SaturatorShape is the same curve without that step.
 * ClipToUnit bounds its input to [-1, 1].
 */
#include "dsp/Saturator.h"

#include <gtest/gtest.h>

#include <cmath>

namespace brelvo {
namespace {

TEST(Saturator, CurveValues)
{
    struct {
        double in, out;
        const char* why;
    } cases[] = {
        {0.5, 0.4621414634268957, "close to tanh(0.5)"},
        {1.0, 0.7616947319108089, "close to tanh(1)"},
        {1.0000001, 1.0, "steps to exactly 1 just past 1"},
        {-2.0, -1.0, "exactly -1 below -1"},
        {0.0, 0.0, "odd curve through 0"},
        {-0.5, -0.4621414634268957, "odd symmetry"},
        {0.01258925411794219, 0.012273777946306864, "0.1 lowered by 18 dB"},
    };
    // EXPECT_EQ rather than NEAR, so any change in the order of the curve's arithmetic shows up as
    // a failed case.
    for (const auto& c : cases)
        EXPECT_EQ(Saturate(c.in), c.out) << c.why;
}

TEST(Saturator, SlopeAtZeroIsSlightlyBelowOne)
{
    const double tiny = 1e-12;
    // Dividing the output for an input this small by the input reads the curve's slope at the
    // origin.
    EXPECT_NEAR(Saturate(tiny) / tiny, 0.773062670268356 / 0.795956503022967, 1e-12);
    EXPECT_NEAR(0.773062670268356 / 0.795956503022967, 0.9712373318546146, 1e-16);
}

TEST(Saturator, ShapeHasNoGuard)
{
    EXPECT_EQ(SaturatorShape(0.5), Saturate(0.5));
    // Past 1 it keeps following tanh instead of stepping to +-1.
    EXPECT_NEAR(SaturatorShape(2.0), std::tanh(2.0), 0.01);
    EXPECT_NEAR(SaturatorShape(-3.0), std::tanh(-3.0), 0.01);
    // Even at 50, the unguarded shape stays below 1, so it never reaches the value Saturate steps
    // to.
    EXPECT_LT(SaturatorShape(50.0), 1.0);
}

TEST(Saturator, ClipToUnit)
{
    // ClipToUnit passes values inside the range unchanged, and 1.0 itself stays 1.0.
    EXPECT_EQ(ClipToUnit(1.5), 1.0);
    EXPECT_EQ(ClipToUnit(-3.0), -1.0);
    EXPECT_EQ(ClipToUnit(0.25), 0.25);
    EXPECT_EQ(ClipToUnit(-0.75), -0.75);
    EXPECT_EQ(ClipToUnit(1.0), 1.0);
}

} // namespace
} // namespace brelvo
