#include "dsp/converter/Quantiser.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

namespace brelvo {
namespace {

struct Case {
    int bits;
    double in;
    double out;
    const char* why;
};

TEST(Quantiser, RoundsDownToTheGridAndClamps)
{
    const Case cases[] = {
        {16, 0.5, 0.5, "on the grid stays"},
        {16, 0.00001, 0.0, "floor, not round: tiny positive goes to 0"},
        {16, -0.00001, -1.0 / 32768, "floor: tiny negative goes one step down"},
        {16, 1.5, 1.0, "clamped above"},
        {16, -1.5, -1.0, "clamped below"},
        {16, 1.0, 1.0, "1.0 is reached by 1.0 itself"},
        {16, 0.99999999, 32767.0 / 32768, "just below 1.0 stays below"},
        {4, 0.3, 0.25, "4 bits, q = 8"},
        {4, -0.3, -0.375, "4 bits, floor towards minus infinity"},
        {1, 0.7, 0.0, "1 bit, q = 1"},
        {1, -0.2, -1.0, "1 bit, negative"},
        {24, 0.1, std::floor(0.1 * 8388608) * (1.0 / 8388608), "24 bits"},
        {31, -0.1, std::floor(-0.1 * 1073741824.0) * (1.0 / 1073741824.0), "31 bits, the largest usable q"},
    };
    for (const Case& c : cases) {
        double x = c.in;
        Quantise(&x, 1, c.bits);
        EXPECT_EQ(x, c.out) << c.why << " (" << c.bits << " bits, " << c.in << ")";
    }
}

// Edge values (zeros' signs, the clamp's edges, NaN, infinities, huge values, denormals), then
// random samples in and beyond the clamp.
std::vector<double> EdgesThenRandom()
{
    constexpr double inf = std::numeric_limits<double>::infinity();
    std::vector<double> in = {0.0,
                              -0.0,
                              1e-300,
                              -1e-300,
                              0.5,
                              -0.5,
                              1.0,
                              -1.0,
                              1.0000001,
                              -1.0000001,
                              inf,
                              -inf,
                              std::numeric_limits<double>::quiet_NaN(),
                              1e300,
                              -1e300,
                              std::numeric_limits<double>::denorm_min(),
                              -std::numeric_limits<double>::denorm_min()};
    std::mt19937_64 random(7);
    std::uniform_real_distribution<double> sample(-1.3, 1.3);
    for (int i = 0; i < 4000; ++i)
        in.push_back(sample(random));
    return in;
}

double Reference(double x, int bits)
{
    const double q = std::ldexp(1.0, bits - 1);
    return std::max(-1.0, std::min(1.0, std::floor(x * q) * (1.0 / q)));
}

TEST(Quantiser, EverySampleOfABlockMatchesTheFormula)
{
    // Blocks run two or four samples at a time; every sample, in every position, must equal
    // max(-1, min(1, floor(x q) / q)) exactly, including zeros' signs, NaN and infinities.
    const std::vector<double> in = EdgesThenRandom();
    for (int bits : {1, 4, 16, 24, 31}) {
        for (int offset : {0, 1, 2, 3}) { // every lane and every length of the last samples
            std::vector<double> x(in.begin() + offset, in.end());
            Quantise(x.data(), static_cast<int>(x.size()), bits);
            for (std::size_t i = 0; i < x.size(); ++i) {
                const double expected = Reference(in[i + offset], bits);
                ASSERT_EQ(std::bit_cast<std::uint64_t>(x[i]), std::bit_cast<std::uint64_t>(expected))
                    << bits << " bits, sample " << i + offset << " = " << in[i + offset] << " gave " << x[i];
            }
        }
    }
}

TEST(Quantiser, NoiseAddedInTheSamePassFollowsTheGeneratorSampleBySample)
{
    // Each sample quantised (or left as it is at a depth without a step), then the generator's
    // next sample added; the generator runs on from where the block left it.
    const std::vector<double> in = EdgesThenRandom();
    for (int bits : {0, 1, 16, 31, 32}) {
        for (double level : {3.162277660169027e-05, 1.0}) {
            for (int offset : {0, 1, 2, 3}) {
                std::vector<double> x(in.begin() + offset, in.end());
                NoiseGenerator noise, reference;
                const double d = reference.Factor(level);
                QuantiseAddNoise(x.data(), static_cast<int>(x.size()), bits, noise, level);
                for (std::size_t i = 0; i < x.size(); ++i) {
                    const double v = in[i + offset];
                    const double expected = reference.Add(IsUsableBitDepth(bits) ? Reference(v, bits) : v, d);
                    ASSERT_EQ(std::bit_cast<std::uint64_t>(x[i]), std::bit_cast<std::uint64_t>(expected))
                        << bits << " bits, level " << level << ", sample " << i + offset << " = " << v << " gave "
                        << x[i];
                }
                ASSERT_EQ(noise.Next(1.0), reference.Next(1.0)) << bits << " bits, offset " << offset;
            }
        }
    }
}

TEST(Quantiser, StepOfEveryUsableDepthIsItsPowerOfTwoWithTheExactReciprocal)
{
    // What the converters keep per depth: q = 2^(bits - 1) and r = 1 / q without rounding.
    for (int bits = 1; bits <= 31; ++bits) {
        const QuantiserStep step = StepForDepth(bits);
        EXPECT_EQ(step.q, std::ldexp(1.0, bits - 1)) << bits;
        EXPECT_EQ(step.r, 1.0 / step.q) << bits;
        EXPECT_EQ(step.q * step.r, 1.0) << bits;
    }
}

TEST(Quantiser, DepthWithoutAUsableStepLeavesTheBlockUnchanged)
{
    // 0 would divide by zero (NaN output), 32 and up overflow the step.
    for (int bits : {0, -1, 32, 40, std::numeric_limits<int>::min()}) {
        double x[3] = {0.123456789, -0.987654321, 1.5};
        Quantise(x, 3, bits);
        EXPECT_EQ(x[0], 0.123456789) << bits;
        EXPECT_EQ(x[1], -0.987654321) << bits;
        EXPECT_EQ(x[2], 1.5) << bits;
    }
}

TEST(Quantiser, EmptyBlockIsFine)
{
    double x = 0.3;
    Quantise(&x, 0, 4);
    Quantise(&x, -3, 4);
    EXPECT_EQ(x, 0.3);
    NoiseGenerator noise, untouched;
    QuantiseAddNoise(&x, 0, 4, noise, 1.0);
    QuantiseAddNoise(&x, -3, 0, noise, 1.0);
    EXPECT_EQ(x, 0.3);
    EXPECT_EQ(noise.Next(1.0), untouched.Next(1.0)) << "no noise consumed";
}

} // namespace
} // namespace brelvo
