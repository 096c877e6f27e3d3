#pragma once

// Normalised analog Butterworth prototypes as s-plane poles and zeros. Each remembers
// what it last designed, so a change of cutoff or sample rate skips the trigonometry.

#include "filters/Layout.h"

namespace Dsp::Butterworth {

// Low-pass: poles on the unit circle, zeros at infinity; 1 at s = 0, 1/sqrt(2) at s = j.
class AnalogLowPassPrototype : public Layout {
public:
    AnalogLowPassPrototype() noexcept;

    // Any thread; no allocation.
    void design(int numPoles) noexcept;

    int getCachedOrder() const noexcept { return m_cachedOrder; }

private:
    int m_cachedOrder = -1;
};

// Low shelf: 10^(gainDb/20) at s = 0, half of gainDb at s = j, 1 toward infinity.
class AnalogLowShelfPrototype : public Layout {
public:
    AnalogLowShelfPrototype() noexcept;

    // Any thread; no allocation.
    void design(int numPoles, double gainDb) noexcept;

    int getCachedOrder() const noexcept { return m_cachedOrder; }
    double getCachedGainDb() const noexcept { return m_cachedGainDb; }

private:
    int m_cachedOrder = -1;
    double m_cachedGainDb = 0.0;
};

} // namespace Dsp::Butterworth
