#include "filters/old/CascadeFilter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "filters/old/Biquad.h"
#include "filters/old/ButterLowPass.h"
#include "filters/old/CpuFeatures.h"

namespace {

using DspOld::StageCoefficients;

// A one-stage filter whose coefficients the test sets directly.
template <int Channels>
struct TestBiquad : DspOld::Biquad, DspOld::BiquadFilter<Channels> {
    explicit TestBiquad(const StageCoefficients& c) { setStageCoefficients(c.c1, c.c2, c.b0, c.b1, c.b2); }
};

const StageCoefficients kResonator{1.6, -0.8, 0.3, -0.2, 0.1};

// Forces the SSE3 flag for one test and restores it afterwards.
class Sse3Flag {
public:
    explicit Sse3Flag(bool on) : m_saved(DspOld::cpuFeatures.sse3) { DspOld::cpuFeatures.sse3 = on ? 1 : 0; }
    ~Sse3Flag() { DspOld::cpuFeatures.sse3 = m_saved; }

private:
    std::uint8_t m_saved;
};

std::vector<double> noise(int n, unsigned seed)
{
    std::vector<double> v(static_cast<std::size_t>(n));
    for (auto& s : v) {
        seed = seed * 1664525u + 1013904223u;
        s = static_cast<double>(seed) / 4294967296.0 - 0.5;
    }
    return v;
}

TEST(CascadeFilter, DirectFormIIMatchesTheDifferenceEquation)
{
    // Independent reference: direct form I, y = b0 x + b1 x1 + b2 x2 + c1 y1 + c2 y2.
    TestBiquad<1> filter(kResonator);
    std::vector<double> x = noise(500, 1), y = x;
    filter.process(y.size(), y.data(), 0);
    double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
    for (std::size_t i = 0; i < x.size(); ++i) {
        const auto& c = kResonator;
        const double ref = c.b0 * x[i] + c.b1 * x1 + c.b2 * x2 + c.c1 * y1 + c.c2 * y2;
        x2 = x1, x1 = x[i], y2 = y1, y1 = ref;
        ASSERT_NEAR(y[i], ref, 1e-12) << "sample " << i;
    }
}

TEST(CascadeFilter, EveryStageAddsTheDenormalOffset)
{
    // Silence through a pass-through stage comes out as 1e-25, never as a denormal.
    TestBiquad<1> filter({0.0, 0.0, 1.0, 0.0, 0.0});
    double buffer[3] = {0.0, 0.0, 0.0};
    filter.process(3, buffer, 0);
    for (double s : buffer)
        EXPECT_EQ(s, 1e-25);
}

TEST(CascadeFilter, NoFramesOrNoStagesLeaveSamplesUnchanged)
{
    TestBiquad<1> filter(kResonator);
    double buffer[2] = {0.25, -0.5};
    filter.process(0, buffer, 0);
    EXPECT_EQ(buffer[0], 0.25);
    filter.setNumStages(0);
    filter.process(2, buffer, 0);
    EXPECT_EQ(buffer[0], 0.25);
    EXPECT_EQ(buffer[1], -0.5);
}

TEST(CascadeFilter, SkipLeavesTheSamplesBetweenFramesAlone)
{
    TestBiquad<1> skipping(kResonator), dense(kResonator);
    std::vector<double> x = noise(40, 2), interleaved(80, 7.0);
    for (std::size_t i = 0; i < x.size(); ++i)
        interleaved[2 * i] = x[i];
    skipping.process(40, interleaved.data(), 1);
    dense.process(40, x.data(), 0);
    for (std::size_t i = 0; i < x.size(); ++i) {
        EXPECT_EQ(interleaved[2 * i], x[i]);
        EXPECT_EQ(interleaved[2 * i + 1], 7.0);
    }
}

// The general path filters each channel independently, exactly like a mono filter.
template <int Channels>
void expectChannelsMatchMonoFilters()
{
    TestBiquad<Channels> multi(kResonator);
    const int frames = 300;
    std::vector<std::vector<double>> mono(Channels);
    std::vector<double> interleaved(static_cast<std::size_t>(frames * Channels));
    for (int c = 0; c < Channels; ++c) {
        mono[c] = noise(frames, 10u + static_cast<unsigned>(c));
        for (int f = 0; f < frames; ++f)
            interleaved[static_cast<std::size_t>(f * Channels + c)] = mono[c][static_cast<std::size_t>(f)];
    }
    multi.process(frames / 2, interleaved.data(), 0);
    multi.process(frames / 2, interleaved.data() + frames / 2 * Channels, 0);
    for (int c = 0; c < Channels; ++c) {
        TestBiquad<1> single(kResonator);
        single.process(frames, mono[c].data(), 0);
        for (int f = 0; f < frames; ++f)
            ASSERT_EQ(interleaved[static_cast<std::size_t>(f * Channels + c)], mono[c][static_cast<std::size_t>(f)])
                << Channels << " channels, channel " << c << ", frame " << f;
    }
}

TEST(CascadeFilter, ThreeChannelsTakeTheGeneralPath)
{
    Sse3Flag sse3(true);
    expectChannelsMatchMonoFilters<3>();
}

TEST(CascadeFilter, TwoChannelsWithoutSse3TakeTheGeneralPath)
{
    Sse3Flag sse3(false);
    expectChannelsMatchMonoFilters<2>();
}

// One channel runs a loop of its own per stage count; it must give exactly what the
// general path gives channel 0 of three, for either form and sample type, with skip,
// across blocks, and for more stages than the dedicated loops cover.
template <typename Sample, bool DirectFormI>
void expectOneChannelMatchesTheGeneralPath()
{
    for (int order = 1; order <= 10; ++order) {
        DspOld::ButterLowPass<10, 1> one;
        DspOld::ButterLowPass<10, 3> three;
        DspOld::FilterSpec spec{};
        spec.order = order;
        spec.sampleRate = 1.0;
        spec.cutoffFrequency = 0.1;
        one.setup(spec);
        three.setup(spec);
        const std::vector<double> x = noise(200, static_cast<unsigned>(order));
        std::vector<Sample> gapped(400, Sample(9)), frames(600, Sample(0));
        for (std::size_t i = 0; i < x.size(); ++i)
            gapped[2 * i] = frames[3 * i] = static_cast<Sample>(x[i]);
        for (std::size_t start : {std::size_t{0}, std::size_t{70}}) {
            const std::uint64_t count = start == 0 ? 70 : 130;
            if constexpr (DirectFormI) {
                one.processDirectFormI(count, gapped.data() + 2 * start, 1);
                three.processDirectFormI(count, frames.data() + 3 * start, 0);
            } else {
                one.process(count, gapped.data() + 2 * start, 1);
                three.process(count, frames.data() + 3 * start, 0);
            }
        }
        for (std::size_t i = 0; i < x.size(); ++i) {
            ASSERT_EQ(gapped[2 * i], frames[3 * i]) << "order " << order << ", frame " << i;
            ASSERT_EQ(gapped[2 * i + 1], Sample(9)) << "skipped samples stay";
        }
    }
}

TEST(CascadeFilter, OneChannelMatchesTheGeneralPathForEveryStageCount)
{
    expectOneChannelMatchesTheGeneralPath<double, false>();
    expectOneChannelMatchesTheGeneralPath<double, true>();
    expectOneChannelMatchesTheGeneralPath<float, false>();
    expectOneChannelMatchesTheGeneralPath<float, true>();
}

class TwoChannelPath : public ::testing::Test {
protected:
    void SetUp() override
    {
        DspOld::CpuFeatures detected;
        DspOld::fillCpuFeatures(detected);
        if (!detected.sse3)
            GTEST_SKIP() << "processor without SSE3";
    }
    Sse3Flag m_sse3{true};
};

TEST_F(TwoChannelPath, FirstBlockRampsFromTheAllZeroPreviousSet)
{
    // An impulse in both channels: the first frame already uses one step of the ramp,
    // so its output is b0 / frames times the impulse (plus the tiny offsets).
    const int frames = 64;
    TestBiquad<2> filter(kResonator);
    std::vector<double> buffer(2 * frames, 0.0);
    buffer[0] = buffer[1] = 1.0;
    filter.process(frames, buffer.data(), 0);

    const double w = (1.0 + 1e-18) + 1e-25;
    EXPECT_EQ(buffer[0], (kResonator.b0 * (1.0 / frames)) * w);
    EXPECT_EQ(buffer[1], buffer[0]) << "both lanes run the same coefficients";

    const StageCoefficients& prev = filter.stages()[0].m_previous;
    EXPECT_NEAR(prev.c1, kResonator.c1, 1e-14) << "the ramp ends on the current set";
    EXPECT_NEAR(prev.c2, kResonator.c2, 1e-14);
    EXPECT_NEAR(prev.b0, kResonator.b0, 1e-14);
    EXPECT_NEAR(prev.b1, kResonator.b1, 1e-14);
    EXPECT_NEAR(prev.b2, kResonator.b2, 1e-14);
}

TEST_F(TwoChannelPath, SteadyCoefficientsFilterLikeTheGeneralPath)
{
    // A one-frame block lands exactly on the current set; afterwards the pair path runs
    // the same filter as the general path, up to the extra 1e-18 input offset and rounding.
    TestBiquad<2> pair(kResonator);
    double first[2] = {0.0, 0.0};
    pair.process(1, first, 0);
    EXPECT_EQ(pair.stages()[0].m_previous.c1, kResonator.c1);

    const int frames = 400;
    std::vector<double> left = noise(frames, 3), right = noise(frames, 4), interleaved(2 * frames);
    for (int f = 0; f < frames; ++f) {
        interleaved[2 * f] = left[static_cast<std::size_t>(f)];
        interleaved[2 * f + 1] = right[static_cast<std::size_t>(f)];
    }
    pair.process(frames, interleaved.data(), 0);

    TestBiquad<1> refLeft(kResonator), refRight(kResonator);
    double warm = 0.0;
    refLeft.process(1, &warm, 0);
    warm = 0.0;
    refRight.process(1, &warm, 0);
    refLeft.process(frames, left.data(), 0);
    refRight.process(frames, right.data(), 0);
    for (int f = 0; f < frames; ++f) {
        ASSERT_NEAR(interleaved[2 * f], left[static_cast<std::size_t>(f)], 1e-12) << "frame " << f;
        ASSERT_NEAR(interleaved[2 * f + 1], right[static_cast<std::size_t>(f)], 1e-12) << "frame " << f;
    }
}

TEST_F(TwoChannelPath, RampsEvenWhenC1StaysTheSame)
{
    // A pass-through has c1 = 0, the same as the all-zero previous set: the ramp must still
    // bring b0 from 0 to 1 instead of leaving the filter silent.
    TestBiquad<2> filter({0.0, 0.0, 1.0, 0.0, 0.0});
    double buffer[8] = {1, 1, 1, 1, 1, 1, 1, 1};
    filter.process(4, buffer, 0);
    const double x = (1.0 + 1e-18) + 1e-25;
    EXPECT_EQ(buffer[0], 0.25 * x) << "b0 = 1/4 after the first step";
    EXPECT_EQ(buffer[6], 1.0 * x) << "b0 = 1 at the last frame";
    EXPECT_EQ(filter.stages()[0].m_previous.b0, 1.0);

    // Arrived: a later block with unchanged coefficients runs without any ramp.
    double steady[4] = {0.5, 0.5, 0.5, 0.5};
    filter.process(2, steady, 0);
    EXPECT_EQ(steady[0], (0.5 + 1e-18) + 1e-25);
    EXPECT_EQ(steady[3], (0.5 + 1e-18) + 1e-25);
}

TEST(CascadeFilter, ClearZeroesTheState)
{
    TestBiquad<1> filter(kResonator), fresh(kResonator);
    std::vector<double> x = noise(50, 5), y = x;
    filter.process(50, x.data(), 0);
    filter.clear();
    std::vector<double> a = noise(20, 6), b = a;
    filter.process(20, a.data(), 0);
    fresh.process(20, b.data(), 0);
    EXPECT_EQ(a, b);
}

TEST(CpuFeatures, FilledFromTheProcessorAtStartUp)
{
    DspOld::CpuFeatures detected;
    DspOld::fillCpuFeatures(detected);
#if defined(__x86_64__)
    EXPECT_EQ(detected.sse, 1) << "every x86-64 processor has SSE and SSE2";
    EXPECT_EQ(detected.mmx, 1);
#endif
    EXPECT_EQ(DspOld::cpuFeatures.sse3, detected.sse3);
}

} // namespace
