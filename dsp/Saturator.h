#pragma once

#include <cmath>

namespace brelvo {

// Rational tanh-like curve g / (|g| + c) without the range guard; the shelved clipper
// drives it unguarded.
inline double SaturatorShape(double x) noexcept
{
    const double ax = std::abs(x);
    const double x2 = x * x;
    const double x4 = x2 * x2;
    const double g = x * (ax + 0.773062670268356 + ax * x2 * (0.757118539838817 + 0.0139332362248817 * x4));
    return g / (std::abs(g) + 0.795956503022967);
}

// The analog stage's saturator: close to tanh inside [-1, 1], exactly +-1 outside
// (a deliberate step from about 0.7617 to 1 just past 1).
inline double Saturate(double x) noexcept
{
    if (x > 1.0)
        return 1.0;
    if (x < -1.0)
        return -1.0;
    return SaturatorShape(x);
}

// x clipped to [-1, 1] without branches.
inline double ClipToUnit(double x) noexcept { return std::abs(x / 2 + 0.5) - std::abs(x / 2 - 0.5); }

} // namespace brelvo
