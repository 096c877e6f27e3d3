/*
 * Checks the dac: its defaults with noise on, a fixed noise sequence that each converter starts
 * from, clamping before the noise is added, and quantising with noise off. It also checks that bit
 * reduction off or depth 0 leaves the block unchanged, that it never resamples, and that empty or
 * negative blocks use no noise.
 */
#include "dsp/converter/Dac.h"

#include <gtest/gtest.h>

#include <vector>

namespace brelvo {
namespace {

TEST(Dac, ConstructionDefaults)
{
    dac d;
    EXPECT_EQ(d.getBitDepth(), 24);
    EXPECT_EQ(d.getNoiseLevel(), 1.0);
    EXPECT_TRUE(d.getNoiseOn());
    EXPECT_TRUE(d.getBitReductionOn());
}

// a and b run one after the other yet give equal output, so each starts its own sequence from the
// same state. The expected values are unit-level samples scaled by the level.
TEST(Dac, SilenceBecomesTheSharedNoiseSequence)
{
    const double level = 0.25;
    dac a, b;
    for (dac* d : {&a, &b})
        d->setNoiseLevel(level);
    std::vector<double> xa(300, 0.0), xb(300, 0.0);
    a.process(xa.data(), 300);
    b.process(xb.data(), 300);
    EXPECT_EQ(xa[0], -0.12653594790026546 * level);
    EXPECT_EQ(xa[1], 0.9401307185180485 * level);
    EXPECT_EQ(xa, xb) << "every converter adds the same noise";
}

// 1.5 and -1.5 are first clamped to ±1, which lie on the 16-bit grid, and then each gets that
// position's noise sample at level 0.5.
TEST(Dac, NoiseIsAddedAfterTheClamp)
{
    dac d;
    d.setBitDepth(16);
    d.setNoiseLevel(0.5);
    double x[2] = {1.5, -1.5};
    d.process(x, 2);
    EXPECT_EQ(x[0], 1.0 - 0.12653594790026546 * 0.5);
    EXPECT_EQ(x[1], -1.0 + 0.9401307185180485 * 0.5);
}

// At 4 bits the step is 1/8: 0.3 × 8 = 2.4 floors to 2, giving 0.25; -0.3 × 8 = -2.4 floors to -3,
// giving -0.375; 0.125 lies on the grid.
TEST(Dac, QuantisesWithoutNoiseWhenNoiseIsOff)
{
    dac d;
    d.setBitDepth(4);
    d.setNoiseOn(false);
    double x[3] = {0.3, -0.3, 0.125};
    d.process(x, 3);
    EXPECT_EQ(x[0], 0.25);
    EXPECT_EQ(x[1], -0.375);
    EXPECT_EQ(x[2], 0.125);
}

// With bit reduction off, noise is not added either, and switching on anti-alias and resample does
// not make the dac filter or resample.
TEST(Dac, BitReductionOffLeavesTheBlockUnchangedEvenWithNoiseOn)
{
    dac d;
    d.setBitReductionOn(false);
    d.setBitDepth(4);
    d.setAntiAliasOn(true);
    d.setResampleOn(true);
    std::vector<double> x{0.3, -0.7, 0.123456789, 1.5};
    const std::vector<double> in = x;
    d.process(x.data(), 4);
    EXPECT_EQ(x, in);
}

TEST(Dac, NeverResamples)
{
    dac d;
    d.setBitDepth(24);
    d.setNoiseOn(false);
    d.setRates(88200, 44100); // step 2: an adc would zero every other sample
    std::vector<double> x(16, 0.5);
    d.process(x.data(), 16);
    EXPECT_EQ(x, std::vector<double>(16, 0.5));
}

// Sizes 0 and -7 leave both x and the generator untouched, so the next one-sample call gets the
// sequence's first value at the default level of 1.0.
TEST(Dac, EmptyBlockConsumesNoNoise)
{
    dac d;
    double x = 0.0;
    d.process(&x, 0);
    d.process(&x, -7);
    EXPECT_EQ(x, 0.0);
    d.process(&x, 1);
    EXPECT_EQ(x, -0.12653594790026546);
}

// Mend: a bit depth of 0 (outside the tables) would divide by zero; it means no bit reduction.
TEST(Dac, BitDepthZeroMeansNoBitReduction)
{
    // Noise is on by default, yet the output equals the input, so depth 0 skips the noise as well.
    dac d;
    d.setBitDepth(0);
    std::vector<double> x{0.3, -0.7, 0.123456789};
    const std::vector<double> in = x;
    d.process(x.data(), 3);
    EXPECT_EQ(x, in);
}

} // namespace
} // namespace brelvo
