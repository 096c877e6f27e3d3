// The curve and the clip in every form: one channel (double), a stereo pair (StereoLanes) and four
// samples (QuadLanes), the vectors with a different case in neighbouring lanes so a mix-up of lanes
// shows.
#include "dsp/analog/Saturator.h"

#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

namespace brelvo {
namespace {

template <typename Lane>
class Saturator : public ::testing::Test {
protected:
    // f on a left and a right value: two calls for double, one for the pair, and one for four
    // lanes holding left, right, right, left (its last two must mirror its first two).
    template <typename F>
    static std::array<double, 2> Apply(F f, double left, double right)
    {
        if constexpr (kLaneCount<Lane> == 1) {
            return {f(left), f(right)};
        } else if constexpr (kLaneCount<Lane> == 2) {
            std::array<double, 2> out{};
            ScatterLanes(f(Lanes(left, right)), [&](int c, double v) { out[static_cast<std::size_t>(c)] = v; });
            return out;
        } else {
            const QuadLanes out = f(QuadLanes{left, right, right, left});
            EXPECT_EQ(std::bit_cast<std::uint64_t>(out[2]), std::bit_cast<std::uint64_t>(out[1]));
            EXPECT_EQ(std::bit_cast<std::uint64_t>(out[3]), std::bit_cast<std::uint64_t>(out[0]));
            return {out[0], out[1]};
        }
    }
};

struct FormNames {
    template <typename Lane>
    static std::string GetName(int)
    {
        return kLaneCount<Lane> == 1 ? "Mono" : kLaneCount<Lane> == 2 ? "Pair" : "Quad";
    }
};

using Forms = ::testing::Types<double, StereoLanes, QuadLanes>;
TYPED_TEST_SUITE(Saturator, Forms, FormNames);

const auto saturate = [](auto x) { return Saturate(x); };
const auto shape = [](auto x) { return SaturatorShape(x); };
const auto clip = [](auto x) { return ClipToUnit(x); };

TYPED_TEST(Saturator, CurveValues)
{
    struct Case {
        double in, out;
        const char* why;
    };
    const Case cases[] = {
        {0.5, 0.4621414634268957, "close to tanh(0.5)"},
        {1.0, 0.7616947319108089, "close to tanh(1)"},
        {1.0000001, 1.0, "steps to exactly 1 just past 1"},
        {-2.0, -1.0, "exactly -1 below -1"},
        {0.0, 0.0, "odd curve through 0"},
        {-0.5, -0.4621414634268957, "odd symmetry"},
        {0.01258925411794219, 0.012273777946306864, "0.1 lowered by 18 dB"},
    };
    constexpr std::size_t count = std::size(cases);
    for (std::size_t i = 0; i < count; ++i) {
        const Case& c = cases[i];
        const Case& next = cases[(i + 1) % count];
        const auto out = this->Apply(saturate, c.in, next.in);
        EXPECT_EQ(out[0], c.out) << c.why;
        EXPECT_EQ(out[1], next.out) << next.why << " (right lane)";
    }
}

TYPED_TEST(Saturator, NanStaysInItsOwnLane)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const auto out = this->Apply(saturate, nan, 0.5);
    EXPECT_TRUE(std::isnan(out[0]));
    EXPECT_EQ(out[1], 0.4621414634268957);
    const auto mirrored = this->Apply(saturate, 2.0, nan);
    EXPECT_EQ(mirrored[0], 1.0);
    EXPECT_TRUE(std::isnan(mirrored[1]));
}

TYPED_TEST(Saturator, SlopeAtZeroIsSlightlyBelowOne)
{
    const double tiny = 1e-12;
    const auto out = this->Apply(saturate, tiny, -tiny);
    EXPECT_NEAR(out[0] / tiny, 0.773062670268356 / 0.795956503022967, 1e-12);
    EXPECT_NEAR(out[1] / -tiny, 0.773062670268356 / 0.795956503022967, 1e-12);
    EXPECT_NEAR(0.773062670268356 / 0.795956503022967, 0.9712373318546146, 1e-16);
}

TYPED_TEST(Saturator, ShapeHasNoGuard)
{
    EXPECT_EQ(this->Apply(shape, 0.5, 0.5)[0], this->Apply(saturate, 0.5, 0.5)[0]);
    // Past 1 it keeps following tanh instead of stepping to +-1.
    const auto out = this->Apply(shape, 2.0, -3.0);
    EXPECT_NEAR(out[0], std::tanh(2.0), 0.01);
    EXPECT_NEAR(out[1], std::tanh(-3.0), 0.01);
    EXPECT_LT(this->Apply(shape, 50.0, 0.0)[0], 1.0);
}

TYPED_TEST(Saturator, ClipToUnit)
{
    const auto out = this->Apply(clip, 1.5, -3.0);
    EXPECT_EQ(out[0], 1.0);
    EXPECT_EQ(out[1], -1.0);
    const auto inside = this->Apply(clip, 0.25, -0.75);
    EXPECT_EQ(inside[0], 0.25);
    EXPECT_EQ(inside[1], -0.75);
    EXPECT_EQ(this->Apply(clip, 1.0, 1.0)[1], 1.0);
}

} // namespace
} // namespace brelvo
