#pragma once

// Not wired into the plug-in: a prototype the older generation offers; nothing in the program calls it.

// Elliptic (Cauer) analog low-pass prototype: ripple in the pass band, zeros in the
// stop band, the transition sharpened by the roll-off.

#include "filters/old/FilterSpec.h"
#include "filters/old/Prototype.h"

namespace DspOld {

class Elliptic : public Prototype {
public:
    static constexpr int kMaxOrder = 49;
    // Bound on the quadratic-factor iteration; well-conditioned designs need a few dozen.
    static constexpr int kMaxFactorIterations = 1000;

    // Setup thread. Reads order (1 to kMaxOrder), pass-band ripple and roll-off.
    void design(const FilterSpec& spec) noexcept;

    // Whether every quadratic factor of the last design converged within the bound.
    bool converged() const noexcept { return m_converged; }

    // Complete elliptic integral of the first kind K(x) by the ascending Landen
    // transformation; `angles` receives up to kMaxOrder modular angles.
    static double integral(double x, double* angles) noexcept;

    // The nome series sum of sin((2n+1) u) v / (1 - v^2), v = q^(n + 1/2), stopping after
    // the first term with v below 1e-7.
    static double nomeSeries(double u, double q) noexcept;

    // Multiplies the polynomial p (coefficient k of x^k, `degree` in and out) by (x + r).
    static void multiplyByRoot(double* p, int& degree, double r) noexcept;

    // Coefficient of x^(2m) of the square of sum e_j x^(2j), j = 0 to count - 1.
    static double squaredCoefficient(const double* e, int count, int m) noexcept;

private:
    int findQuadraticFactors(double* poly, int degree) noexcept;

    static constexpr int kHalf = kMaxOrder / 2 + 2;

    double m_angles[kMaxOrder] = {};
    double m_zeroFreq[kHalf + 1] = {}; // 1-based, entry half + 1 is a far-away sentinel
    double m_w[kHalf] = {};
    double m_p[kMaxOrder + 1] = {};
    double m_even[kMaxOrder + 1] = {};
    double m_q[kMaxOrder + 1] = {};
    double m_poly[kMaxOrder + 1] = {};
    double m_quotient[kMaxOrder + 1] = {};
    double m_derivative[kMaxOrder + 1] = {};
    double m_factorB[kHalf] = {};
    double m_factorC[kHalf] = {};
    bool m_converged = true;
};

} // namespace DspOld
