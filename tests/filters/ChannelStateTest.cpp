#include "filters/ChannelState.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <vector>

namespace {

using namespace Dsp;

// Direct form I of one section, from the raw difference equation: an independent reference.
std::vector<double> directFormOne(const Biquad& s, const std::vector<double>& x)
{
    std::vector<double> y(x.size());
    double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
    for (std::size_t n = 0; n < x.size(); ++n) {
        // The a-coefficients enter with a minus sign, so the section is treated as already
        // normalised to a0 = 1.
        y[n] = s.getB0() * x[n] + s.getB1() * x1 + s.getB2() * x2 - s.getA1() * y1 - s.getA2() * y2;
        x2 = x1;
        x1 = x[n];
        y2 = y1;
        y1 = y[n];
    }
    return y;
}

std::array<Biquad, 2> twoStages()
{
    std::array<Biquad, 2> stages;
    // The coefficients are read back through getters by the reference, so the test makes no
    // assumption about the argument order.
    stages[0].setCoefficients(1.2, -1.5, 0.7, 0.3, 0.2, 0.1);
    stages[1].setCoefficients(1.0, -0.9, 0.2, 1.0, -1.0, 0.5);
    return stages;
}

TEST(ChannelState, SilenceGivesTheChainsResponseToTheGuardSequence)
{
    const auto stages = twoStages();
    ChannelState<DirectFormII, 2> state;
    // A silent input, so the output is the chain's response to the guard alone.
    std::vector<double> buffer(64, 0.0);
    state.runBlock(stages.data(), 2, static_cast<int>(buffer.size()), buffer.data());

    std::vector<double> guard(buffer.size());
    for (std::size_t n = 0; n < guard.size(); ++n)
        guard[n] = (n % 2 == 0) ? -1e-8 : 1e-8;
    // The guard enters the first stage like an input sample and the second stage not at all.
    const std::vector<double> expected = directFormOne(stages[1], directFormOne(stages[0], guard));

    // Exact at the first sample, where only the b0 terms of both stages act on the guard.
    EXPECT_EQ(buffer[0], expected[0]);
    for (std::size_t n = 0; n < buffer.size(); ++n)
        EXPECT_NEAR(buffer[n], expected[n], 1e-22 + 1e-12 * std::fabs(expected[n])) << "sample " << n;
}

TEST(ChannelState, ZeroDelaysKeepsTheGuardAlternating)
{
    const auto stages = twoStages();
    ChannelState<DirectFormII, 2> state;
    std::vector<double> buffer(3, 0.5);
    state.runBlock(stages.data(), 2, 3, buffer.data());
    // +1e-8 flips to -, +, - over three samples, ending at -1e-8.
    EXPECT_EQ(state.guard().value(), -1e-8) << "three flips from +1e-8";

    state.zeroDelays();
    EXPECT_EQ(state.stage(0).w1, 0.0);
    EXPECT_EQ(state.stage(1).w2, 0.0);
    EXPECT_EQ(state.guard().value(), -1e-8);

    double x = 0.0;
    // One stage only, with zeroed delays, so the output is b0 of that stage times the next guard
    // value.
    state.runBlock(stages.data(), 1, 1, &x);
    EXPECT_EQ(x, stages[0].getB0() * 1e-8) << "the next sample uses +1e-8";
}

TEST(ChannelState, FloatAndDoubleDifferOnlyByTheFinalRounding)
{
    const auto stages = twoStages();
    ChannelState<DirectFormII, 2> doubleState;
    ChannelState<DirectFormII, 2> floatState;
    std::vector<double> d(200);
    std::vector<float> f(200);
    for (std::size_t i = 0; i < d.size(); ++i) {
        // Inputs are rounded to float first so both runs see identical values. Exact equality
        // after one cast means the float path computes in double and rounds only on storing.
        f[i] = static_cast<float>(std::sin(0.05 * static_cast<double>(i)) * 0.8);
        d[i] = f[i];
    }
    doubleState.runBlock(stages.data(), 2, 200, d.data());
    floatState.runBlock(stages.data(), 2, 200, f.data());
    for (std::size_t i = 0; i < d.size(); ++i)
        ASSERT_EQ(f[i], static_cast<float>(d[i])) << "sample " << i;
}

TEST(ChannelState, RunBlockOfNothingTouchesNothing)
{
    const auto stages = twoStages();
    ChannelState<DirectFormII, 2> state;
    // A null buffer is passed because no sample may be read when the count is zero or negative.
    // The guard stays at its starting +1e-8.
    state.runBlock(stages.data(), 2, 0, static_cast<double*>(nullptr));
    state.runBlock(stages.data(), 2, -5, static_cast<double*>(nullptr));
    EXPECT_EQ(state.guard().value(), 1e-8);
}

} // namespace
