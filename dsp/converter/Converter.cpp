#include "dsp/converter/Converter.h"

#include "filters/old/CpuFeatures.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>

namespace brelvo {

namespace {

bool IsUsableCutoff(double c) noexcept
{
    return c > 0.0 && c < 0.5;
}

// NaN counts as equal to NaN, so a NaN cut-off does not fade again and again.
bool SameCutoff(double a, double b) noexcept
{
    return a == b || (a != a && b != b);
}

// Stamps for the filters' coefficients, from 1 (pairedStamps' 0 names nothing). Any thread that
// sets up a converter takes one; lock-free.
std::uint64_t NextFilterStamp() noexcept
{
    static std::atomic<std::uint64_t> next{1};
    return next.fetch_add(1, std::memory_order_relaxed);
}

} // namespace

converter::converter(bool noiseOnAtStart) noexcept : filterStamp(NextFilterStamp()), noiseOn(noiseOnAtStart) {}

void converter::setRates(int host, int target) noexcept
{
    rate = host;
    const double c = 0.5 * static_cast<double>(target) / static_cast<double>(host);
    if (fadeLeft > 0) {
        // The filter faded from is still heard: the new cut-off waits for the fade to end.
        cutoffWaiting = true;
        waitingCutoff = c;
    } else {
        applyCutoff(c);
    }
    resampler.setStep(static_cast<double>(host) / static_cast<double>(target));
}

void converter::applyCutoff(double c) noexcept
{
    // Before the filter has run its state is silent, and the same cut-off or a pass-through on
    // both sides leaves nothing to fade.
    if (antiAliasRan && !SameCutoff(c, cutoff) && (IsUsableCutoff(c) || antiAliasUsable)) {
        startFade(c);
        return;
    }
    cutoff = c;
    antiAliasUsable = IsUsableCutoff(c);
    // Keeps the running state.
    if (antiAliasUsable) {
        designFilter(filter(), c);
        filterStamp = NextFilterStamp();
    }
}

void converter::designFilter(AntiAliasFilter& f, double c) noexcept
{
    DspOld::FilterSpec spec{};
    spec.order = 6;
    spec.sampleRate = 1.0;
    spec.cutoffFrequency = c;
    f.setup(spec);
}

void converter::startFade(double c) noexcept
{
    fadeFromUsable = antiAliasUsable;
    active = 1 - active;
    cutoff = c;
    antiAliasUsable = IsUsableCutoff(c);
    if (antiAliasUsable) {
        designFilter(filter(), c);
        filter().clear();
    }
    filterStamp = NextFilterStamp();
    beginFade();
}

int converter::fadeSamples(double seconds) const noexcept
{
    const double samples = seconds * rate;
    return samples >= 1 ? static_cast<int>(samples < 1e6 ? samples : 1e6) : 1;
}

void converter::beginFade() noexcept
{
    fadeLength = fadeSamples(kFadeSeconds);
    fadeLeft = fadeLength;
}

void converter::reset() noexcept
{
    for (AntiAliasFilter& f : antiAliasFilters)
        f.clear();
    // Nothing heard is left to fade from: a cut-off still waiting is designed at once.
    fadeLeft = 0;
    fadeOutLeft = 0;
    bitFadeLeft = 0;
    antiAliasRan = false;
    if (cutoffWaiting) {
        cutoffWaiting = false;
        applyCutoff(waitingCutoff);
    }
    resampler.reset();
}

void converter::antiAlias(double* x, int n) noexcept
{
    if (antiAliasSkipped) {
        antiAliasSkipped = false;
        fadeOutLeft = 0;
        if (antiAliasUsable && !cutoffWaiting) {
            fadeFromUsable = false;
            filter().clear();
            beginFade();
        }
    }
    if (n > 0)
        antiAliasRan = true;
    if (fadeLeft > 0 || cutoffWaiting) {
        antiAliasFading(x, n);
    } else if (antiAliasUsable) {
        filter().process(static_cast<std::uint64_t>(n), x, 0);
    }
}

void converter::antiAliasOff(double* x, int n) noexcept
{
    if (!antiAliasSkipped && antiAliasRan && antiAliasUsable && fadeLeft == 0 && !cutoffWaiting) {
        fadeOutLength = fadeSamples(kFadeSeconds);
        fadeOutLeft = fadeOutLength;
    }
    antiAliasSkipped = true;
    // The filter on a copy, crossing to the dry samples, a chunk at a time.
    constexpr int kChunk = 64;
    double wet[kChunk];
    for (int done = 0; fadeOutLeft > 0 && done < n;) {
        const int m = std::min({kChunk, n - done, fadeOutLeft});
        double* y = x + done;
        std::copy(y, y + m, wet);
        filter().process(static_cast<std::uint64_t>(m), wet, 0);
        for (int i = 0; i < m; ++i) {
            const double w = static_cast<double>(fadeOutLength - fadeOutLeft + 1) / fadeOutLength;
            y[i] = wet[i] + (y[i] - wet[i]) * w;
            --fadeOutLeft;
        }
        done += m;
    }
}

void converter::antiAliasFading(double* x, int n) noexcept
{
    // The old filter on a copy, the new one in place, a chunk at a time.
    constexpr int kChunk = 64;
    double old[kChunk];
    int done = 0;
    while (done < n) {
        if (fadeLeft == 0 && cutoffWaiting) {
            cutoffWaiting = false;
            applyCutoff(waitingCutoff);
        }
        if (fadeLeft == 0) {
            if (antiAliasUsable)
                filter().process(static_cast<std::uint64_t>(n - done), x + done, 0);
            return;
        }
        const int m = std::min({kChunk, n - done, fadeLeft});
        double* y = x + done;
        std::copy(y, y + m, old);
        if (fadeFromUsable)
            antiAliasFilters[1 - active].process(static_cast<std::uint64_t>(m), old, 0);
        if (antiAliasUsable)
            filter().process(static_cast<std::uint64_t>(m), y, 0);
        for (int i = 0; i < m; ++i) {
            // The new filter alone on the fade's last sample.
            const double w = static_cast<double>(fadeLength - fadeLeft + 1) / fadeLength;
            y[i] = old[i] + (y[i] - old[i]) * w;
            --fadeLeft;
        }
        done += m;
    }
}

BRELVO_HOT_CLONES void converter::reduceBitsChanging(double* x, int n, int bits) noexcept
{
    if (bits != liveBits) {
        if (liveBits >= 0) {
            fadeFromBits = liveBits;
            bitFadeLength = fadeSamples(kBitFadeSeconds);
            bitFadeLeft = bitFadeLength;
        }
        liveBits = bits;
        liveUsable = IsUsableBitDepth(bits);
        if (liveUsable)
            liveStep = StepForDepth(bits);
    }
    // A depth without a usable step (0 from outside the tables) means no bit reduction.
    const auto quantise = [](double* y, int m, int depth) noexcept {
        if (IsUsableBitDepth(depth))
            Quantise(y, m, depth);
    };
    constexpr int kChunk = 64;
    double old[kChunk];
    int done = 0;
    while (bitFadeLeft > 0 && done < n) {
        const int m = std::min({kChunk, n - done, bitFadeLeft});
        double* y = x + done;
        std::copy(y, y + m, old);
        quantise(old, m, fadeFromBits);
        quantise(y, m, bits);
        for (int i = 0; i < m; ++i) {
            const double w = static_cast<double>(bitFadeLength - bitFadeLeft + 1) / bitFadeLength;
            y[i] = old[i] + (y[i] - old[i]) * w;
            --bitFadeLeft;
        }
        done += m;
    }
    if (!liveUsable && done == 0)
        return;
    if (getNoiseOn()) {
        // The noise runs on from the faded samples into the rest, quantised in the same pass.
        const double level = getNoiseLevel();
        noise.AddTo(x, done, level);
        QuantiseAddNoise(x + done, n - done, bits, noise, level);
    } else {
        quantise(x + done, n - done, bits);
    }
}

} // namespace brelvo
