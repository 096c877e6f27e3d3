#pragma once

// One second-order section. Coefficients are kept divided by a0 so the per-sample
// recurrence needs no division; a0 itself is kept to give back the raw values.

#include "filters/Types.h"

#include <vector>

namespace Dsp {

class BiquadPoleState;

class Biquad {
public:
    // Starts as a pass-through so a filter that is run before its first set-up stays defined.
    Biquad() = default;
    explicit Biquad(const BiquadPoleState& state) noexcept;

    double getA0() const noexcept { return m_a0; }
    double getA1() const noexcept { return m_a1; }
    double getA2() const noexcept { return m_a2; }
    double getB0() const noexcept { return m_b0; }
    double getB1() const noexcept { return m_b1; }
    double getB2() const noexcept { return m_b2; }

    // Any thread. Raw coefficients; a0 must be non-zero and none NaN.
    void setCoefficients(double a0, double a1, double a2, double b0, double b1, double b2) noexcept;
    // Any thread. First-order section; pole and zero must be real.
    void setOnePole(complex_t pole, complex_t zero) noexcept;
    // Any thread. Second-order section; a complex pole1 needs its conjugate as pole2.
    void setTwoPole(complex_t pole1, complex_t zero1, complex_t pole2, complex_t zero2) noexcept;
    void setFromPoleZeroEntry(const PoleZeroEntry& entry) noexcept;
    void setFromPoleState(const BiquadPoleState& state) noexcept;
    void makePassThrough() noexcept;
    void applyScale(double scale) noexcept;

    // Any thread (not the audio path). Response at a frequency in cycles per sample.
    complex_t getResponse(double normalizedFrequency) const noexcept;
    std::vector<PoleZeroEntry> getPoleZeros() const;

private:
    // Memory order a0, a1, a2, b1, b2, b0.
    double m_a0 = 1.0;
    double m_a1 = 0.0;
    double m_a2 = 0.0;
    double m_b1 = 0.0;
    double m_b2 = 0.0;
    double m_b0 = 1.0;
};

// The poles, zeros and gain (b0 / a0) of one section, recovered from its coefficients.
class BiquadPoleState : public PoleZeroEntry {
public:
    BiquadPoleState() = default;
    explicit BiquadPoleState(const Biquad& stage) noexcept;

    double gain = 0.0;
};

} // namespace Dsp
