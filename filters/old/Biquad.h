#pragma once

// A single second-order stage and the per-channel filter state that runs it.

#include "filters/old/Cascade.h"
#include "filters/old/CascadeFilter.h"

namespace DspOld {

// A cascade of exactly one stage. Its coefficients come from one of the set-ups of
// the derived designs; until then the stage passes samples through.
class Biquad : public CascadeSpace<1> {
public:
    Biquad() noexcept { m_numStages = 1; }
};

// State for Channels channels of one stage.
template <int Channels>
class BiquadFilter : public CascadeFilter {
public:
    BiquadFilter() noexcept
    {
        m_numChannels = Channels;
        m_state = m_storage;
    }

private:
    double m_storage[Channels * 4] = {};
};

} // namespace DspOld
