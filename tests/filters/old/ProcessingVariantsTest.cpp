#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "filters/old/ButterLowPass.h"
#include "filters/old/CpuFeatures.h"

namespace {

// Declared ahead because the Sse3Flag constructor calls it before its definition.
bool sse3Available();

// Forces the SSE3 flag for one test and restores it afterwards.
class Sse3Flag {
public:
    // Saves the global flag, then enables SSE3 only if it is both requested and detected, so the
    // two-channel path never runs on a CPU without it.
    explicit Sse3Flag(bool on) : m_saved(DspOld::cpuFeatures.sse3) { DspOld::cpuFeatures.sse3 = on && sse3Available(); }
    // Restores the saved flag so later tests see the detected setting.
    ~Sse3Flag() { DspOld::cpuFeatures.sse3 = m_saved; }

private:
    std::uint8_t m_saved;
};

bool sse3Available()
{
    // Fills a fresh feature set and leaves the global cpuFeatures untouched.
    DspOld::CpuFeatures detected;
    DspOld::fillCpuFeatures(detected);
    return detected.sse3 != 0;
}

template <int Channels>
void design(DspOld::ButterLowPass<4, Channels>& f)
{
    DspOld::FilterSpec s;
    s.order = 4;
    s.sampleRate = 1.0;
    s.cutoffFrequency = 0.08;
    f.setup(s);
}

std::vector<double> noise(std::size_t n, unsigned seed)
{
    std::vector<double> v(n);
    for (auto& s : v) {
        // This is a 32-bit linear congruential step: unsigned arithmetic wraps modulo 2^32, and
        // dividing by 2^32 maps the result to [-0.5, 0.5).
        seed = seed * 1664525u + 1013904223u;
        s = static_cast<double>(seed) / 4294967296.0 - 0.5;
    }
    return v;
}

// Runs each path on one and two channels, with and without the SSE3 path.
class ProcessingVariants : public ::testing::TestWithParam<bool> {};

TEST_P(ProcessingVariants, FloatAgreesWithDoubleToFloatRounding)
{
    Sse3Flag sse3(GetParam());
    DspOld::ButterLowPass<4, 2> d, f;
    design(d);
    design(f);
    std::vector<double> x = noise(2 * 600, 1);
    // The input is rounded to float first and then widened back, so both filters see identical
    // values.
    std::vector<float> xf(x.begin(), x.end());
    std::vector<double> xd(xf.begin(), xf.end()); // the same input values
    d.process(600, xd.data(), 0);
    f.process(600, xf.data(), 0);
    // The general path rounds once at the end; the two-channel path runs stage by stage
    // over the buffer, so it rounds to float after every stage.
    const bool stageByStage = GetParam() && sse3Available();
    for (std::size_t i = 0; i < xd.size(); ++i) {
        if (stageByStage)
            ASSERT_NEAR(xf[i], xd[i], 1e-6) << "sample " << i;
        else
            ASSERT_EQ(xf[i], static_cast<float>(xd[i])) << "sample " << i << ": only the final rounding differs";
    }

    DspOld::ButterLowPass<4, 2> dI, fI;
    design(dI);
    design(fI);
    std::vector<float> yf(x.begin(), x.end());
    std::vector<double> yd(yf.begin(), yf.end());
    dI.processDirectFormI(600, yd.data(), 0);
    fI.processDirectFormI(600, yf.data(), 0);
    for (std::size_t i = 0; i < yd.size(); ++i) {
        if (stageByStage)
            ASSERT_NEAR(yf[i], yd[i], 1e-6) << "direct form I, sample " << i;
        else
            ASSERT_EQ(yf[i], static_cast<float>(yd[i])) << "direct form I, sample " << i;
    }
}

TEST_P(ProcessingVariants, DirectFormsOneAndTwoGiveTheSameOutput)
{
    Sse3Flag sse3(GetParam());
    DspOld::ButterLowPass<4, 2> one, two;
    design(one);
    design(two);
    // A one-frame warm-up lets the two-channel path's ramp arrive before comparing.
    std::vector<double> warm(2, 0.0);
    two.process(1, warm.data(), 0);
    std::vector<double> a = noise(2 * 800, 2), b = a;
    one.processDirectFormI(800, a.data(), 0);
    two.process(800, b.data(), 0);
    for (std::size_t i = 0; i < a.size(); ++i)
        ASSERT_NEAR(a[i], b[i], 1e-12) << "sample " << i;
}

// The parameter names each instantiation: false runs the general path, and true runs the
// two-channel SSE3 path where the CPU has it.
INSTANTIATE_TEST_SUITE_P(Paths, ProcessingVariants, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "TwoChannelSse3" : "General"; });

TEST(ProcessingVariants, DirectFormIHasNoDenormalOffset)
{
    DspOld::ButterLowPass<4, 1> filter;
    design(filter);
    double silence[16] = {};
    // Silence in must give exact zeros out, so any added offset would show.
    filter.processDirectFormI(16, silence, 0);
    for (double s : silence)
        EXPECT_EQ(s, 0.0);
}

TEST(ProcessingVariants, DirectFormITwoChannelPathHonoursSkip)
{
    // Frames of two samples with one untouched sample between them.
    Sse3Flag sse3(true);
    DspOld::ButterLowPass<4, 2> skipping, dense;
    design(skipping);
    design(dense);
    const std::size_t frames = 100;
    // Gap samples are set to 9.0 so that any write to them is visible.
    std::vector<double> x = noise(2 * frames, 3), gapped(3 * frames, 9.0);
    for (std::size_t f = 0; f < frames; ++f) {
        gapped[3 * f] = x[2 * f];
        gapped[3 * f + 1] = x[2 * f + 1];
    }
    // A skip of 1 steps over one sample after each two-sample frame.
    skipping.processDirectFormI(frames, gapped.data(), 1);
    dense.processDirectFormI(frames, x.data(), 0);
    for (std::size_t f = 0; f < frames; ++f) {
        EXPECT_EQ(gapped[3 * f], x[2 * f]);
        EXPECT_EQ(gapped[3 * f + 1], x[2 * f + 1]);
        EXPECT_EQ(gapped[3 * f + 2], 9.0);
    }
}

} // namespace
