#pragma once

// Bilinear transforms with pre-warping from an analog prototype layout into a digital
// layout. Constructing one performs the whole mapping; the object keeps only the
// constants of its point mapping. Frequencies are normalised (Hz / sample rate).

#include "filters/Layout.h"

namespace Dsp {

// The analog frequency 1 lands exactly on the cutoff.
class LowPassTransform {
public:
    LowPassTransform(double normalizedCutoff, Layout& digital, const Layout& analog) noexcept;
    complex_t transform(complex_t s) const noexcept;

private:
    double m_k = 0.0;
};

// Mirrors the low-pass mapping: zeros at infinity land on z = +1.
class HighPassTransform {
public:
    HighPassTransform(double normalizedCutoff, Layout& digital, const Layout& analog) noexcept;
    complex_t transform(complex_t s) const noexcept;

private:
    double m_k = 0.0;
};

// Each analog root becomes two digital roots around the centre; doubles the pole count.
class BandPassTransform {
public:
    BandPassTransform(double normalizedCenter, double normalizedWidth, Layout& digital, const Layout& analog) noexcept;
    ComplexPair transform(complex_t s) const noexcept;

private:
    double m_m = 0.0; // cos of the centre over cos of the half width
    double m_t = 0.0; // 1 / tan of the half width
    double m_e = 0.0; // t^2 (m^2 - 1)
};

// Each analog root becomes two digital roots outside the band; doubles the pole count.
class BandStopTransform {
public:
    BandStopTransform(double normalizedCenter, double normalizedWidth, Layout& digital, const Layout& analog) noexcept;
    ComplexPair transform(complex_t s) const noexcept;

private:
    double m_m = 0.0; // cos of the centre over cos of the half width
    double m_t = 0.0; // tan of the half width
};

} // namespace Dsp
