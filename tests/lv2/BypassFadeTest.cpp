// The bypass on its own: what a switch to the dry signal starts from after slices of every length.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "projects/lv2/BypassFade.h"

namespace brelvo::lv2 {
namespace {

constexpr int kMaxFrames = 8;
constexpr int kMaxLatency = 5;

// Runs `lengths` slices processed, then as many bypassed; with a one-frame fade every bypassed frame is
// the input `latency` frames earlier exactly, which needs the history the processed slices left.
std::vector<float> Render(const std::vector<int>& lengths, int latency, std::vector<float>& input)
{
    BypassFade bypass(1, kMaxFrames, kMaxLatency, 1);
    std::vector<float> out;
    double slice[kMaxFrames];
    float host[kMaxFrames];
    for (const bool enabled : {true, false}) {
        bypass.SetEnabled(enabled);
        for (const int n : lengths) {
            float in[kMaxFrames];
            for (int i = 0; i < n; ++i) {
                in[i] = static_cast<float>(input.size() + 1);
                input.push_back(in[i]);
            }
            const float* ins[] = {in};
            double* slices[] = {slice};
            bypass.TakeInput(ins, slices, n);
            for (int i = 0; i < n; ++i)
                slice[i] = -slice[i]; // the "processed" signal
            const double* processed[] = {slice};
            float* outs[] = {host};
            bypass.Mix(processed, outs, n, latency);
            out.insert(out.end(), host, host + n);
        }
    }
    return out;
}

TEST(BypassFade, SwitchingToTheDrySignalStartsFromTheLastFramesHeard)
{
    const std::vector<std::vector<int>> patterns = {
        {8, 8, 8}, {1, 1, 1, 1, 1, 1, 1}, {3, 1, 2, 4, 1, 3}, {7, 2, 1, 5}, {2, 8, 1, 1, 3}};
    for (const auto& lengths : patterns) {
        for (const int latency : {0, 1, 3, 5}) {
            SCOPED_TRACE("latency " + std::to_string(latency));
            std::vector<float> input;
            const std::vector<float> out = Render(lengths, latency, input);
            ASSERT_EQ(out.size(), input.size());
            int total = 0;
            for (const int n : lengths)
                total += n;
            for (int t = 0; t < total; ++t)
                ASSERT_EQ(out[t], -input[t]) << "processed, frame " << t;
            for (int t = total; t < 2 * total; ++t)
                ASSERT_EQ(out[t], input[t - latency]) << "bypassed, frame " << t;
        }
    }
}

// One slice of `n` frames counting on from `next` through the bypass, its "processed" signal negated.
std::vector<float> Slice(BypassFade& bypass, int n, float& next, int latency)
{
    float in[kMaxFrames];
    for (int i = 0; i < n; ++i)
        in[i] = next++;
    double slice[kMaxFrames];
    const float* ins[] = {in};
    double* slices[] = {slice};
    bypass.TakeInput(ins, slices, n);
    for (int i = 0; i < n; ++i)
        slice[i] = -slice[i];
    const double* processed[] = {slice};
    float host[kMaxFrames];
    float* outs[] = {host};
    bypass.Mix(processed, outs, n, latency);
    return {host, host + n};
}

// Bypassed before anything was heard (loaded so, or activated again), the output is the input delayed
// by the latency from the first frame: silence, then the input; no fade from the processed signal. A
// long fade makes any fade show.
TEST(BypassFade, StartedBypassedPassesTheDelayedInputFromTheFirstFrame)
{
    for (const bool restarted : {false, true}) {
        for (const int latency : {0, 3, 5}) {
            SCOPED_TRACE(std::string(restarted ? "restarted" : "new") + ", latency " + std::to_string(latency));
            BypassFade bypass(1, kMaxFrames, kMaxLatency, 100);
            float next = 1;
            if (restarted) {
                bypass.SetEnabled(true);
                for (int k = 0; k < 3; ++k)
                    Slice(bypass, kMaxFrames, next, latency);
                bypass.Restart();
            }
            const float first = next;
            bypass.SetEnabled(false);
            std::vector<float> out;
            for (const int n : {1, 8, 3, 8}) {
                const auto slice = Slice(bypass, n, next, latency);
                out.insert(out.end(), slice.begin(), slice.end());
            }
            for (int t = 0; t < static_cast<int>(out.size()); ++t)
                ASSERT_EQ(out[t], t < latency ? 0.0f : first + static_cast<float>(t - latency)) << "frame " << t;

            // Switched in while running, it fades: halfway after 50 frames of the 100.
            bypass.SetEnabled(true);
            std::vector<float> fade;
            for (int k = 0; k < 7; ++k) {
                const auto slice = Slice(bypass, kMaxFrames, next, latency);
                fade.insert(fade.end(), slice.begin(), slice.end());
            }
            const float dry = next - 7 * kMaxFrames + 49 - static_cast<float>(latency);
            const float wet = -(next - 7 * kMaxFrames + 49);
            EXPECT_NEAR(fade[49], dry + 0.5f * (wet - dry), 1e-3) << "fading in";
        }
    }
}

} // namespace
} // namespace brelvo::lv2
