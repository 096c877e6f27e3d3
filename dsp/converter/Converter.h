#pragma once

#include "dsp/NoiseGenerator.h"
#include "dsp/converter/Quantiser.h"
#include "dsp/converter/Resampler.h"
#include "filters/old/ButterLowPass.h"

#include <atomic>
#include <cstdint>

namespace brelvo {

// Shared data of the converter models: anti-alias low-pass, quantiser with added noise,
// resampler and their switches. adc and dac add no members; each picks its own steps.
//
// Settings written by the owner from any thread are relaxed atomics read once per block.
// setRates re-designs the filter and must not run while a block is in progress.
class converter {
public:
    // Audio thread. Processes n samples in place.
    virtual void process(double* x, int n) noexcept = 0;

    // Audio thread, or while no block runs. Host is the processing rate. Once the anti-alias
    // filter has run, a new cut-off fades in over kFadeSeconds (see antiAlias).
    void setRates(int host, int target) noexcept;
    // Audio thread, or while no block runs: the processing rate alone, for the fades of a model
    // without a resampler.
    void setProcessingRate(int host) noexcept { rate = host; }
    // Audio thread, or while no block runs. Clears the anti-alias filter and the resampler's
    // history, so nothing the converter heard before reaches a later block. The noise runs on.
    void reset() noexcept;

    // Audio thread: the anti-alias filter was skipped (switched off, or the whole converter).
    // It comes back from rest and fades in from the dry signal over kFadeSeconds: switched in
    // on a running signal, from rest or from what it heard before the gap, it would ring.
    void markAntiAliasSkipped() noexcept { antiAliasSkipped = true; }

    // Any thread.
    void setBitDepth(int bits) noexcept { bitDepth.store(bits, std::memory_order_relaxed); }
    void setNoiseLevel(double level) noexcept { noiseLevel.store(level, std::memory_order_relaxed); }
    void setNoiseOn(bool on) noexcept { noiseOn.store(on, std::memory_order_relaxed); }
    void setInterpolation(int mode) noexcept { resampler.setMode(mode); }
    void setAntiAliasOn(bool on) noexcept { antiAliasOn.store(on, std::memory_order_relaxed); }
    void setBitReductionOn(bool on) noexcept { bitReductionOn.store(on, std::memory_order_relaxed); }
    void setResampleOn(bool on) noexcept { resampleOn.store(on, std::memory_order_relaxed); }

    int getBitDepth() const noexcept { return bitDepth.load(std::memory_order_relaxed); }
    double getNoiseLevel() const noexcept { return noiseLevel.load(std::memory_order_relaxed); }
    bool getNoiseOn() const noexcept { return noiseOn.load(std::memory_order_relaxed); }
    int getInterpolation() const noexcept { return resampler.getMode(); }
    bool getAntiAliasOn() const noexcept { return antiAliasOn.load(std::memory_order_relaxed); }
    bool getBitReductionOn() const noexcept { return bitReductionOn.load(std::memory_order_relaxed); }
    bool getResampleOn() const noexcept { return resampleOn.load(std::memory_order_relaxed); }

    // Audio thread, or while no block runs.
    double getCutoff() const noexcept { return cutoff; }
    // Samples the running anti-alias fade still needs (0 when none runs).
    int getFadeLeft() const noexcept { return fadeLeft; }

    // A new bit depth crosses from the old depth's samples over this time: its different DC
    // offset (the quantiser floors) would otherwise step through the DC blockers after it.
    static constexpr double kBitFadeSeconds = 0.05;
    // A cut-off change crosses from the old filter to the new one over this time.
    static constexpr double kFadeSeconds = 0.002;
    double getStep() const noexcept { return resampler.getStep(); }

protected:
    explicit converter(bool noiseOnAtStart) noexcept;
    // Not virtual: owners keep and delete each model through its own type.
    ~converter() = default;

    // Audio thread: the steps the models combine.
    void antiAlias(double* x, int n) noexcept;
    // In place of antiAlias while the filter is switched off: a filter switched out while it
    // ran fades from its output to the dry signal over kFadeSeconds.
    void antiAliasOff(double* x, int n) noexcept;
    // antiAlias of a left and a right converter, the two filters side by side. The blocks share no
    // sample.
    static void antiAliasPair(converter& left, converter& right, double* l, double* r, int n) noexcept
    {
        if (left.antiAliasSteady() && right.antiAliasSteady()) {
            if (n > 0)
                left.antiAliasRan = right.antiAliasRan = true;
            if (left.pairedStamps[0] != left.filterStamp || left.pairedStamps[1] != right.filterStamp) {
                DspOld::CascadeFilter::gatherPair(left.pairLanes, left.filter(), right.filter());
                left.pairedStamps[0] = left.filterStamp;
                left.pairedStamps[1] = right.filterStamp;
            }
            DspOld::CascadeFilter::processPair(left.pairLanes, left.filter(), right.filter(),
                                               static_cast<std::uint64_t>(n), l, r);
            return;
        }
        left.antiAlias(l, n);
        right.antiAlias(r, n);
    }
    // Inline, as it runs for every block of every model: at the depth in use, without a fade, the
    // quantiser's step is the one kept since the depth arrived.
    void reduceBits(double* x, int n) noexcept
    {
        const int bits = getBitDepth();
        if (bits != liveBits || bitFadeLeft > 0) [[unlikely]] {
            reduceBitsChanging(x, n, bits);
            return;
        }
        if (!liveUsable)
            return;
        if (getNoiseOn())
            QuantiseAddNoise(x, n, liveStep, noise, noise.Factor(getNoiseLevel()));
        else
            Quantise(x, n, liveStep);
    }
    void resample(double* x, int n) noexcept { resampler.process(x, n); }

private:
    using AntiAliasFilter = DspOld::ButterLowPass<6, 1>;

    AntiAliasFilter& filter() noexcept { return antiAliasFilters[active]; }
    // A new cut-off: designed at once, or faded to once the filter has run.
    void applyCutoff(double c) noexcept;
    // Designs the idle filter from rest and starts the fade to it.
    void startFade(double c) noexcept;
    // Starts a fade of kFadeSeconds into the active filter.
    void beginFade() noexcept;
    int fadeSamples(double seconds) const noexcept;
    static void designFilter(AntiAliasFilter& f, double c) noexcept;
    void antiAliasFading(double* x, int n) noexcept;
    // The filter in use alone, its output not crossing from or to anything else.
    bool antiAliasSteady() const noexcept
    {
        return antiAliasUsable && fadeLeft == 0 && !cutoffWaiting && !antiAliasSkipped;
    }
    // reduceBits where the depth changed or a cross-fade from an earlier depth runs.
    void reduceBitsChanging(double* x, int n, int bits) noexcept;

    // Two filters: a new cut-off is designed into the idle one, which starts from rest while the
    // other goes on with its own state, and the output crosses from the one to the other. The
    // same state under new coefficients would ring up to the clip level.
    AntiAliasFilter antiAliasFilters[2];
    int active = 0;
    // Names the active filter's coefficients: a new stamp, unique among all converters, at every
    // design and every switch of filters.
    std::uint64_t filterStamp;
    // As the left one of a pair: the two active filters' coefficients side by side, and the stamps
    // of the left's and the right's filter they were gathered under.
    DspOld::CascadeFilter::PairLanes pairLanes;
    std::uint64_t pairedStamps[2] = {0, 0};
    // False until setRates finds a cut-off strictly between 0 and half the rate: at or
    // above it the design has poles on or outside the unit circle, and there is nothing
    // to remove anyway. An unusable filter passes the samples through.
    bool antiAliasUsable = false;
    double cutoff = 0.0;
    bool antiAliasRan = false;
    bool antiAliasSkipped = false;
    // The depth reduceBits last used (-1 before the first block), whether it is usable and its step,
    // and the running cross-fade from an earlier depth.
    int liveBits = -1;
    bool liveUsable = false;
    QuantiserStep liveStep;
    int fadeFromBits = 0;
    int bitFadeLength = 0;
    int bitFadeLeft = 0;
    // The running fade out of a filter switched off: samples left of fadeOutLength.
    int fadeOutLength = 0;
    int fadeOutLeft = 0;
    // The running fade: samples left of fadeLength, and whether the filter faded from was usable.
    int fadeLength = 0;
    int fadeLeft = 0;
    bool fadeFromUsable = false;
    // A cut-off that arrived during a fade, applied when it ends.
    bool cutoffWaiting = false;
    double waitingCutoff = 0.0;
    int rate = 0;
    NoiseGenerator noise;
    std::atomic<int> bitDepth{24};
    std::atomic<double> noiseLevel{1.0};
    std::atomic<bool> noiseOn;
    Resampler resampler;
    std::atomic<bool> antiAliasOn{true};
    std::atomic<bool> bitReductionOn{true};
    std::atomic<bool> resampleOn{true};
};

} // namespace brelvo
