#pragma once

// Cookbook shelving filters with slope S: a low shelf and a high shelf, each as a
// coefficient set-up (BiquadLs, BiquadHs) and as a ready-to-run filter with state for
// Channels channels (BiquadLowShelf, BiquadHighShelf).

#include "filters/old/Biquad.h"

namespace DspOld {

class BiquadLs : public Biquad {
public:
    // Setup thread (between blocks). normFreq is frequency / sample rate, gainDb the shelf
    // gain, slope the shelf slope S. A negative radicand gives NaN coefficients.
    void setup(double normFreq, double gainDb, double slope) noexcept;
    // As setup, with fastSinCos and fastSqrt instead of the maths library.
    void setupFast(double normFreq, double gainDb, double slope) noexcept;
    // From precomputed cos w0, A = 10^(gainDb/40) and sq = 2 sqrt(A) alpha.
    void setupFromTrig(double cosW0, double A, double sq) noexcept;
};

class BiquadHs : public Biquad {
public:
    // Setup thread (between blocks). Arguments as for BiquadLs.
    void setup(double normFreq, double gainDb, double slope) noexcept;
    void setupFast(double normFreq, double gainDb, double slope) noexcept;
    void setupFromTrig(double cosW0, double A, double sq) noexcept;
};

template <int Channels>
class BiquadLowShelf : public BiquadLs, public BiquadFilter<Channels> {
};

template <int Channels>
class BiquadHighShelf : public BiquadHs, public BiquadFilter<Channels> {
};

} // namespace DspOld
