#pragma once

// Poles and zeros in pairs, one pair per second-order section, plus the frequency
// where the finished filter must have a given gain. The pair storage belongs to the
// owner (a design) and is attached here, so a layout never allocates.

#include "filters/Types.h"

#include <cassert>

namespace Dsp {

class Layout {
public:
    Layout() = default;
    // Copies would keep pointing at the owner's storage.
    Layout(const Layout&) = delete;
    Layout& operator=(const Layout&) = delete;

    // Owner's thread, once. The storage holds (maxPoles + 1) / 2 pairs.
    void attachStorage(int maxPoles, PoleZeroEntry* pairs) noexcept
    {
        m_maxPoles = maxPoles;
        m_pairs = pairs;
        m_numPoles = 0;
    }

    void clear() noexcept { m_numPoles = 0; }

    int getNumPoles() const noexcept { return m_numPoles; }
    int getMaxPoles() const noexcept { return m_maxPoles; }

    // Angular frequency (radians per sample) and the gain the filter must have there.
    double getNormalW() const noexcept { return m_normalW; }
    double getNormalGain() const noexcept { return m_normalGain; }

    void setNormalization(double w, double gain) noexcept
    {
        m_normalW = w;
        m_normalGain = gain;
    }

    // One real pole with its real zero; only as the last entry of an odd layout.
    void add(const complex_t& pole, const complex_t& zero) noexcept
    {
        assert(m_numPoles % 2 == 0);
        append(PoleZeroEntry(ComplexPair(pole), ComplexPair(zero)), 1);
    }

    void addPoleZeroConjugatePairs(const complex_t& pole, const complex_t& zero) noexcept
    {
        assert(m_numPoles % 2 == 0);
        append(PoleZeroEntry(ComplexPair(pole, std::conj(pole)), ComplexPair(zero, std::conj(zero))), 2);
    }

    // Two poles and two zeros, each pair conjugate or real.
    void add(const ComplexPair& poles, const ComplexPair& zeros) noexcept
    {
        assert(m_numPoles % 2 == 0);
        append(PoleZeroEntry(poles, zeros), 2);
    }

    const PoleZeroEntry& getPair(int pairIndex) const noexcept
    {
        assert(pairIndex >= 0 && pairIndex < (m_numPoles + 1) / 2);
        return m_pairs[pairIndex];
    }

private:
    void append(const PoleZeroEntry& entry, int poles) noexcept
    {
        assert(m_numPoles + poles <= m_maxPoles);
        m_pairs[m_numPoles / 2] = entry;
        m_numPoles += poles;
    }

    int m_numPoles = 0;
    int m_maxPoles = 0;
    PoleZeroEntry* m_pairs = nullptr;
    double m_normalW = 0.0;
    double m_normalGain = 1.0;
};

} // namespace Dsp
