// "Oversampling" changes while the audio runs, at low host rates, with emphasis frequencies that the
// shelves' limit (a share of the rate the bands run at) cuts at one factor and not at the other: every
// change gives finite output within 12 dB of the larger steady peak of its two settings. The reset a
// change makes may click (the filters restart from silence); it must not blow up.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <sstream>
#include <vector>

#include "PluginRig.h"

namespace brelvo {
namespace {

using test::PluginRig;
using test::RigOptions;

constexpr int kBlock = 256;
// Host frames after each change, and before the steady peak of a setting is measured.
constexpr int kWindow = 4096;
constexpr int kSettle = 8192;
// 12 dB as a factor.
const double kBound = std::pow(10.0, 12.0 / 20.0);

struct Emphasis {
    double hz;
    double dB;
    // Linked: the pre-emphasis gain, mirrored onto the de-emphasis band. Unlinked: the de-emphasis gain alone.
    bool linked;
};

// Stereo noise at -12 dBFS from a fixed generator, block after block.
class Noise {
public:
    void Fill(std::vector<std::vector<double>>& block)
    {
        for (auto& channel : block)
            for (double& v : channel) {
                seed = seed * 1664525u + 1013904223u;
                v = (static_cast<double>(seed >> 8) / 16777216.0 - 0.5) * 0.5;
            }
    }

private:
    std::uint32_t seed = 99;
};

// Runs `frames` host frames of noise and returns the output's peak (infinite when a sample is not finite).
double RunPeak(PluginRig& rig, Noise& noise, int frames)
{
    std::vector<std::vector<double>> block(2, std::vector<double>(kBlock));
    double peak = 0;
    for (int done = 0; done < frames; done += kBlock) {
        noise.Fill(block);
        rig.Process(block);
        for (const auto& channel : block)
            for (double v : channel)
                peak = std::isfinite(v) ? std::max(peak, std::abs(v)) : HUGE_VAL;
    }
    return peak;
}

void SetEmphasis(PluginRig& rig, const Emphasis& e)
{
    rig.Set(kLinkEmphasis, e.linked ? 1 : 0);
    rig.Set(kPreEmphasisFreq, e.hz);
    rig.Set(kDeEmphasisFreq, e.hz);
    rig.Set(e.linked ? kPreEmphasisGain : kDeEmphasisGain, e.dB);
}

std::string Describe(double rate, const Emphasis& e, int from, int to)
{
    std::ostringstream s;
    s << rate << " Hz, " << e.hz << " Hz shelves at " << e.dB << " dB, link " << (e.linked ? "on" : "off") << ", "
      << kOversamplingTexts[static_cast<std::size_t>(from)] << " -> " << kOversamplingTexts[static_cast<std::size_t>(to)];
    return s.str();
}

TEST(OversamplingSwitch, EveryChangeStaysWithin12dBOfTheLargerSteadyPeak)
{
    // Every ordered pair of the four choices once, one change after the other.
    constexpr int kWalk[] = {0, 1, 0, 2, 0, 3, 1, 2, 1, 3, 2, 3, 0};
    int switches = 0, beyond = 0;
    double worst = 0;
    std::string worstCase;
    for (const double rate : {8000.0, 11025.0, 16000.0, 22050.0, 32000.0, 44100.0}) {
        for (const double hz : {9000.0, 15000.0}) {
            for (const double dB : {-15.0, 15.0}) {
                for (const bool linked : {true, false}) {
                    const Emphasis e{hz, dB, linked};
                    double steady[4];
                    for (int choice = 0; choice < 4; ++choice) {
                        PluginRig rig({.sampleRate = rate, .blockSize = kBlock});
                        Noise noise;
                        rig.Set(kOversampling, choice);
                        SetEmphasis(rig, e);
                        RunPeak(rig, noise, kSettle);
                        steady[choice] = RunPeak(rig, noise, kWindow);
                        ASSERT_TRUE(std::isfinite(steady[choice])) << Describe(rate, e, choice, choice);
                    }

                    PluginRig rig({.sampleRate = rate, .blockSize = kBlock});
                    Noise noise;
                    rig.Set(kOversampling, kWalk[0]);
                    SetEmphasis(rig, e);
                    RunPeak(rig, noise, kSettle);
                    for (std::size_t i = 1; i < std::size(kWalk); ++i) {
                        const int from = kWalk[i - 1], to = kWalk[i];
                        rig.Set(kOversampling, to);
                        const double ratio = RunPeak(rig, noise, kWindow) / std::max(steady[from], steady[to]);
                        ++switches;
                        if (!(ratio <= kBound)) {
                            ++beyond;
                            ADD_FAILURE() << Describe(rate, e, from, to) << ": peak " << ratio
                                          << " times the larger steady peak";
                        }
                        if (!(ratio <= worst)) {
                            worst = ratio;
                            worstCase = Describe(rate, e, from, to);
                        }
                    }
                }
            }
        }
    }
    EXPECT_EQ(switches, 576);
    EXPECT_EQ(beyond, 0) << beyond << " of " << switches << " changes beyond 12 dB; worst " << worst << " times ("
                         << worstCase << ")";
    std::cout << "largest peak after a change: " << 20 * std::log10(worst) << " dB over the larger steady peak ("
              << worstCase << ")\n";
}

} // namespace
} // namespace brelvo
