/*
 * Turns poles and zeros into the coefficients of one second-order section, evaluates its frequency
 * response, and solves stored coefficients back into poles, zeros and gain. Every set-up ends in
 * setCoefficients, which divides by a0. BiquadPoleState multiplies by a0 again before solving each
 * quadratic.
 */
#include "filters/Biquad.h"

#include <cmath>
#include <limits>

namespace Dsp {

namespace {

constexpr double twoPi = 6.283185307179586;

complex_t nanComplex() noexcept
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    return complex_t(nan, nan);
}

bool isFiniteNonZero(const complex_t& c) noexcept
{
    return std::isfinite(c.real()) && std::isfinite(c.imag()) && c != complex_t(0, 0);
}

} // namespace

Biquad::Biquad(const BiquadPoleState& state) noexcept
{
    setFromPoleState(state);
}

// Every value is divided by a0, while a0 itself is kept raw: with a0 = 2 and a1 = 1 the stored a1
// is 0.5, and getA0 times getA1 gives back 1.
void Biquad::setCoefficients(double a0, double a1, double a2, double b0, double b1, double b2) noexcept
{
    m_a0 = a0;
    m_a1 = a1 / a0;
    m_a2 = a2 / a0;
    m_b0 = b0 / a0;
    m_b1 = b1 / a0;
    m_b2 = b2 / a0;
}

void Biquad::setOnePole(complex_t pole, complex_t zero) noexcept
{
    // Numerator z^-1 - q keeps the zero where the layout put it.
    setCoefficients(1.0, -pole.real(), 0.0, -zero.real(), 1.0, 0.0);
}

void Biquad::setTwoPole(complex_t pole1, complex_t zero1, complex_t pole2, complex_t zero2) noexcept
{
    double a1;
    double a2;
    // A NaN imaginary part takes the complex branch too, so it shows up in the result.
    if (!(pole1.imag() == 0)) {
        a1 = -2 * pole1.real();
        a2 = pole1.real() * pole1.real() + pole1.imag() * pole1.imag();
    } else {
        a1 = -(pole1.real() + pole2.real());
        a2 = pole1.real() * pole2.real();
    }

    double b1;
    double b2;
    if (!(zero1.imag() == 0)) {
        b1 = -2 * zero1.real();
        b2 = zero1.real() * zero1.real() + zero1.imag() * zero1.imag();
    } else {
        b1 = -(zero1.real() + zero2.real());
        b2 = zero1.real() * zero2.real();
    }

    // The numerator starts with b0 = 1, so the section carries no gain of its own until applyScale
    // sets it.
    setCoefficients(1.0, a1, a2, 1.0, b1, b2);
}

void Biquad::setFromPoleZeroEntry(const PoleZeroEntry& entry) noexcept
{
    if (entry.isSinglePole())
        setOnePole(entry.poles.first, entry.zeros.first);
    else
        setTwoPole(entry.poles.first, entry.zeros.first, entry.poles.second, entry.zeros.second);
}

void Biquad::setFromPoleState(const BiquadPoleState& state) noexcept
{
    setFromPoleZeroEntry(state);
    applyScale(state.gain);
}

void Biquad::makePassThrough() noexcept
{
    setCoefficients(1.0, 0.0, 0.0, 1.0, 0.0, 0.0);
}

// Only the numerator is multiplied, so the poles and zeros stay where they were.
void Biquad::applyScale(double scale) noexcept
{
    m_b0 *= scale;
    m_b1 *= scale;
    m_b2 *= scale;
}

complex_t Biquad::getResponse(double normalizedFrequency) const noexcept
{
    const double w = twoPi * normalizedFrequency;
    const complex_t z1(std::cos(-w), std::sin(-w));
    const complex_t z2 = z1 * z1;
    const complex_t numerator = m_b0 + m_b1 * z1 + m_b2 * z2;
    // z1 is e^(-jw). At frequency 0 it is 1, and the response is (b0 + b1 + b2) / (1 + a1 + a2),
    // which is 1 for a pass-through.
    const complex_t denominator = 1.0 + m_a1 * z1 + m_a2 * z2;
    // A zero or non-finite denominator gives NaN in both parts instead of an infinity.
    if (!isFiniteNonZero(denominator))
        return nanComplex();
    return numerator / denominator;
}

std::vector<PoleZeroEntry> Biquad::getPoleZeros() const
{
    return {static_cast<const PoleZeroEntry&>(BiquadPoleState(*this))};
}

BiquadPoleState::BiquadPoleState(const Biquad& stage) noexcept
{
    const double a0 = stage.getA0();
    const double A1 = a0 * stage.getA1();
    const double A2 = a0 * stage.getA2();
    const double B0 = a0 * stage.getB0();
    const double B1 = a0 * stage.getB1();
    const double B2 = a0 * stage.getB2();

    // Both second-order coefficients at zero mean a first-order section. setOnePole(0.5, -1)
    // stores a1 = -0.5 and b0 = b1 = 1, and reads back as pole 0.5 and zero -1.
    if (A2 == 0 && B2 == 0) {
        poles.first = -A1;
        zeros.first = -B0 / B1;
    } else {
        // Principal root of a real discriminant: a negative one gives +j times its root,
        // so the first root of a complex pair has the negative imaginary part.
        const complex_t d = std::sqrt(complex_t(A1 * A1 - 4 * a0 * A2, 0.0));
        // With a1 = -1, a2 = 0.5 and a0 = 1, d is j, so poles.first is 0.5 - 0.5j and poles.second
        // is 0.5 + 0.5j.
        poles.first = -(A1 + d) / (2 * a0);
        poles.second = (d - A1) / (2 * a0);

        const complex_t e = std::sqrt(complex_t(B1 * B1 - 4 * B0 * B2, 0.0));
        zeros.first = -(B1 + e) / (2 * B0);
        zeros.second = (e - B1) / (2 * B0);
    }
    gain = B0 / a0;
}

} // namespace Dsp
