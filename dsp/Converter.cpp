/*
 * Reduces a channel toward a lower sample rate and bit depth. setRates derives the anti-alias
 * cutoff, as a fraction of the host rate, and the resampler's step. antiAlias runs the filter only
 * while that cutoff is usable. antiAliasPair runs two channels' filters together. reduceBits
 * quantises and then optionally adds noise.
 */
#include "dsp/Converter.h"

#include "dsp/Quantiser.h"

#include <cmath>
#include <cstdint>

namespace brelvo {

converter::converter(bool noiseOnAtStart) noexcept
    : noiseOn(noiseOnAtStart)
{
}

void converter::setRates(int host, int target) noexcept
{
    // For example, host 48000 and target 8000 give 0.0833. A target at or above the host rate
    // gives 0.5 or more, so the filter is skipped.
    cutoff = 0.5 * static_cast<double>(target) / static_cast<double>(host);
    antiAliasUsable = cutoff > 0.0 && cutoff < 0.5;
    if (antiAliasUsable) {
        DspOld::FilterSpec spec{};
        spec.order = 6;
        spec.sampleRate = 1.0;
        spec.cutoffFrequency = cutoff;
        // Keeps the running state: a rate change continues from the current samples.
        antiAliasFilter.setup(spec);
    }
    // Host samples per output sample, for example 48000 / 8000 = 6.
    resampler.setStep(static_cast<double>(host) / static_cast<double>(target));
}

void converter::reset() noexcept
{
    antiAliasFilter.clear();
    resampler.reset();
}

void converter::antiAlias(double* x, int n) noexcept
{
    if (antiAliasUsable)
        antiAliasFilter.process(static_cast<std::uint64_t>(n), x, 0);
}

void converter::antiAliasPair(converter& left, converter& right, double* l, double* r, int n) noexcept
{
    // The joint kernel runs only when both filters are usable. Otherwise each channel runs alone,
    // so an unusable one stays unfiltered.
    if (left.antiAliasUsable && right.antiAliasUsable) {
        DspOld::CascadeFilter::processPair(left.antiAliasFilter, right.antiAliasFilter, static_cast<std::uint64_t>(n),
                                           l, r);
        return;
    }
    left.antiAlias(l, n);
    right.antiAlias(r, n);
}

void converter::reduceBits(double* x, int n) noexcept
{
    const int bits = getBitDepth();
    // A depth without a usable step (0 from outside the tables) means no bit reduction.
    if (!IsUsableBitDepth(bits))
        return;
    Quantise(x, n, bits);
    if (getNoiseOn())
        noise.AddTo(x, n, getNoiseLevel());
}

void converter::resample(double* x, int n) noexcept { resampler.process(x, n); }

} // namespace brelvo
