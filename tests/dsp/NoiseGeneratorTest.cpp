#include "dsp/NoiseGenerator.h"

#include <gtest/gtest.h>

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
    EXPECT_EQ(x[0], 0.25 + (-271733879.0) * (4.656612873077393e-10 * level));
    EXPECT_DOUBLE_EQ(x[1], -0.5 + firstNoise[1] * level);
}

TEST(NoiseGenerator, CarriesOnAcrossBlocksAndEmptyBlocksConsumeNothing)
{
    NoiseGenerator noise;
    double x[5] = {};
    noise.AddTo(x, 2, 1.0);
    noise.AddTo(x + 2, 0, 1.0);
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

} // namespace
} // namespace brelvo
