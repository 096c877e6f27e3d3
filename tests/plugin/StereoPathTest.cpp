// The stereo path (both channels' stages and anti-alias filters side by side) against mono
// instances, which take the per-channel path: each channel bit for bit.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

#include "PluginRig.h"

namespace brelvo {
namespace {

using test::PluginRig;
using test::RigOptions;

// A seed whose four tolerance draws (input and output stage of channel 0, then of channel 1)
// give both channels the same components, so a mono instance from it matches either channel.
unsigned TwinChannelSeed()
{
    for (unsigned seed = 1;; ++seed) {
        std::srand(seed);
        int draw[4];
        for (int& d : draw)
            d = std::rand() % 20;
        if (draw[0] == draw[2] && draw[1] == draw[3])
            return seed;
    }
}

std::unique_ptr<PluginRig> MakeRig(unsigned seed, int channels, const std::vector<std::pair<int, double>>& settings)
{
    std::srand(seed);
    RigOptions options;
    options.channels = channels;
    auto rig = std::make_unique<PluginRig>(options);
    for (const auto& [index, value] : settings)
        rig->Set(index, value);
    return rig;
}

std::vector<double> Noise(std::uint32_t seed, int n, double level)
{
    std::vector<double> x(static_cast<std::size_t>(n));
    for (double& v : x) {
        seed = seed * 1664525u + 1013904223u;
        v = level * (seed / 4294967296.0 - 0.5);
    }
    return x;
}

bool SameBits(const std::vector<double>& a, const std::vector<double>& b)
{
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(double)) == 0;
}

TEST(StereoPath, EachChannelEqualsAMonoInstanceBitForBit)
{
    const unsigned seed = TwinChannelSeed();
    const std::vector<std::vector<std::pair<int, double>>> settings = {
        {{kOversampling, 0}},
        {{kOversampling, 2}},
        {{kOversampling, 1}, {kInputDrive, 80}, {kOutputDrive, 40}, {kInputGain, 9}, {kInputHiss, 0}},
        {{kOversampling, 0}, {kInputEnabled, 0}, {kAdcAntialiasEnabled, 0}, {kDacEnabled, 0}},
        {{kOversampling, 2}, {kOutputEnabled, 0}, {kAdcResampleFreq, 3}, {kPreEmphasisGain, 6}},
    };
    for (std::size_t k = 0; k < settings.size(); ++k) {
        const auto stereo = MakeRig(seed, 2, settings[k]);
        const auto monoLeft = MakeRig(seed, 1, settings[k]);
        const auto monoRight = MakeRig(seed, 1, settings[k]);
        for (int block = 0; block < 6; ++block) {
            std::vector<std::vector<double>> x{Noise(2 * block + 1, 512, 2.5), Noise(2 * block + 2, 512, 0.7)};
            const std::vector<double> left = monoLeft->ProcessMono(x[0]);
            const std::vector<double> right = monoRight->ProcessMono(x[1]);
            stereo->Process(x);
            ASSERT_TRUE(SameBits(x[0], left)) << "settings " << k << ", block " << block;
            ASSERT_TRUE(SameBits(x[1], right)) << "settings " << k << ", block " << block;
        }
    }
}

} // namespace
} // namespace brelvo
