// A validator's wide pass: at host rates from 8 kHz to 384 kHz, blocks of 1 to 8192 frames and random
// automation of every control between blocks ("Oversampling" included), the output stays finite and
// bounded.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "PluginRig.h"

namespace brelvo {
namespace {

using test::PluginRig;
using test::RigOptions;

constexpr int kMaxFrames = 8192;
constexpr long kFramesPerRate = 200000;
// Noise at -6 dBFS: the four gains of the chain (input, output and both shelves) add at most 60 dB, and
// the loudest settings (all four at +15 dB, analog stages and converters off) peak at about 1300 on it.
// 20 dB over those 60 leaves room for shelf overshoot and restart clicks; a shelf that breaks down
// gives 1e10 and more, or no number.
constexpr double kBound = 0.5 * 1e4;

// Block lengths spread evenly over octaves, so one frame and 8192 frames both come up often.
int BlockLength(std::mt19937& random)
{
    const double octaves = std::uniform_real_distribution<double>(0.0, std::log2(kMaxFrames))(random);
    return std::clamp(static_cast<int>(std::exp2(octaves)), 1, kMaxFrames);
}

// A random normalised value; gains land on exactly 0 dB now and then, where the shelves drop out.
double Position(std::mt19937& random, int index)
{
    const bool gain = index == kPreEmphasisGain || index == kDeEmphasisGain || index == kInputGain ||
                      index == kOutputGain;
    if (gain && random() % 4 == 0)
        return 0.5;
    return std::uniform_real_distribution<double>(0.0, 1.0)(random);
}

TEST(AutomationSoak, EveryRateBlockLengthAndControlGivesFiniteBoundedOutput)
{
    double loudest = 0;
    for (const double rate : {8000.0, 11025.0, 16000.0, 22050.0, 32000.0, 44100.0, 48000.0, 88200.0, 96000.0,
                              176400.0, 192000.0, 384000.0}) {
        std::mt19937 random(static_cast<unsigned>(rate));
        std::uniform_real_distribution<double> noise(-0.5, 0.5);
        PluginRig rig({.sampleRate = rate, .blockSize = kMaxFrames});
        std::vector<std::vector<double>> block(2);
        double peak = 0;
        long frames = 0;
        int changes = 0;
        while (frames < kFramesPerRate && std::isfinite(peak) && peak < kBound) {
            // Between blocks, as hosts deliver automation: a few controls, "Oversampling" among them often.
            for (int n = static_cast<int>(random() % 4); n > 0; --n) {
                const int index = random() % 3 == 0 ? kOversampling : static_cast<int>(random() % kNumParams);
                rig.host.SetParamFromHost(index, Position(random, index));
                ++changes;
            }
            const int length = BlockLength(random);
            for (auto& channel : block) {
                channel.resize(static_cast<std::size_t>(length));
                for (double& v : channel)
                    v = noise(random);
            }
            rig.Process(block);
            for (const auto& channel : block)
                for (double v : channel)
                    peak = std::isfinite(v) ? std::max(peak, std::abs(v)) : HUGE_VAL;
            frames += length;
        }
        EXPECT_TRUE(std::isfinite(peak) && peak < kBound)
            << rate << " Hz: output peak " << peak << " after " << frames << " frames and " << changes << " changes";
        loudest = std::max(loudest, peak);
    }
    std::cout << "loudest output: " << loudest << "\n";
}

} // namespace
} // namespace brelvo
