// Emphasis frequencies at and above the Nyquist frequency of the rate the bands run at: the shelves
// get a frequency just below it, the parameters keep the user's value, and the output stays finite.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "PluginRig.h"

namespace brelvo {
namespace {

using test::PluginRig;
using test::RigOptions;

TEST(EmphasisNyquist, TheShelvesGetAtMost45PercentOfTheRateTheBandsRunAt)
{
    struct Row {
        double hostRate;
        int choice; // "Oversampling": 0 None, 1 2X, 2 4X
        double asked;
        int designed;
    };
    const Row rows[] = {
        {8000, 0, 4100, 3600},   {8000, 0, 3599, 3599},    {8000, 1, 15000, 7200},
        {8000, 2, 15000, 14400}, {8000, 2, 14000, 14000},  {22050, 0, 11025, 9922},
        {22050, 0, 15000, 9922}, {22050, 1, 15000, 15000}, {44100, 0, 15000, 15000},
    };
    for (const Row& row : rows) {
        PluginRig rig({.sampleRate = row.hostRate});
        rig.Set(kOversampling, row.choice);
        rig.Set(kLinkEmphasis, 0);
        // Plain values, as hosts with plain-valued controls send them: no round trip through 0..1.
        rig.host.SetParamValueFromHost(kPreEmphasisFreq, row.asked);
        rig.host.SetParamValueFromHost(kDeEmphasisFreq, row.asked);
        EXPECT_EQ(rig.plugin.PreEmphasisBand().GetFrequency(), row.designed) << row.hostRate << " " << row.asked;
        EXPECT_EQ(rig.plugin.DeEmphasisBand().GetFrequency(), row.designed) << row.hostRate << " " << row.asked;
        EXPECT_EQ(rig.plugin.GetParam(kDeEmphasisFreq).Value(), row.asked) << "the user's value stays";
        // The limit follows the rate: a reset at 48000 Hz gives the asked frequency back.
        rig.host.SetSampleRateAndBlockSize(48000, 512);
        EXPECT_EQ(rig.plugin.DeEmphasisBand().GetFrequency(), static_cast<int>(row.asked)) << row.hostRate;
    }
}

TEST(EmphasisNyquist, EveryRateFactorAndFrequencyGivesFiniteBoundedOutput)
{
    for (const double rate : {8000.0, 22050.0, 44100.0}) {
        for (const int choice : {0, 1, 2}) {
            for (const double hz : {1000.0, 4100.0, 7999.0, 11025.0, 15000.0}) {
                for (const double gain : {-15.0, 15.0}) {
                    PluginRig rig({.sampleRate = rate, .channels = 1});
                    rig.Set(kOversampling, choice);
                    rig.Set(kLinkEmphasis, 0);
                    rig.Set(kPreEmphasisFreq, hz);
                    rig.Set(kPreEmphasisGain, gain);
                    rig.Set(kDeEmphasisFreq, hz);
                    rig.Set(kDeEmphasisGain, gain);
                    // Noise at -6 dBFS, through the whole chain twice (a gliding start, then settled).
                    std::vector<double> noise(4096);
                    std::uint32_t seed = 7;
                    for (double& v : noise) {
                        seed = seed * 1664525u + 1013904223u;
                        v = static_cast<double>(seed >> 8) / 16777216.0 - 0.5;
                    }
                    double peak = 0;
                    for (int pass = 0; pass < 2; ++pass)
                        for (double v : rig.ProcessMono(noise))
                            peak = std::isfinite(v) ? std::max(peak, std::abs(v)) : HUGE_VAL;
                    // The output stage clips at full scale; the de-emphasis shelf after it adds 15 dB and, with
                    // the decimators, some overshoot on the clipped noise (up to about 13 at 1000 Hz). A shelf
                    // designed at or above Nyquist gave NaN or values near 1e38 instead.
                    EXPECT_LT(peak, 20.0) << rate << " Hz, choice " << choice << ", " << hz << " Hz, " << gain << " dB";
                }
            }
        }
    }
}

} // namespace
} // namespace brelvo
