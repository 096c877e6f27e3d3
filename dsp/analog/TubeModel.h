#pragma once

// Not wired into the plug-in: the analog stage's model 2, which the plug-in never selects.

#include "dsp/analog/OnePoleFilter.h"
#include "dsp/analog/TubeTable.h"

namespace brelvo {

// Triode stage by table lookup: low-pass, plate curve, DC blocker. It always runs at its
// own fixed rate of 44100 Hz, whatever the rate of the stage around it.
class TubeModel {
public:
    TubeModel() noexcept;

    // Set-up (not while a block runs): designs both filters for the fixed rate and clears them.
    void Setup() noexcept;

    // Audio thread.
    double ProcessSample(double v) noexcept;

private:
    static constexpr int rate = 44100;
    static constexpr double bias = 1.205726;
    static constexpr double plateResistance = 100000.0;
    static constexpr double cathodeResistance = 820.0;
    static constexpr double supplyOffset = 350.0;

    const TubeTable* table;
    OnePoleFilter lowPass;
    OnePoleFilter dcBlocker;
};

} // namespace brelvo
