#pragma once

// Not wired into the plug-in: the analog stage's models 1 and 2, which the plug-in never selects.

#include "filters/old/BiquadShelf.h"

namespace brelvo {

// Shelf-boosted soft clipper: two low shelves lift the lows before an unguarded
// saturating curve, two mirror shelves take them back after it.
class ShelvedClipper {
public:
    // Set up for its construction rate, so processing is defined even before the stage
    // sets its own rate.
    ShelvedClipper() noexcept;

    // Set-up (not while a block runs): re-designs the four shelves; their state carries on.
    void SetSampleRate(int rate) noexcept;

    // Audio thread.
    void Process(double* x, int n) noexcept;

private:
    int sampleRate = 44100;
    DspOld::BiquadLowShelf<1> boostLow; // +10 dB at 120 Hz
    DspOld::BiquadLowShelf<1> boostMid; // +6 dB at 850 Hz
    DspOld::BiquadLowShelf<1> cutLow;   // -10 dB at 120 Hz
    DspOld::BiquadLowShelf<1> cutMid;   // -6 dB at 850 Hz
};

} // namespace brelvo
