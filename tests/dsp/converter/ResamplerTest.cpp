/*
 * Checks Resampler by feeding it ramps, constant blocks and hand-picked values, then comparing the
 * rewritten block and the carried phase with values worked out by hand. Each test builds its own
 * Resampler through Configure, so no phase leaks between cases, and blocks are processed in place.
 * The expectations show the block walked in steps of the set size from the carried phase. Samples
 * next to each landing are rewritten by the mode, and only the fractional part of the position
 * past the block is kept as the phase.
 */
#include "dsp/converter/Resampler.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <vector>

namespace brelvo {
namespace {

std::vector<double> Ramp(int n, double start = 0.0)
{
    std::vector<double> x(n);
    for (int i = 0; i < n; ++i)
        x[i] = start + i;
    return x;
}

void Configure(Resampler& r, double step, int mode)
{
    r.setStep(step);
    r.setMode(mode);
}

TEST(Resampler, StepOfOneOrLessChangesNothingInAnyMode)
{
    // Steps of 1 or below never skip a sample, so every mode, including the unknown mode 7, must
    // leave all three consecutive ramp blocks bit-identical.
    for (double step : {1.0, 0.5, 0.3}) {
        for (int mode : {0, 1, 2, 3, 7}) {
            Resampler r;
            Configure(r, step, mode);
            for (int block = 0; block < 3; ++block) {
                const std::vector<double> in = Ramp(17, block * 17.0);
                std::vector<double> x = in;
                r.process(x.data(), 17);
                EXPECT_EQ(x, in) << "step " << step << " mode " << mode << " block " << block;
            }
        }
    }
}

TEST(Resampler, StepTwoSampleAndHold)
{
    Resampler r;
    Configure(r, 2.0, Resampler::SampleAndHold);
    std::vector<double> x = Ramp(8);
    r.process(x.data(), 8);
    // Landings at 0, 2, 4 and 6: each sample just before a landing copies it, and x[7] has no
    // landing after it inside the block, so it keeps its value.
    const std::vector<double> expected{0, 2, 2, 4, 4, 6, 6, 7};
    EXPECT_EQ(x, expected) << "x[1]=x[2], x[3]=x[4], x[5]=x[6]; x[7] and even samples unchanged";
    EXPECT_EQ(r.getPhase(), 0.0);
}

TEST(Resampler, StepTwoAndAHalfNoneAndLinear)
{
    Resampler none;
    Configure(none, 2.5, Resampler::None);
    std::vector<double> x = Ramp(8);
    x[1] = 11; // non-zero everywhere so zeroing is visible
    none.process(x.data(), 8);
    // Positions 0, 2.5, 5.0 and 7.5 land on 0, 2, 5 and 7; the samples just before the last three
    // landings (indices 1, 4, 6) become 0, while x[3] is next to no landing and survives.
    EXPECT_EQ(x, (std::vector<double>{0, 0, 2, 3, 0, 5, 0, 7})) << "landings 0, 2, 5, 7";
    EXPECT_EQ(none.getPhase(), 0.0) << "position 10.0 lies past the end";

    Resampler linear;
    Configure(linear, 2.5, Resampler::Linear);
    std::vector<double> ramp = Ramp(8);
    ramp[4] = 40.0; // must be replaced by x[3] (f = 0)
    // On this ramp the expected values equal interpolation between the samples on either side of
    // the rewritten one: fraction 0.5 between 0 and 2 gives 1, fraction 0 gives x[3] = 3, and
    // fraction 0.5 between 5 and 7 gives 6.
    linear.process(ramp.data(), 8);
    EXPECT_EQ(ramp[1], 1.0) << "f = 0.5";
    EXPECT_EQ(ramp[4], 3.0) << "f = 0.0";
    EXPECT_EQ(ramp[6], 6.0) << "f = 0.5";
}

TEST(Resampler, CubicFollowsTheNaturalSpline)
{
    // Step 3: landings 0, 3, 6, 9; the first rewrite reads x[0] as its outer knot.
    Resampler ramp;
    // A straight line and a constant are reproduced exactly by the spline, so any change in these
    // two blocks means the wrong knots were read.
    Configure(ramp, 3.0, Resampler::Cubic);
    std::vector<double> x = Ramp(12);
    ramp.process(x.data(), 12);
    EXPECT_EQ(x, Ramp(12)) << "a ramp is its own spline";

    Resampler constant;
    Configure(constant, 3.0, Resampler::Cubic);
    std::vector<double> c(12, -0.625);
    constant.process(c.data(), 12);
    EXPECT_EQ(c, std::vector<double>(12, -0.625));

    Resampler bump;
    Configure(bump, 3.0, Resampler::Cubic);
    std::vector<double> b{0.0, 1.0, 5.0, 0.0, 9.0, 9.0};
    bump.process(b.data(), 6);
    EXPECT_EQ(b[2], 0.875) << "knots 0, 1, _, 0";
}

TEST(Resampler, BlockBoundariesRestartTheWalk)
{
    Resampler whole;
    Configure(whole, 2.5, Resampler::None);
    std::vector<double> one(10, 1.0);
    whole.process(one.data(), 10);
    EXPECT_EQ(one, (std::vector<double>{1, 0, 1, 1, 0, 1, 0, 1, 1, 1}));

    Resampler split;
    Configure(split, 2.5, Resampler::None);
    std::vector<double> first(5, 1.0), second(5, 1.0);
    // The first half sees landings 0 and 2 and ends at position 5.0 with no fraction. It keeps
    // index 4, which the whole block zeroes, because landing 5 now falls at the second half's
    // index 0.
    split.process(first.data(), 5);
    split.process(second.data(), 5);
    EXPECT_EQ(first, (std::vector<double>{1, 0, 1, 1, 1}));
    EXPECT_EQ(second, (std::vector<double>{1, 0, 1, 1, 1})) << "landing at the second block's index 0 rewrites nothing";
}

TEST(Resampler, FractionalPhaseCarriesOver)
{
    Resampler r;
    Configure(r, 2.75, Resampler::None);
    std::vector<double> x(4, 1.0);
    r.process(x.data(), 4); // landings 0, 2 (2.75); next position 5.5
    EXPECT_EQ(r.getPhase(), 0.5);
    std::vector<double> y(4, 1.0);
    r.process(y.data(), 4); // starts at 0.5: landings 0, 3 (3.25)
    // Positions 0.5 and 3.25 land on 0 and 3, so only index 2 is zeroed; the next position 6.0
    // leaves no fraction.
    EXPECT_EQ(y, (std::vector<double>{1, 1, 0, 1}));
    EXPECT_EQ(r.getPhase(), 0.0);
}

TEST(Resampler, UnknownModeZeroes)
{
    Resampler r;
    // Mode 7 matches no named mode; landings 0, 2 and 4 zero indices 1 and 3, and index 5 keeps
    // its value since 6 is past the end.
    Configure(r, 2.0, 7);
    std::vector<double> x(6, 1.0);
    r.process(x.data(), 6);
    EXPECT_EQ(x, (std::vector<double>{1, 0, 1, 0, 1, 1})) << "writes 0.0 like mode 0";
}

// Mend: the cubic's first rewrite of a block (at index 2) needs a knot before index 0.
// It takes the previous block's last sample and never reads outside the block.
TEST(Resampler, CubicUsesThePreviousBlocksLastSampleBeforeIndexZero)
{
    // The ramp v(i) = i + 1 continues the zero the resampler holds before its first block.
    Resampler r;
    Configure(r, 2.5, Resampler::Cubic);
    for (int block = 0; block < 4; ++block) {
        // Step 2.5 over blocks of 5 ends each walk at 5.0, so every block restarts at 0. The ramps
        // start at 1, 6, 11 and 16, so the sample held from the last block always continues the
        // line.
        const std::vector<double> in = Ramp(5, 1.0 + 5 * block);
        auto x = std::make_unique<double[]>(5); // exact size, so a read of x[-1] trips ASan
        std::copy(in.begin(), in.end(), x.get());
        r.process(x.get(), 5);
        for (int i = 0; i < 5; ++i)
            EXPECT_EQ(x[i], in[i]) << "block " << block << " sample " << i;
    }
}

// Mend: a step that is 0, negative or not finite would walk forever or nowhere;
// the block is left as it is.
TEST(Resampler, StepThatCannotWalkLeavesTheBlockUnchanged)
{
    const double bad[] = {0.0,
                          -0.0,
                          -2.5,
                          std::numeric_limits<double>::infinity(),
                          -std::numeric_limits<double>::infinity(),
                          std::numeric_limits<double>::quiet_NaN()};
    for (double step : bad) {
        Resampler r;
        Configure(r, step, Resampler::None);
        std::vector<double> x(9, 1.0);
        r.process(x.data(), 9);
        EXPECT_EQ(x, std::vector<double>(9, 1.0)) << "step " << step;
        EXPECT_EQ(r.getPhase(), 0.0);
    }
}

TEST(Resampler, HugeStepLandsPastTheBlockAtOnce)
{
    Resampler r;
    // The landing at 0 rewrites nothing and the next one lies far past 16 samples, so the ramp is
    // untouched; 1e12 + 0.25 is exact in a double, so the carried fraction is exactly 0.25.
    Configure(r, 1e12 + 0.25, Resampler::Linear);
    std::vector<double> x = Ramp(16);
    r.process(x.data(), 16);
    EXPECT_EQ(x, Ramp(16));
    EXPECT_EQ(r.getPhase(), 0.25);
}

} // namespace
} // namespace brelvo
