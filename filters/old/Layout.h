#pragma once

// Pole/zero layouts: an analog prototype fills one, a transform maps it into the
// z-plane, and a cascade turns the digital one into second-order stages.

#include "filters/old/Complex.h"

namespace DspOld {

// A list of complex roots whose storage belongs to the enclosing LayoutSpace.
class RootList {
public:
    RootList(int capacity, Complex* roots) noexcept : m_capacity(capacity), m_roots(roots) {}
    RootList(const RootList&) = delete; // points into its owner's storage
    RootList& operator=(const RootList&) = delete;

    int capacity() const noexcept { return m_capacity; }
    int count() const noexcept { return m_count; }
    void setCount(int count) noexcept { m_count = count; }

    Complex& operator[](int i) noexcept { return m_roots[i]; }
    const Complex& operator[](int i) const noexcept { return m_roots[i]; }

private:
    int m_capacity;
    Complex* m_roots;
    int m_count = 0;
};

// Poles, zeros and the point (radians per sample once digital) where the finished
// cascade is scaled to the normal gain. Storage comes from LayoutSpace<N>.
class Layout {
public:
    Layout(const Layout&) = delete; // the list pointers refer to the owner's storage
    Layout& operator=(const Layout&) = delete;

    RootList& poles() noexcept { return *m_poles; }
    const RootList& poles() const noexcept { return *m_poles; }
    RootList& zeros() noexcept { return *m_zeros; }
    const RootList& zeros() const noexcept { return *m_zeros; }

    double normalW() const noexcept { return m_normalW; }
    double normalGain() const noexcept { return m_normalGain; }
    void setNormal(double w, double gain) noexcept
    {
        m_normalW = w;
        m_normalGain = gain;
    }

protected:
    Layout() = default;
    ~Layout() = default;

    RootList* m_poles = nullptr;
    RootList* m_zeros = nullptr;
    double m_normalW = 0.0;
    double m_normalGain = 1.0;
};

// Layout storage for up to N poles and N zeros.
template <int N>
class LayoutSpace : public virtual Layout {
public:
    LayoutSpace() noexcept
    {
        m_poles = &m_poleList;
        m_zeros = &m_zeroList;
    }

private:
    Complex m_poleStorage[N] = {};
    Complex m_zeroStorage[N] = {};
    RootList m_poleList{N, m_poleStorage};
    RootList m_zeroList{N, m_zeroStorage};
};

} // namespace DspOld
