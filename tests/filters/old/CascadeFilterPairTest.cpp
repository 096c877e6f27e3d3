// Two one-channel cascades side by side against one after the other, bit for bit.
#include "filters/old/CascadeFilter.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "filters/old/ButterLowPass.h"

namespace {

using Filter = DspOld::ButterLowPass<8, 1>;

std::vector<double> noise(int n, unsigned seed)
{
    std::vector<double> v(static_cast<std::size_t>(n));
    for (auto& s : v) {
        seed = seed * 1664525u + 1013904223u;
        s = static_cast<double>(seed) / 4294967296.0 - 0.5;
    }
    return v;
}

// Order 0 leaves the filter as constructed (no stages: it passes samples through).
void design(Filter& f, int order, double cutoff)
{
    if (order == 0)
        return;
    DspOld::FilterSpec spec{};
    spec.order = order;
    spec.sampleRate = 1.0;
    spec.cutoffFrequency = cutoff;
    f.setup(spec);
}

bool sameBits(const std::vector<double>& a, const std::vector<double>& b)
{
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(double)) == 0;
}

struct PairCase {
    int leftOrder;
    double leftCutoff;
    int rightOrder;
    double rightCutoff;
};

class CascadeFilterPair : public ::testing::TestWithParam<PairCase> {};

TEST_P(CascadeFilterPair, EqualsOneChannelAfterTheOther)
{
    const PairCase& c = GetParam();
    Filter pairLeft, pairRight, keptLeft, keptRight, monoLeft, monoRight;
    for (Filter* f : {&pairLeft, &keptLeft, &monoLeft})
        design(*f, c.leftOrder, c.leftCutoff);
    for (Filter* f : {&pairRight, &keptRight, &monoRight})
        design(*f, c.rightOrder, c.rightCutoff);
    // The coefficients side by side, gathered once for every block.
    DspOld::CascadeFilter::PairLanes lanes;
    DspOld::CascadeFilter::gatherPair(lanes, keptLeft, keptRight);

    std::vector<double> left = noise(3523, 1), right = noise(3523, 2);
    std::vector<double> keptL = left, keptR = right, monoL = left, monoR = right;
    std::size_t at = 0;
    // Short blocks too, and either side of where the vector path with skewed stages takes over.
    for (int n : {512, 0, 1, 3, 5, 7, 255, 256, 1000, 1484}) {
        const auto frames = static_cast<std::uint64_t>(n);
        DspOld::CascadeFilter::processPair(pairLeft, pairRight, frames, left.data() + at, right.data() + at);
        DspOld::CascadeFilter::processPair(lanes, keptLeft, keptRight, frames, keptL.data() + at, keptR.data() + at);
        monoLeft.process(frames, monoL.data() + at, 0);
        monoRight.process(frames, monoR.data() + at, 0);
        at += static_cast<std::size_t>(n);
    }
    EXPECT_TRUE(sameBits(left, monoL));
    EXPECT_TRUE(sameBits(right, monoR));
    EXPECT_TRUE(sameBits(keptL, monoL));
    EXPECT_TRUE(sameBits(keptR, monoR));
}

INSTANTIATE_TEST_SUITE_P(Designs, CascadeFilterPair,
                         ::testing::Values(PairCase{6, 0.23, 6, 0.23}, // the converters' anti-alias filter
                                           PairCase{6, 0.1, 6, 0.4},   // each lane its own coefficients
                                           PairCase{1, 0.2, 2, 0.3},   // one stage each
                                           PairCase{4, 0.2, 3, 0.3},   // two stages each
                                           PairCase{8, 0.05, 7, 0.3},  // four stages each
                                           PairCase{6, 0.2, 4, 0.2},   // stage counts differ
                                           PairCase{0, 0.0, 6, 0.2})); // one never designed

TEST(CascadeFilterPairBlocks, SharedSamplesRunOneChannelAfterTheOther)
{
    Filter pairLeft, pairRight, monoLeft, monoRight;
    for (Filter* f : {&pairLeft, &pairRight, &monoLeft, &monoRight})
        design(*f, 6, 0.2);
    std::vector<double> shared = noise(700, 3);
    std::vector<double> expected = shared;
    DspOld::CascadeFilter::processPair(pairLeft, pairRight, 600, shared.data(), shared.data() + 5);
    monoLeft.process(600, expected.data(), 0);
    monoRight.process(600, expected.data() + 5, 0);
    DspOld::CascadeFilter::processPair(pairLeft, pairRight, 700, shared.data(), shared.data());
    monoLeft.process(700, expected.data(), 0);
    monoRight.process(700, expected.data(), 0);
    EXPECT_TRUE(sameBits(shared, expected));
}

} // namespace
