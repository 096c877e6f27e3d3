/*
 * Checks that every NoiseGenerator starts from the same seeds and adds the same sequence to a
 * buffer, scaled by a level. The sequence continues across blocks, while blocks of zero or
 * negative length consume nothing. A typed test also runs the per-sample step in a one-lane and a
 * two-lane form. It gathers the channels' generators into a Noise, steps it, and scatters the
 * advanced words back so each generator resumes where its lane stopped.
 */
#include "dsp/NoiseGenerator.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace brelvo {
namespace {

// word2 x 2^-31 from the seeds, in order.
const double firstNoise[] = {-0.12653594790026546, 0.9401307185180485, 0.821928103454411, 0.024390800390392542,
                             -0.7649939307011664};

TEST(NoiseGenerator, FirstValuesFromTheSeeds)
{
    NoiseGenerator noise;
    std::vector<double> x(5, 0.0);
    noise.AddTo(x.data(), 5, 1.0);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(x[i], firstNoise[i]) << "sample " << i;
}

TEST(NoiseGenerator, ScalesByLevelAndAddsToTheSignal)
{
    NoiseGenerator noise;
    const double level = 3.981071705535956e-06;
    double x[2] = {0.25, -0.5};
    noise.AddTo(x, 2, level);
    // The first value is -271733879 × 2^-31 times the level, with the scale folded into the level
    // first, so the sum must match bit for bit.
    EXPECT_EQ(x[0], 0.25 + (-271733879.0) * (4.656612873077393e-10 * level));
    EXPECT_DOUBLE_EQ(x[1], -0.5 + firstNoise[1] * level);
}

TEST(NoiseGenerator, CarriesOnAcrossBlocksAndEmptyBlocksConsumeNothing)
{
    NoiseGenerator noise;
    double x[5] = {};
    noise.AddTo(x, 2, 1.0);
    noise.AddTo(x + 2, 0, 1.0);
    // A negative count is treated like zero, so the next three samples still continue at
    // firstNoise[2].
    noise.AddTo(x + 2, -4, 1.0);
    noise.AddTo(x + 2, 3, 1.0);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(x[i], firstNoise[i]) << "sample " << i;
}

TEST(NoiseGenerator, EveryGeneratorAddsTheSameSequence)
{
    NoiseGenerator a, b;
    std::vector<double> xa(1000, 0.0), xb(1000, 0.0);
    a.AddTo(xa.data(), 1000, 1.0);
    b.AddTo(xb.data(), 1000, 1.0);
    EXPECT_EQ(xa, xb);
    for (double v : xa) {
        EXPECT_GE(v, -1.0);
        EXPECT_LT(v, 1.0);
    }
}

// The step in both forms: each channel's generator alone (double) and two generators side by
// side (StereoLanes), gathered from the channels and handing their words back.
template <typename Lane>
class NoiseForms : public ::testing::Test {
};

struct FormNames {
    template <typename Lane>
    static std::string GetName(int)
    {
        return kLaneCount<Lane> == 1 ? "Mono" : "Pair";
    }
};

using Forms = ::testing::Types<double, StereoLanes>;
TYPED_TEST_SUITE(NoiseForms, Forms, FormNames);

TYPED_TEST(NoiseForms, EachLaneGivesItsOwnGeneratorsSequence)
{
    using Lane = TypeParam;
    NoiseGenerator generators[2];
    const double d = generators[0].Factor(1.0);
    generators[1].Next(d); // the right channel runs two values ahead
    generators[1].Next(d);
    // For the mono form, first takes the values 0 then 1; for the pair form it takes only 0, so
    // each channel is stepped exactly once either way.
    for (int first = 0; first < 2; first += kLaneCount<Lane>) {
        auto noise = Noise<Lane>::Gather([&](int c) -> const NoiseGenerator& { return generators[first + c]; });
        const Lane factor =
            GatherLanes<Lane>([&](int c) { return generators[first + c].Factor(first + c == 0 ? 1.0 : 0.5); });
        for (int i = 0; i < 2; ++i) {
            ScatterLanes(noise.Next(factor), [&](int c, double v) {
                const int channel = first + c;
                // Channel 1 was advanced twice beforehand and carries factor 0.5, so its i-th
                // value here is half of firstNoise[i + 2].
                const double expected = channel == 0 ? firstNoise[i] : 0.5 * firstNoise[i + 2];
                EXPECT_EQ(v, expected) << "channel " << channel << ", value " << i;
            });
        }
        noise.Scatter([&](int c) -> NoiseGenerator& { return generators[first + c]; });
    }
    // After two steps inside the lanes, generator 0 continues at its third value and generator 1,
    // two ahead, at its fifth.
    EXPECT_EQ(generators[0].Next(d), firstNoise[2]) << "the words were handed back";
    EXPECT_EQ(generators[1].Next(d), firstNoise[4]);
}

} // namespace
} // namespace brelvo
