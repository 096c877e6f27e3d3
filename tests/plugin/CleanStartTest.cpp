// Nothing a host or a file feeds the instance leaves it broken: a sample that is no number or
// infinite enters as silence, and every reset starts the whole chain afresh.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <memory>
#include <vector>

#include "PluginRig.h"

namespace brelvo {
namespace {

using test::PluginRig;
using test::RigOptions;
using Channels = std::vector<std::vector<double>>;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr int kBlock = 512;

// Every instance of a comparison starts from the same component tolerances (the unseeded generator).
std::unique_ptr<PluginRig> FreshRig(int channels, const std::vector<std::pair<int, double>>& settings)
{
    std::srand(1);
    auto rig = std::make_unique<PluginRig>(RigOptions{HostFormat::Vst3, 48000, kBlock, channels, ""});
    for (const auto& [index, value] : settings)
        rig->Set(index, value);
    return rig;
}

Channels Render(PluginRig& rig, Channels x)
{
    const std::size_t frames = x.front().size();
    for (std::size_t start = 0; start < frames; start += kBlock) {
        const std::size_t n = std::min<std::size_t>(kBlock, frames - start);
        Channels block;
        for (const auto& ch : x)
            block.emplace_back(ch.begin() + static_cast<long>(start), ch.begin() + static_cast<long>(start + n));
        rig.Process(block);
        for (std::size_t c = 0; c < x.size(); ++c)
            std::copy(block[c].begin(), block[c].end(), x[c].begin() + static_cast<long>(start));
    }
    return x;
}

// 997 Hz at -12 dBFS in every channel, as in a user's file.
Channels Tone(int channels, int frames)
{
    return Channels(static_cast<std::size_t>(channels), test::Sine(frames, 997, 48000, 0.25118864315095796));
}

bool AllFinite(const Channels& x)
{
    for (const auto& ch : x)
        for (double v : ch)
            if (!std::isfinite(v))
                return false;
    return true;
}

struct BadSampleCase {
    const char* what;
    double bad;
    int channels;
    std::vector<std::pair<int, double>> settings;
};

TEST(CleanStart, ASampleThatIsNoNumberOrInfiniteEntersAsSilence)
{
    const std::vector<BadSampleCase> cases = {
        {"NaN, no oversampling", kNaN, 2, {{kOversampling, 0}}},
        {"NaN with both converters off", kNaN, 2, {{kOversampling, 0}, {kAdcEnabled, 0}, {kDacEnabled, 0}}},
        {"+inf at 2x", kInf, 2, {{kOversampling, 1}}},
        {"-inf at 4x, mono", -kInf, 1, {{kOversampling, 2}}},
        {"+inf at 4x with both converters off", kInf, 2, {{kOversampling, 2}, {kAdcEnabled, 0}, {kDacEnabled, 0}}},
        {"NaN through both emphasis bands at 4x", kNaN, 2, {{kOversampling, 2}, {kPreEmphasisGain, 6}}},
    };
    constexpr int kFrames = 24000;
    for (const BadSampleCase& row : cases) {
        Channels bad = Tone(row.channels, kFrames), zero = bad;
        // Mid-block in the first channel, on a block's first frame in the last one.
        bad.front()[12001] = row.bad;
        bad.back()[12288] = row.bad;
        zero.front()[12001] = 0.0;
        zero.back()[12288] = 0.0;
        const Channels out = Render(*FreshRig(row.channels, row.settings), bad);
        const Channels expected = Render(*FreshRig(row.channels, row.settings), zero);
        EXPECT_TRUE(AllFinite(out)) << row.what;
        EXPECT_TRUE(out == expected) << row.what << ": the output is the one a 0.0 sample gives";
    }
}

TEST(CleanStart, AHugeFiniteSampleStaysFiniteAndDiesAway)
{
    Channels huge = Tone(2, 96000), zero = huge;
    huge[0][4800] = huge[1][4800] = 1e30;
    zero[0][4800] = zero[1][4800] = 0.0;
    const Channels out = Render(*FreshRig(2, {{kOversampling, 2}}), huge);
    const Channels expected = Render(*FreshRig(2, {{kOversampling, 2}}), zero);
    ASSERT_TRUE(AllFinite(out));
    // The last tenth of a second sounds as if it never came (the DC blockers need about a second).
    double worst = 0;
    for (std::size_t c = 0; c < 2; ++c)
        for (std::size_t i = out[c].size() - 4800; i < out[c].size(); ++i)
            worst = std::max(worst, std::abs(out[c][i] - expected[c][i]));
    EXPECT_LT(worst, 1e-3);
}

// Two instances with the same settings hear different things, one of them a loud noise with a huge
// sample in it, the other silence, for the same number of frames; after a reset both must answer an
// impulse identically: no filter or history of the chain may remember what it heard. (The noise
// generators, the emphasis glides and the filters' denormal guards advance with the frame count
// alone, so they agree in both.)
struct ResetCase {
    const char* what;
    void (*reset)(PluginRig&);
};

TEST(CleanStart, EveryResetForgetsEverythingTheChainHeard)
{
    const std::vector<ResetCase> cases = {
        {"the host sets a new sample rate", [](PluginRig& r) { r.host.SetSampleRateAndBlockSize(44100, kBlock); }},
        {"the host resets at the same rate", [](PluginRig& r) { r.host.SetSampleRateAndBlockSize(48000, kBlock); }},
        {"\"Oversampling\" switches", [](PluginRig& r) { r.Set(kOversampling, 1); }},
        {"\"Oversampling\" applied again unchanged", [](PluginRig& r) { r.Set(kOversampling, 2); }},
    };
    // Every stateful part in the chain: 4x oversampling, both emphasis bands, the anti-alias filter
    // and the resampler (cubic, which keeps the sample before each block).
    const std::vector<std::pair<int, double>> settings = {
        {kOversampling, 2}, {kPreEmphasisGain, 6}, {kAdcResampleFreq, 3}, {kAdcResampleInterpolation, 3}};
    constexpr int kFrames = 6000;
    Channels loud(2, std::vector<double>(kFrames));
    std::uint32_t seed = 1;
    for (auto& ch : loud)
        for (double& v : ch) {
            seed = seed * 1664525u + 1013904223u;
            v = static_cast<double>(seed >> 8) / 8388608.0 - 1.0;
        }
    loud[0][kFrames - 7] = loud[1][kFrames - 3] = 1e30;
    const Channels silence(2, std::vector<double>(kFrames, 0.0));
    Channels impulse(2, std::vector<double>(4096, 0.0));
    impulse[0][0] = impulse[1][0] = 0.5;

    for (const ResetCase& row : cases) {
        auto heard = FreshRig(2, settings);
        auto quiet = FreshRig(2, settings);
        Render(*heard, loud);
        Render(*quiet, silence);
        row.reset(*heard);
        row.reset(*quiet);
        EXPECT_TRUE(Render(*heard, impulse) == Render(*quiet, impulse)) << row.what;
    }
}

} // namespace
} // namespace brelvo
