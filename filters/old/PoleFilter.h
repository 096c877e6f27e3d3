#pragma once

// A filter designed from an analog prototype P and a transform T into a cascade of
// up to (N + 1) / 2 stages, with state for Channels channels. All storage is inside
// the object.

#include "filters/old/Cascade.h"
#include "filters/old/CascadeFilter.h"
#include "filters/old/FilterSpec.h"
#include "filters/old/Layout.h"

namespace DspOld {

class PoleFilter : public CascadeFilter, public virtual Layout {
public:
    // Setup thread (between blocks). Designs the filter; the running state is kept.
    virtual void setup(const FilterSpec& spec) noexcept = 0;

protected:
    PoleFilter() = default;
    ~PoleFilter() = default;
};

template <class P, class T, int N, int Channels>
class PoleFilterSpace : public PoleFilter, public LayoutSpace<N>, public CascadeSpace<N> {
public:
    // The analog prototype P with its own layout storage.
    class PrototypeSpace : public P, public LayoutSpace<N> {};

    PoleFilterSpace() noexcept
    {
        m_numChannels = Channels;
        m_state = m_stateStorage;
    }

    void setup(const FilterSpec& spec) noexcept override
    {
        m_analogProto.design(spec);
        m_transform.transform(spec, *this, m_analogProto);
        setLayout(*this);
    }

    // The analog prototype with the layout of the last design.
    const PrototypeSpace& analogPrototype() const noexcept { return m_analogProto; }

private:
    PrototypeSpace m_analogProto;
    T m_transform;
    double m_stateStorage[Channels * CascadeSpace<N>::kMaxStages * 4] = {};
};

} // namespace DspOld
