/*
 * Places the s-plane poles and zeros of the normalised Butterworth low-pass and low-shelf
 * prototypes, skipping the work when the order and gain match the last design.
 */
#include "filters/ButterworthPrototypes.h"

#include <cmath>

namespace Dsp::Butterworth {

namespace {

constexpr double pi = 3.141592653589793;
constexpr double halfPi = 1.5707963267948966;

} // namespace

AnalogLowPassPrototype::AnalogLowPassPrototype() noexcept
{
    setNormalization(0, 1);
}

void AnalogLowPassPrototype::design(int numPoles) noexcept
{
    if (numPoles == m_cachedOrder)
        return;
    m_cachedOrder = numPoles;
    clear();

    const double n2 = 2.0 * numPoles;
    for (int k = 0; k < numPoles / 2; ++k) {
        // For order 2, k = 0 gives theta = 3pi/4, a pole pair at -0.707 ± 0.707j; an odd order
        // adds the real pole -1.
        const double theta = ((2 * k + 1) * pi) / n2 + halfPi;
        addPoleZeroConjugatePairs(complex_t(std::cos(theta), std::sin(theta)), infinity());
    }
    if (numPoles % 2 != 0)
        add(complex_t(-1, 0), infinity());
}

AnalogLowShelfPrototype::AnalogLowShelfPrototype() noexcept
{
    setNormalization(pi, 1);
}

void AnalogLowShelfPrototype::design(int numPoles, double gainDb) noexcept
{
    if (numPoles == m_cachedOrder && gainDb == m_cachedGainDb)
        return;
    m_cachedGainDb = gainDb;
    m_cachedOrder = numPoles;
    clear();

    const double n2 = 2.0 * numPoles;
    // g is the 2n-th root of the linear gain. Order 1 at 6.02 dB gives g ≈ 1.414, pole -0.707 and
    // zero -1.414, so the response at s = 0 is g^2 ≈ 2.
    const double g = std::pow(std::pow(10.0, gainDb / 20), 1 / n2);
    for (int k = 0; k < numPoles / 2; ++k) {
        const double theta = (0.5 - (2 * k + 1) / n2) * pi;
        const complex_t u(std::cos(theta), std::sin(theta));
        addPoleZeroConjugatePairs(-(1 / g) * u, -g * u);
    }
    if (numPoles % 2 != 0)
        add(complex_t(-1 / g, 0), complex_t(-g, 0));
}

} // namespace Dsp::Butterworth
