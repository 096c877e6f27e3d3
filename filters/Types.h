#pragma once

// Complex values and the pole/zero records shared by layouts, biquads and designs.

#include <cmath>
#include <complex>
#include <limits>

namespace Dsp {

using complex_t = std::complex<double>;

// A root at infinity (the zeros of an all-pole prototype): +inf real part, 0 imaginary part.
inline complex_t infinity() noexcept
{
    return complex_t(std::numeric_limits<double>::infinity(), 0.0);
}

inline bool is_nan(double v) noexcept
{
    return std::isnan(v);
}

inline bool is_nan(const complex_t& c) noexcept
{
    return std::isnan(c.real()) || std::isnan(c.imag());
}

// Two roots of one second-order section; a lone real root sits in `first` with `second` = 0.
struct ComplexPair {
    complex_t first{};
    complex_t second{};

    ComplexPair() = default;

    // A single root must be real; it becomes `first`.
    explicit ComplexPair(const complex_t& c1) noexcept : first(c1) {}

    ComplexPair(const complex_t& c1, const complex_t& c2) noexcept : first(c1), second(c2) {}

    bool isReal() const noexcept { return first.imag() == 0 && second.imag() == 0; }

    // A conjugate pair, or two non-zero real roots.
    bool isMatchedPair() const noexcept
    {
        if (first.imag() != 0)
            return second == std::conj(first);
        return second.imag() == 0 && second.real() != 0 && first.real() != 0;
    }

    bool is_nan() const noexcept { return Dsp::is_nan(first) || Dsp::is_nan(second); }
};

// Poles and zeros of one second-order (or, with both `second`s 0, first-order) section.
struct PoleZeroEntry {
    ComplexPair poles;
    ComplexPair zeros;

    PoleZeroEntry() = default;

    PoleZeroEntry(const ComplexPair& p, const ComplexPair& z) noexcept : poles(p), zeros(z) {}

    bool isSinglePole() const noexcept { return poles.second == complex_t(0, 0) && zeros.second == complex_t(0, 0); }
};

} // namespace Dsp
