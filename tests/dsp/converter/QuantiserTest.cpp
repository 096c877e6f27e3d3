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

TEST(Quantiser, EverySampleOfABlockMatchesTheFormula)
{
    // Blocks run two samples at a time; every sample, in every position, must equal
    // max(-1, min(1, floor(x q) / q)) exactly, including zeros' signs, NaN and infinities.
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
    for (int bits : {1, 4, 16, 24, 31}) {
        const double q = std::ldexp(1.0, bits - 1);
        for (int offset : {0, 1}) { // odd and even block lengths
            std::vector<double> x(in.begin() + offset, in.end());
            Quantise(x.data(), static_cast<int>(x.size()), bits);
            for (std::size_t i = 0; i < x.size(); ++i) {
                const double expected = std::max(-1.0, std::min(1.0, std::floor(in[i + offset] * q) * (1.0 / q)));
                ASSERT_EQ(std::bit_cast<std::uint64_t>(x[i]), std::bit_cast<std::uint64_t>(expected))
                    << bits << " bits, sample " << i + offset << " = " << in[i + offset] << " gave " << x[i];
            }
        }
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
}

} // namespace
} // namespace brelvo
