/*
 * Evaluates and rebuilds a chain of biquads held in storage that the owner attached. setLayout
 * writes one stage per layout pair, then evaluates the chain at the layout's normal frequency and
 * scales it to the normal gain.
 */
#include "filters/Cascade.h"

#include <cmath>
#include <limits>

namespace Dsp {

namespace {

constexpr double twoPi = 6.283185307179586;

} // namespace

complex_t Cascade::getResponse(double normalizedFrequency) const noexcept
{
    const double w = twoPi * normalizedFrequency;
    const complex_t z1(std::cos(-w), std::sin(-w));
    const complex_t z2(std::cos(-2 * w), std::sin(-2 * w));

    complex_t numerator(1.0, 0.0);
    complex_t denominator(1.0, 0.0);
    // The stages' numerators and denominators are multiplied separately and divided once at the
    // end; with no stages both stay 1.
    for (int i = 0; i < m_numStages; ++i) {
        const Biquad& stage = m_stages[i];
        numerator *= stage.getB0() + stage.getB1() * z1 + stage.getB2() * z2;
        denominator *= 1.0 + stage.getA1() * z1 + stage.getA2() * z2;
    }

    if (!std::isfinite(denominator.real()) || !std::isfinite(denominator.imag()) || denominator == complex_t(0, 0)) {
        const double nan = std::numeric_limits<double>::quiet_NaN();
        return complex_t(nan, nan);
    }
    return numerator / denominator;
}

std::vector<PoleZeroEntry> Cascade::getPoleZeros() const
{
    std::vector<PoleZeroEntry> entries;
    entries.reserve(static_cast<std::size_t>(m_numStages));
    for (int i = 0; i < m_numStages; ++i)
        entries.push_back(BiquadPoleState(m_stages[i]));
    return entries;
}

void Cascade::applyScale(double scale) noexcept
{
    // The response is a product, so scaling the first stage's numerator scales the whole chain.
    if (m_numStages > 0)
        m_stages[0].applyScale(scale);
}

void Cascade::setLayout(const Layout& layout) noexcept
{
    const int numPoles = layout.getNumPoles();
    // Three poles give two stages.
    m_numStages = (numPoles + 1) / 2;
    assert(m_numStages <= m_maxStages);

    for (int i = 0; i < m_numStages; ++i) {
        const PoleZeroEntry& pair = layout.getPair(i);
        if (pair.isSinglePole())
            m_stages[i].setOnePole(pair.poles.first, pair.zeros.first);
        else
            m_stages[i].setTwoPole(pair.poles.first, pair.zeros.first, pair.poles.second, pair.zeros.second);
    }

    const complex_t response = getResponse(layout.getNormalW() / twoPi);
    // If the chain answers 0.5 at the normal frequency and the normal gain is 1, the first stage
    // is multiplied by 2. getNormalW is in radians per sample, hence the division by twoPi.
    applyScale(layout.getNormalGain() / std::hypot(response.real(), response.imag()));
}

} // namespace Dsp
