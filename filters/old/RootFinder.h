#pragma once

// Not wired into the plug-in: only the Bessel design uses it.

// Polynomial root finder: Laguerre's method with deflation, optional polish and sort.

#include "filters/old/Complex.h"
#include "filters/old/Layout.h"

namespace DspOld {

class RootFinder {
public:
    RootFinder(const RootFinder&) = delete; // points into the owner's storage
    RootFinder& operator=(const RootFinder&) = delete;

    // Coefficient k belongs to s^k; fill them before findRoots.
    Complex* coef() noexcept { return m_coef; }
    int maxDegree() const noexcept { return m_maxDegree; }

    // Setup thread. Finds the `degree` roots of the coefficient polynomial into `roots`
    // (whose capacity must be at least `degree`). Roots within 2e-14 relative of the
    // real axis are reported as exactly real. Polish refines each root once more on the
    // undeflated polynomial; sort orders the roots by ascending real part.
    void findRoots(int degree, RootList& roots, bool polish, bool sort) noexcept;

    // Laguerre's method for one root of the degree-m polynomial a, starting from x.
    // Returns false when 80 iterations pass without convergence (x then holds the last
    // estimate). `iterations` receives the number of iterations used.
    static bool refineRoot(int m, const Complex* a, Complex& x, int& iterations) noexcept;

    // Value of the coefficient polynomial at x.
    Complex evaluate(int degree, const Complex& x) const noexcept;

protected:
    RootFinder() = default;
    ~RootFinder() = default;

    int m_maxDegree = 0;
    Complex* m_coef = nullptr;
    Complex* m_work = nullptr;
};

// Storage for polynomials of degree up to N, all coefficients zeroed.
template <int N>
class RootFinderSpace : public virtual RootFinder {
public:
    RootFinderSpace() noexcept
    {
        m_maxDegree = N;
        m_coef = m_coefStorage;
        m_work = m_workStorage;
    }

private:
    Complex m_coefStorage[N + 1] = {};
    Complex m_workStorage[N + 1] = {};
};

} // namespace DspOld
