// BrelvoZilk in a real LV2 host (lilv) after what a host or a file can feed it: a sample that is no
// number or infinite plays as silence, and deactivating and activating again starts afresh.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <memory>
#include <vector>

#include "lv2/LilvHost.h"
#include "plugin/Params.h"

namespace brelvo::lv2test {
namespace {

constexpr double kRate = 48000;
constexpr std::uint32_t kBlock = 512;
using Channels = std::vector<std::vector<float>>;

// Every instance of a comparison starts from the same component tolerances (the unseeded generator).
std::unique_ptr<HostedInstance> Fresh(LilvHost& host)
{
    std::srand(1);
    return std::make_unique<HostedInstance>(host, kStereoUri, kRate, static_cast<int>(kBlock));
}

Channels RunBlocks(HostedInstance& inst, const Channels& in)
{
    Channels out(in.size(), std::vector<float>(in.front().size()));
    for (std::size_t offset = 0; offset < in.front().size(); offset += kBlock) {
        const auto n = static_cast<std::uint32_t>(std::min<std::size_t>(kBlock, in.front().size() - offset));
        std::vector<const float*> ins;
        std::vector<float*> outs;
        for (std::size_t c = 0; c < in.size(); ++c) {
            ins.push_back(in[c].data() + offset);
            outs.push_back(out[c].data() + offset);
        }
        inst.Run(ins, outs, n);
    }
    return out;
}

Channels Tone(std::size_t frames)
{
    std::vector<float> x(frames);
    for (std::size_t i = 0; i < frames; ++i)
        x[i] = static_cast<float>(0.25118864315095796 * std::sin(2 * M_PI * 997 * static_cast<double>(i) / kRate));
    return {x, x};
}

TEST(CleanStart, ASampleThatIsNoNumberOrInfinitePlaysAsA0Sample)
{
    LilvHost host;
    Channels zero = Tone(24000);
    zero[0][12000] = zero[1][12000] = 0.0f;
    // The defaults (4x oversampling, both converters) and both converters off.
    for (const bool convertersOn : {true, false}) {
        const auto expected = [&] {
            auto inst = Fresh(host);
            inst->SetControl(kAdcEnabled, convertersOn);
            inst->SetControl(kDacEnabled, convertersOn);
            return RunBlocks(*inst, zero);
        }();
        for (const float bad : {std::numeric_limits<float>::quiet_NaN(), HUGE_VALF, -HUGE_VALF}) {
            Channels in = zero;
            in[0][12000] = in[1][12000] = bad;
            auto inst = Fresh(host);
            inst->SetControl(kAdcEnabled, convertersOn);
            inst->SetControl(kDacEnabled, convertersOn);
            EXPECT_TRUE(RunBlocks(*inst, in) == expected) << bad << (convertersOn ? "" : ", converters off");
        }
    }
}

// Two instances, one having heard a loud noise with a huge sample in it, the other silence for as
// long: once deactivated and activated again, both answer an impulse identically.
TEST(CleanStart, ActivatingAgainForgetsEverythingTheChainHeard)
{
    LilvHost host;
    Channels loud(2, std::vector<float>(6000));
    std::uint32_t seed = 1;
    for (auto& ch : loud)
        for (float& v : ch) {
            seed = seed * 1664525u + 1013904223u;
            v = static_cast<float>(static_cast<double>(seed >> 8) / 8388608.0 - 1.0);
        }
    loud[0][5993] = loud[1][5997] = 1e30f;
    const Channels silence(2, std::vector<float>(6000, 0.0f));
    Channels impulse(2, std::vector<float>(4096, 0.0f));
    impulse[0][0] = impulse[1][0] = 0.5f;

    std::vector<Channels> answers;
    for (const Channels* heard : std::vector<const Channels*>{&loud, &silence}) {
        auto inst = Fresh(host);
        // The anti-alias filter, the resampler (cubic keeps the sample before each block), 4x and both
        // emphasis bands all hold what they heard.
        inst->SetControl(kOversampling, 2);
        inst->SetControl(kPreEmphasisGain, 6);
        inst->SetControl(kAdcResampleFreq, 3);
        inst->SetControl(kAdcResampleInterpolation, 3);
        RunBlocks(*inst, *heard);
        lilv_instance_deactivate(inst->Instance());
        lilv_instance_activate(inst->Instance());
        answers.push_back(RunBlocks(*inst, impulse));
    }
    EXPECT_TRUE(answers[0] == answers[1]);
}

} // namespace
} // namespace brelvo::lv2test
