#pragma once

// A chain of biquad stages whose response is the product of theirs. The stage array
// belongs to the design that owns the cascade and is attached here.

#include "filters/Biquad.h"
#include "filters/Layout.h"

#include <cassert>
#include <vector>

namespace Dsp {

class Cascade {
public:
    Cascade() = default;
    // Copies would keep pointing at the owner's stages.
    Cascade(const Cascade&) = delete;
    Cascade& operator=(const Cascade&) = delete;

    // Owner's thread, once.
    void attachStageStorage(int maxStages, Biquad* stages) noexcept
    {
        m_maxStages = maxStages;
        m_stages = stages;
        m_numStages = 0;
    }

    int getNumStages() const noexcept { return m_numStages; }
    int getMaxStages() const noexcept { return m_maxStages; }
    const Biquad* getStages() const noexcept { return m_stages; }

    const Biquad& operator[](int index) const noexcept
    {
        assert(index >= 0 && index < m_numStages);
        return m_stages[index];
    }

    // Any thread (not the audio path). A cascade without stages answers 1.
    complex_t getResponse(double normalizedFrequency) const noexcept;
    std::vector<PoleZeroEntry> getPoleZeros() const;

    // Scales the first stage; nothing to scale without stages.
    void applyScale(double scale) noexcept;

    // Rebuilds every stage from the layout and scales the chain to the layout's normal gain.
    void setLayout(const Layout& layout) noexcept;

protected:
    int m_numStages = 0;
    int m_maxStages = 0;
    Biquad* m_stages = nullptr;
};

} // namespace Dsp
