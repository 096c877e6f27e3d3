// The one-pole section in both forms: each channel alone (double) and a stereo pair of
// filters gathered into the lanes (StereoLanes), with their states handed back.
#include "dsp/analog/OnePoleFilter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace brelvo {
namespace {

template <typename Lane>
class OnePoleForms : public ::testing::Test {
protected:
    // Runs filter c over x[c], kLaneCount<Lane> channels at a time.
    static void Run(OnePoleFilter (&filters)[2], std::vector<double> (&x)[2])
    {
        for (int first = 0; first < 2; first += kLaneCount<Lane>) {
            auto f = OnePole<Lane>::Gather([&](int c) -> const OnePoleFilter& { return filters[first + c]; });
            for (std::size_t i = 0; i < x[0].size(); ++i) {
                const Lane y = f.Process(GatherLanes<Lane>([&](int c) { return x[first + c][i]; }));
                ScatterLanes(y, [&](int c, double v) { x[first + c][i] = v; });
            }
            f.Scatter([&](int c) -> OnePoleFilter& { return filters[first + c]; });
        }
    }
};

struct FormNames {
    template <typename Lane>
    static std::string GetName(int)
    {
        return kLaneCount<Lane> == 1 ? "Mono" : "Pair";
    }
};

using Forms = ::testing::Types<double, StereoLanes>;
TYPED_TEST_SUITE(OnePoleForms, Forms, FormNames);

TYPED_TEST(OnePoleForms, ImpulseResponsesAndTheStateHandedBack)
{
    OnePoleFilter filters[2];
    filters[0].SetHighPass(0.5); // b0 0.75, b1 -0.75, a1 0.5
    filters[1].SetLowPass(0.25); // b0 0.75, b1 0, a1 0.25
    std::vector<double> x[2] = {{1.0, 0.0, 0.0}, {1.0, 0.0, 0.0}};
    this->Run(filters, x);
    EXPECT_EQ(x[0], (std::vector<double>{0.75, -0.375, -0.1875}));
    EXPECT_EQ(x[1], (std::vector<double>{0.75, 0.1875, 0.046875}));
    // Each channel's filter carries on from where its lane stopped.
    EXPECT_EQ(filters[0].Process(0.0), -0.09375);
    EXPECT_EQ(filters[1].Process(0.0), 0.01171875);
}

TYPED_TEST(OnePoleForms, HighPassRemovesDcAndClearForgets)
{
    OnePoleFilter filters[2];
    filters[0].SetHighPass(0.9);
    filters[1].SetHighPass(0.99);
    std::vector<double> x[2] = {std::vector<double>(2000, 1.0), std::vector<double>(2000, -0.5)};
    this->Run(filters, x);
    EXPECT_EQ(x[0][0], 0.95);
    EXPECT_EQ(x[1][0], -0.4975);
    EXPECT_NEAR(x[0].back(), 0.0, 1e-12);
    EXPECT_NEAR(x[1].back(), 0.0, 1e-6);
    for (OnePoleFilter& f : filters)
        f.Clear();
    std::vector<double> again[2] = {{1.0}, {-0.5}};
    this->Run(filters, again);
    EXPECT_EQ(again[0][0], 0.95) << "cleared: the step starts over";
    EXPECT_EQ(again[1][0], -0.4975);
}

} // namespace
} // namespace brelvo
