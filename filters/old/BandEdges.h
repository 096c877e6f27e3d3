#pragma once

// Not wired into the plug-in: only the band transforms use it.

#include <cmath>

#include "filters/old/FilterSpec.h"

namespace DspOld {

// The band edges of the band transforms in radians per sample, kept just inside (0, pi)
// so that no tangent below runs into 0 or infinity.
struct BandEdges {
    double wl;
    double wu;

    static BandEdges fromSpec(const FilterSpec& spec) noexcept
    {
        constexpr double twoPi = 6.283185307179586;
        const double w = spec.normWidth * twoPi;
        const double c = (twoPi * spec.centreFrequency) / spec.sampleRate;
        double wl = c - w / 2.0;
        double wu = c + w / 2.0;
        if (wl < 1e-8)
            wl = 1e-8;
        if (wu > 3.141592643589793)
            wu = 3.141592643589793;
        return {wl, wu};
    }

    // cos of the centre over cos of the half width.
    double a() const noexcept { return std::cos((wu + wl) / 2.0) / std::cos((wu - wl) / 2.0); }
};

} // namespace DspOld
