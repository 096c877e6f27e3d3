#pragma once

#include <cmath>

namespace brelvo {

// One-pole level follower with separate rise and fall coefficients; a coefficient of 0 follows at once.
struct EnvelopeFollower {
    double level = 0.0;
    int sampleRate = 0;
    double riseCoefficient = 0.0;
    double fallCoefficient = 0.0;

    // Audio thread.
    double Step(double p) noexcept
    {
        const double c = p > level ? riseCoefficient : fallCoefficient;
        level = (1.0 - c) * p + c * level;
        return level;
    }
};

// Coefficient with which a follower falls by 60 dB in `ms` at `rate`; 0 (instant) when that time is 0.
inline double SixtyDbCoefficient(int rate, double ms) noexcept
{
    return std::pow(0.001, 1.0 / (static_cast<double>(rate) * ms * 0.001));
}

} // namespace brelvo
