#pragma once
// The pre-emphasis and de-emphasis bands: two high shelves framing the chain.

#include <algorithm>

#include "dsp/band/FilterBand.h"
#include "dsp/band/FilterBandKinds.h"

namespace brelvo {

// Threads: the owner serialises every set-up (constructor, Reset, SetChannels, SetFrequency,
// SetGain, LeaveSetUpsToProcess) with PreEmphasis and DeEmphasis, as the bands require; once the
// bands leave their set-ups to their own Process, a skipped band keeps what it is given until it
// runs again.
class EmphasisPair {
public:
    enum Band { kPre = 0, kDe = 1 };

    static constexpr int kHighShelf = 13;
    static constexpr double kShelfSlope = 0.7;
    // The shelf designs fall apart at and above the Nyquist frequency of the rate their band runs at
    // (coefficients that are no number): they get at most this share of that rate, a little below
    // half, so a shelf asked for beyond it acts as one just under Nyquist.
    static constexpr double kHighestShelfShare = 0.45;

    // Owner's thread (allocates): the pre-emphasis band, then the de-emphasis band, as high shelves
    // of slope 0.7 at `rate` (whole Hz) for two channels; frequency and gain as the bands start.
    explicit EmphasisPair(int rate);
    EmphasisPair(const EmphasisPair&) = delete;
    EmphasisPair& operator=(const EmphasisPair&) = delete;

    // Every reset: both bands forget what they filtered and glide to `processingRate`, at once where
    // their frequency lies at or above the old rate's Nyquist frequency; kind and slope stay. Frequencies given after it are kept
    // below that rate's Nyquist frequency.
    void Reset(int processingRate);
    // Both bands filter this many channels (limited to 0..2).
    void SetChannels(int channels) noexcept;
    // A frequency parameter's value, truncated to whole Hz and capped (ShelfFrequency).
    void SetFrequency(Band band, double hz);
    void SetGain(Band band, double dB);
    // From now on the bands leave their set-ups to their own Process (see FilterBand).
    void LeaveSetUpsToProcess() noexcept;

    // Audio thread, each slice in place. `gain` is the band's gain as the chain last saw it: a band
    // is skipped while that is exactly 0 (a NaN runs it), once its glide to 0 dB has ended; skipping
    // it at once would drop its whole boost or cut in one sample while the other band still glides.
    // (Inline: most slices skip both bands, and then they cost no call.)
    void PreEmphasis(double* const* channels, int frames, double gain) noexcept { Run(kPre, channels, frames, gain); }
    void DeEmphasis(double* const* channels, int frames, double gain) noexcept { Run(kDe, channels, frames, gain); }

    // Any thread for the settings, the owner's for the designs.
    const FilterBand& PreBand() const noexcept { return bands[kPre]; }
    const FilterBand& DeBand() const noexcept { return bands[kDe]; }

    // The frequency a band running at `bandRate` gets for `hz`: whole Hz, kept below that rate's
    // Nyquist frequency. A rate not yet known (0 or less) leaves the value as it is.
    static int ShelfFrequency(double hz, int bandRate) noexcept;

private:
    void Run(Band band, double* const* channels, int frames, double gain) noexcept
    {
        int& left = glideLeft[band];
        if (gain != 0.0) {
            left = FilterBandKinds::kTransitionLength;
        } else if (left > 0) {
            left -= std::min(left, frames);
        } else {
            return;
        }
        bands[band].Process(channels, frames);
    }

    FilterBand bands[2];
    int rate;
    // Audio thread: frames each band still runs after its gain reached 0 dB.
    int glideLeft[2] = {0, 0};
};

} // namespace brelvo
