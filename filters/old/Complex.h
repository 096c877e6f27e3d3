#pragma once

// Complex numbers of the older filter generation: a pair of doubles, real part first.
// Our own type (rather than std::complex) so that every operation has one fixed,
// documented evaluation order and designs come out bit-identical on every compiler.

#include <cmath>
#include <complex>
#include <limits>

namespace DspOld {

struct Complex {
    double re = 0.0;
    double im = 0.0;
};

// A root at infinity is stored as (+inf, 0).
inline constexpr Complex infinity() noexcept
{
    return {std::numeric_limits<double>::infinity(), 0.0};
}

inline bool isInfinity(const Complex& z) noexcept
{
    return std::isinf(z.re);
}

inline Complex operator+(const Complex& a, const Complex& b) noexcept
{
    return {a.re + b.re, a.im + b.im};
}

inline Complex operator-(const Complex& a, const Complex& b) noexcept
{
    return {a.re - b.re, a.im - b.im};
}

inline Complex operator*(const Complex& a, const Complex& b) noexcept
{
    return {a.re * b.re - a.im * b.im, a.re * b.im + a.im * b.re};
}

inline Complex operator*(double s, const Complex& z) noexcept
{
    return {s * z.re, s * z.im};
}

// Division scaled by the larger divisor part (Smith), so intermediate products do not
// overflow; a divisor with a NaN part or a scaled divisor of exactly 0 gives NaN.
inline Complex operator/(const Complex& a, const Complex& b) noexcept
{
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    if (std::isnan(b.re) || std::isnan(b.im))
        return {nan, nan};
    if (std::fabs(b.im) < std::fabs(b.re)) {
        const double ratio = b.im / b.re;
        const double scaled = b.re + ratio * b.im;
        if (std::isnan(scaled) || scaled == 0.0)
            return {nan, nan};
        return {(a.re + a.im * ratio) / scaled, (a.im - a.re * ratio) / scaled};
    }
    if (b.im == 0.0)
        return {nan, nan};
    const double ratio = b.re / b.im;
    const double scaled = b.im + ratio * b.re;
    if (std::isnan(scaled) || scaled == 0.0)
        return {nan, nan};
    return {(a.re * ratio + a.im) / scaled, (a.im * ratio - a.re) / scaled};
}

// Magnitude as the hypotenuse of the two parts.
inline double abs(const Complex& z) noexcept
{
    return std::hypot(z.re, z.im);
}

// Squared magnitude.
inline double norm(const Complex& z) noexcept
{
    return z.re * z.re + z.im * z.im;
}

inline Complex sqrt(const Complex& z) noexcept
{
    const std::complex<double> r = std::sqrt(std::complex<double>(z.re, z.im));
    return {r.real(), r.imag()};
}

inline Complex pow(const Complex& z, double exponent) noexcept
{
    const std::complex<double> r = std::pow(std::complex<double>(z.re, z.im), exponent);
    return {r.real(), r.imag()};
}

} // namespace DspOld
