#pragma once

// Cheap sine/cosine and square root used by the fast shelf set-ups of both filter
// generations. They trade accuracy (about 0.1 % for the sine, up to 6 % for the
// root) for speed; callers that need exact coefficients use the maths library.

#include <bit>
#include <cstdint>

namespace DspOld {

namespace detail {

// Parabolic sine approximation for x in [-pi, pi], refined by one correction step.
// The constants are kept as written (not 4/pi and 4/pi^2) so results stay bit-exact.
inline double parabolicSine(double x) noexcept
{
    const double s = (x < 0) ? 1.27323954 * x + (x * 0.405284735) * x : 1.27323954 * x - (x * 0.405284735) * x;
    const double absS = (s < 0) ? -s : s;
    return s + 0.225 * (s * absS - s);
}

} // namespace detail

// Any thread. Sine and cosine of x; x is wrapped once by 2 pi only, so it must lie
// within (-3 pi, 3 pi) for a meaningful result.
inline void fastSinCos(double x, double* sine, double* cosine) noexcept
{
    constexpr double pi = 3.141592653589793;
    constexpr double twoPi = 6.283185307179586;
    constexpr double halfPi = 1.5707963267948966;

    if (x < -pi)
        x += twoPi;
    else if (x > pi)
        x -= twoPi;
    *sine = detail::parabolicSine(x);

    x += halfPi;
    if (x > pi)
        x -= twoPi;
    *cosine = detail::parabolicSine(x);
}

// Any thread. Square root by halving the exponent bits: exact for even powers of
// two, otherwise up to about 6 % off. Not meaningful for negative input.
inline double fastSqrt(double v) noexcept
{
    const auto bits = std::bit_cast<std::int64_t>(v);
    return std::bit_cast<double>((bits >> 1) + std::int64_t{0x1ff8000000000000});
}

} // namespace DspOld
