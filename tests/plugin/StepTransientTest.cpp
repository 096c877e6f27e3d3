// Stepping a control while audio plays: the output's peak during the change stays within 1 dB of the
// larger of the two steady-state peaks, for every control but "Oversampling" (whose switch resets the
// chain), at host rates from 44.1 to 192 kHz and every oversampling factor, with noise and sines.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "PluginRig.h"
#include "plugin/ParamMath.h"

namespace brelvo {
namespace {

using test::PluginRig;

constexpr int kBlock = 512;
constexpr double kWarmUpSeconds = 0.06; // DC blockers and filters settled before the change
constexpr double kWindowSeconds = 0.08; // the change and every glide or fade it starts

enum class Input { Noise, Sine100, Sine1k, Sine5k };

const char* Name(Input input)
{
    switch (input) {
    case Input::Noise: return "noise";
    case Input::Sine100: return "100 Hz";
    case Input::Sine1k: return "1 kHz";
    case Input::Sine5k: return "5 kHz";
    }
    return "";
}

// -6 dBFS peak.
std::vector<double> Signal(Input input, int frames, double rate)
{
    std::vector<double> x(static_cast<std::size_t>(frames));
    if (input == Input::Noise) {
        std::uint32_t s = 12345;
        for (double& v : x) {
            s = s * 1664525u + 1013904223u;
            v = (static_cast<double>(s) / 4294967296.0 - 0.5);
        }
        return x;
    }
    const double hz = input == Input::Sine100 ? 100 : input == Input::Sine1k ? 1000 : 5000;
    for (int i = 0; i < frames; ++i)
        x[static_cast<std::size_t>(i)] = 0.5 * std::sin(2 * M_PI * hz * i / rate);
    return x;
}

struct Setting {
    int index;
    double value;
};

struct Run {
    double rate;
    int oversampling; // choice: 0 None, 1 2X, 2 4X
    Input input;
};

// Peak of the output over `seconds` after the warm-up; with a step, the control moves from its value in
// `settings` to `to` at the first block of the window.
double WindowPeak(const Run& run, const std::vector<Setting>& settings, std::optional<Setting> step, double seconds)
{
    std::srand(1); // the stages' component tolerances come from the run-time generator
    PluginRig rig({.sampleRate = run.rate, .blockSize = kBlock, .channels = 1});
    rig.Set(kOversampling, run.oversampling);
    for (const Setting& s : settings)
        rig.Set(s.index, s.value);
    const int warmUp = static_cast<int>(kWarmUpSeconds * run.rate) / kBlock * kBlock;
    const int frames = warmUp + static_cast<int>(seconds * run.rate);
    std::vector<double> x = Signal(run.input, frames, run.rate);
    double peak = 0;
    for (int start = 0; start < frames; start += kBlock) {
        if (start == warmUp && step)
            rig.Set(step->index, step->value);
        const int n = std::min(kBlock, frames - start);
        double* channels[] = {x.data() + start};
        rig.host.ProcessBlock(channels, channels, n);
        if (start >= warmUp)
            for (int i = 0; i < n; ++i)
                peak = std::max(peak, std::fabs(x[static_cast<std::size_t>(start + i)]));
    }
    return peak;
}

struct Control {
    const char* name;
    int index;
    std::vector<double> values; // every pair of these is stepped both ways
    std::vector<Setting> base;  // what makes the control audible
};

// The worst step between two of the control's values: its excess in dB over the larger steady peak.
struct Worst {
    double excessDb = -1e9;
    std::string what;
};

Worst StepControl(const Control& control, const Run& run)
{
    // A steady peak of noise is taken over a longer stretch: the resampler's phase after a step
    // differs from a steady run's and picks other samples, whose peak over a short window differs by
    // chance.
    const double steadySeconds = run.input == Input::Noise ? 4 * kWindowSeconds : kWindowSeconds;
    std::vector<double> steady;
    for (double v : control.values) {
        std::vector<Setting> settings = control.base;
        settings.push_back({control.index, v});
        steady.push_back(WindowPeak(run, settings, std::nullopt, steadySeconds));
    }
    Worst worst;
    for (std::size_t a = 0; a < control.values.size(); ++a) {
        for (std::size_t b = 0; b < control.values.size(); ++b) {
            if (a == b)
                continue;
            std::vector<Setting> settings = control.base;
            settings.push_back({control.index, control.values[a]});
            const double peak = WindowPeak(run, settings, Setting{control.index, control.values[b]}, kWindowSeconds);
            const double excess = FactorToDb(peak / std::max(steady[a], steady[b]));
            if (excess > worst.excessDb) {
                char text[200];
                std::snprintf(text, sizeof text,
                              "%s at %g Hz, oversampling %d, %s: %g -> %g peaks at %.3f, steady %.3f and %.3f",
                              control.name, run.rate, run.oversampling, Name(run.input), control.values[a],
                              control.values[b], peak, steady[a], steady[b]);
                worst = {excess, text};
            }
        }
    }
    return worst;
}

constexpr double kBoundDb = 1.0;

void ExpectWithinBound(const Control& control, const std::vector<double>& rates, const std::vector<int>& factors,
                       const std::vector<Input>& inputs)
{
    Worst all;
    for (double rate : rates)
        for (int factor : factors)
            for (Input input : inputs) {
                const Worst w = StepControl(control, {rate, factor, input});
                EXPECT_LE(w.excessDb, kBoundDb) << w.what;
                if (w.excessDb > all.excessDb)
                    all = w;
            }
    std::printf("worst %+.2f dB: %s\n", all.excessDb, all.what.c_str());
}

const std::vector<double> kAllRates = {44100, 48000, 96000, 192000};
const std::vector<int> kAllFactors = {0, 1, 2}; // None, 2X, 4X
const std::vector<Input> kAllInputs = {Input::Noise, Input::Sine100, Input::Sine1k, Input::Sine5k};

// The controls that re-design a filter while it runs: every rate, factor and input.
TEST(StepTransient, FrequencyStepsFadeWithoutOvershoot)
{
    const std::vector<Control> controls = {
        {"De Emphasis Frequency, +15 dB",
         kDeEmphasisFreq,
         {1000, 3500, 15000},
         {{kLinkEmphasis, 0}, {kDeEmphasisGain, 15}}},
        {"De Emphasis Frequency, -15 dB", kDeEmphasisFreq, {1000, 15000}, {{kLinkEmphasis, 0}, {kDeEmphasisGain, -15}}},
        {"Pre Emphasis Frequency, +15 dB",
         kPreEmphasisFreq,
         {1000, 15000},
         {{kLinkEmphasis, 0}, {kPreEmphasisGain, 15}}},
        {"ADC Resample freq", kAdcResampleFreq, {0, 3, 4, 6}, {}}, // 44.1K, 22K, 11K, 4K
    };
    for (const Control& c : controls)
        ExpectWithinBound(c, kAllRates, kAllFactors, kAllInputs);
}

// Every other control but "Oversampling", at the default 4x of 48 kHz and without oversampling at
// 192 kHz.
TEST(StepTransient, OtherControlsStayWithinTheBound)
{
    const std::vector<Control> controls = {
        {"ADC Enabled", kAdcEnabled, {0, 1}, {}},
        {"ADC Antialias Filter Enabled", kAdcAntialiasEnabled, {0, 1}, {{kAdcResampleFreq, 4}}},
        {"ADC Bit Reduction Enabled", kAdcBitReductionEnabled, {0, 1}, {}},
        {"ADC Bit Depth", kAdcBitDepth, {0, 3, 7}, {}},
        {"ADC Resample Enabled", kAdcResampleEnabled, {0, 1}, {{kAdcResampleFreq, 4}}},
        {"ADC Resample interpolation", kAdcResampleInterpolation, {0, 1, 2, 3}, {{kAdcResampleFreq, 4}}},
        {"DAC Enabled", kDacEnabled, {0, 1}, {}},
        {"DAC Bit Reduction Enabled", kDacBitReductionEnabled, {0, 1}, {}},
        {"DAC Bit Depth", kDacBitDepth, {0, 3, 7}, {}},
        {"DAC Dither Level", kDacDitherLevel, {-120, -90, 0}, {}},
        {"Input Gain", kInputGain, {-15, 0, 15}, {{kLinkIoGain, 0}}},
        // Linked, both gains swing by up to 30 dB at once while the DC blockers between them still
        // hold the old level: both glide.
        {"Input Gain, linked", kInputGain, {-15, 0, 15}, {}},
        {"Input Drive", kInputDrive, {0, 50, 100}, {}},
        {"Input analog hiss", kInputHiss, {0, 1}, {}},
        {"Analog input enabled", kInputEnabled, {0, 1}, {}},
        {"Output Gain", kOutputGain, {-15, 0, 15}, {}},
        {"Output Drive", kOutputDrive, {0, 50, 100}, {}},
        {"Output analog hiss", kOutputHiss, {0, 1}, {}},
        {"Analog output enabled", kOutputEnabled, {0, 1}, {}},
        {"Pre Emphasis Gain", kPreEmphasisGain, {-15, 0, 15}, {{kLinkEmphasis, 0}}},
        // Linked, a step to exactly 0 dB moves both bands at once: each keeps running until its glide
        // has ended, while the chain between them still holds the emphasised signal.
        {"Pre Emphasis Gain, linked", kPreEmphasisGain, {-15, 0, 6, 15}, {}},
        {"De Emphasis Gain", kDeEmphasisGain, {-15, 0, 15}, {{kLinkEmphasis, 0}}},
        {"Link Pre and De Emphasis", kLinkEmphasis, {0, 1}, {{kPreEmphasisGain, 6}}},
        {"Link I/O gain", kLinkIoGain, {0, 1}, {{kInputGain, 10}}},
    };
    for (const Control& c : controls) {
        ExpectWithinBound(c, {48000}, {2}, kAllInputs);
        ExpectWithinBound(c, {192000}, {0}, kAllInputs);
    }
}

} // namespace
} // namespace brelvo
