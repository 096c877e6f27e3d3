/*
 * Implements the Butterworth set-ups. Each one clamps the order, designs the analog prototype into
 * storage that PoleFilter attached beforehand, and maps it onto the digital layout with
 * frequencies divided by the sample rate. It then hands that layout to setLayout, which builds the
 * biquad stages and scales them. The prototype's cache makes repeated set-ups at one order cheap.
 */
#include "filters/Butterworth.h"

#include "filters/Transforms.h"

namespace Dsp::Butterworth {

namespace {

constexpr double pi = 3.141592653589793;

} // namespace

std::vector<PoleZeroEntry> PoleFilterBase::getPoleZeros() const
{
    // There is one entry per section, rounding up for an odd pole count: 5 poles give 3 entries,
    // the last of them a single pole.
    const int numPairs = (m_digitalLayout.getNumPoles() + 1) / 2;
    std::vector<PoleZeroEntry> entries;
    entries.reserve(static_cast<std::size_t>(numPairs));
    for (int i = 0; i < numPairs; ++i)
        entries.push_back(m_digitalLayout.getPair(i));
    return entries;
}

int PoleFilterBase::limitOrder(int order, int maxOrder) noexcept
{
    // Order 0 or below becomes 1, and order 12 with a maximum of 8 becomes 8.
    if (order < 1)
        return 1;
    return order > maxOrder ? maxOrder : order;
}

void LowPassBase::setup(int order, double sampleRate, double cutoffFrequency) noexcept
{
    m_analogPrototype.design(limitOrder(order, m_analogPrototype.getMaxPoles()));
    // Frequencies go in as cycles per sample: 1000 Hz at 48000 Hz is about 0.0208.
    LowPassTransform(cutoffFrequency / sampleRate, m_digitalLayout, m_analogPrototype);
    setLayout(m_digitalLayout);
}

void HighPassBase::setup(int order, double sampleRate, double cutoffFrequency) noexcept
{
    m_analogPrototype.design(limitOrder(order, m_analogPrototype.getMaxPoles()));
    // The same low-pass prototype as LowPassBase is used; only the transform differs.
    HighPassTransform(cutoffFrequency / sampleRate, m_digitalLayout, m_analogPrototype);
    setLayout(m_digitalLayout);
}

void LowShelfBase::setup(int order, double sampleRate, double cutoffFrequency, double gainDb) noexcept
{
    m_analogPrototype.design(limitOrder(order, m_analogPrototype.getMaxPoles()), gainDb);
    LowPassTransform(cutoffFrequency / sampleRate, m_digitalLayout, m_analogPrototype);
    setLayout(m_digitalLayout);
}

void HighShelfBase::setup(int order, double sampleRate, double cutoffFrequency, double gainDb) noexcept
{
    m_analogPrototype.design(limitOrder(order, m_analogPrototype.getMaxPoles()), gainDb);
    HighPassTransform(cutoffFrequency / sampleRate, m_digitalLayout, m_analogPrototype);
    setLayout(m_digitalLayout);
}

void BandPassBase::setup(int order, double sampleRate, double centerFrequency, double widthFrequency) noexcept
{
    m_analogPrototype.design(limitOrder(order, m_analogPrototype.getMaxPoles()));
    BandPassTransform(centerFrequency / sampleRate, widthFrequency / sampleRate, m_digitalLayout, m_analogPrototype);
    setLayout(m_digitalLayout);
}

void BandStopBase::setup(int order, double sampleRate, double centerFrequency, double widthFrequency) noexcept
{
    m_analogPrototype.design(limitOrder(order, m_analogPrototype.getMaxPoles()));
    BandStopTransform(centerFrequency / sampleRate, widthFrequency / sampleRate, m_digitalLayout, m_analogPrototype);
    setLayout(m_digitalLayout);
}

void BandShelfBase::setup(int order, double sampleRate, double centerFrequency, double widthFrequency,
                          double gainDb) noexcept
{
    m_analogPrototype.design(limitOrder(order, m_analogPrototype.getMaxPoles()), gainDb);
    BandPassTransform(centerFrequency / sampleRate, widthFrequency / sampleRate, m_digitalLayout, m_analogPrototype);
    // Normalised at the end of the spectrum farther from the band.
    m_digitalLayout.setNormalization(centerFrequency / sampleRate < 0.25 ? pi : 0.0, 1);
    setLayout(m_digitalLayout);
}

} // namespace Dsp::Butterworth
