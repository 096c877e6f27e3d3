/*
 * Applies gain, an optional high shelf on each side of a fixed curve and two per-block
 * measurements, in place on each channel; the setters only store what Process reads.
 */
#include "dsp/saturation/Waveshaper.h"

#include <algorithm>
#include <cmath>

namespace brelvo {

namespace {

constexpr double kEmphasisHz = 4500.0;
constexpr double kEmphasisDb = 3.0;
constexpr double kEmphasisSlope = 0.7;

} // namespace

void Waveshaper::SetSampleRate(int rate) noexcept
{
    // At 48000 Hz this gives 0.09375.
    const double normFreq = kEmphasisHz / rate;
    for (auto& shelf : preEmphasis) {
        shelf.setup(normFreq, kEmphasisDb, kEmphasisSlope);
    }
    for (auto& shelf : deEmphasis) {
        shelf.setup(normFreq, -kEmphasisDb, kEmphasisSlope);
    }
}

void Waveshaper::SetGainDb(double dB) noexcept
{
    gain = std::exp(dB * 0.1151292546497);
}

void Waveshaper::SetChannels(int count) noexcept
{
    // The clamp keeps every channel index inside the shelf arrays: 12 becomes 10 and 0 becomes 1.
    channels = std::clamp(count, 1, kMaxChannels);
}

int Waveshaper::Process(double* const* ch, int n) noexcept
{
    // Reset on every call, so both figures cover only this block, across all its channels.
    minRatio = 1.0;
    peak = 0.0;
    for (int c = 0; c < channels; ++c) {
        double* samples = ch[c];
        for (int j = 0; j < n; ++j) {
            double& x = samples[j];
            x *= gain;
            // Taken after the gain and before the shelves, so the ratio compares the final output
            // with the gained input.
            const double a = x;
            peak = std::max(std::fabs(x), peak);
            // The shelves run one sample at a time so the curve sits between them.
            if (emphasis) {
                preEmphasis[c].process(1, &x, 0);
            }
            x = Shape(x);
            if (emphasis) {
                deEmphasis[c].process(1, &x, 0);
            }
            // Zero inputs are skipped; an all-zero block leaves the ratio at 1, which reads as 0
            // dB.
            if (a != 0.0) {
                minRatio = std::min(minRatio, std::fabs(x / a));
            }
        }
    }
    return channels;
}

double Waveshaper::GetMinRatioDb() const noexcept
{
    return std::log(std::fabs(minRatio)) * 8.685889638065037;
}

double Waveshaper::GetPeakDb() const noexcept
{
    return std::log(std::fabs(peak)) * 8.685889638065037;
}

double Waveshaper::Shape(double x) const noexcept
{
    switch (curve) {
    case kHardClip: return std::max(-1.0, std::min(1.0, x));
    case kTanh: return std::tanh(x);
    case kSine: return std::sin(x);
    case kAlgebraic: return x / std::sqrt(x * x + 1.0);
    case kErf: return std::erf(x);
    // Covers any curve value outside the five cases.
    default: return x;
    }
}

} // namespace brelvo
