/*
 * Places the poles and zeros of Chebyshev analog prototypes directly in the s-plane, then fixes
 * the gain through setNormal. Each design turns its dB figures into an epsilon or into shelf
 * constants, derives hyperbolic offsets from them and spaces the order's roots by angle. The type
 * II variants take reciprocals of such roots.
 */
#include "filters/old/Chebyshev.h"

#include <cmath>

namespace DspOld {

namespace {

constexpr double kPi = 3.141592653589793;
constexpr double kLn10 = 2.302585092994046;

double asinhByLog(double y) noexcept
{
    return std::log(y + std::sqrt(y * y + 1.0));
}

} // namespace

void ChebyshevI::design(const FilterSpec& spec) noexcept
{
    const int n = spec.order;
    const double ripple = spec.passbandRippleDb;
    // epsilon squared = 10^(ripple/10) - 1: a 1 dB ripple gives 0.2589, so mu is about 0.714 for n
    // = 2.
    const double eps2 = 1.0 / std::exp((-ripple / 10.0) * kLn10) - 1.0;
    const double mu = asinhByLog(1.0 / std::sqrt(eps2)) / n;
    const double sinhMu = std::sinh(mu);
    const double coshMu = std::cosh(mu);

    poles().setCount(n);
    zeros().setCount(n);
    for (int k = 0; k < n; ++k) {
        // Angles span -(n-1)pi/(2n) to (n-1)pi/(2n), so cos t > 0 keeps the poles in the left
        // half-plane for a positive ripple, and the sin t values pair them as conjugates.
        const double t = (2 * k + 1 - n) * kPi / (2 * n);
        poles()[k] = {-sinhMu * std::cos(t), coshMu * std::sin(t)};
        zeros()[k] = infinity();
    }
    setNormal(0.0, (n & 1) ? 1.0 : std::pow(10.0, -ripple / 20.0));
}

void ChebyshevII::design(const FilterSpec& spec) noexcept
{
    const int n = spec.order;
    const double eps2 = 1.0 / (std::pow(10.0, spec.stopBandDb / 10.0) - 1.0);
    const double mu = asinhByLog(1.0 / std::sqrt(eps2)) / n;
    const double sinhMu = std::sinh(mu);
    const double coshMu = std::cosh(mu);

    poles().setCount(n);
    zeros().setCount(n);
    for (int k = 0; k < n; ++k) {
        const double t = (2 * k + 1 - n) * kPi / (2 * n);
        const Complex q{-sinhMu * std::cos(t), coshMu * std::sin(t)};
        const double q2 = norm(q);
        poles()[k] = {q.re / q2, q.im / q2};
        // For odd orders one m is +-n: cos(+-pi/2) is not exactly 0, so that zero lands
        // very far out on the imaginary axis instead of at infinity.
        const int m = 3 - 2 * n + 4 * k;
        // m steps by 4 from 3 - 2n: for n = 2, m = -1 and 3 give zeros at +1.414j and -1.414j.
        zeros()[k] = {0.0, 1.0 / std::cos(m * kPi / (2 * n))};
    }
    setNormal(0.0, 1.0);
}

void ChebyshevIShelf::design(const FilterSpec& spec) noexcept
{
    const int n = spec.order;
    const double gainDb = spec.gainDb;
    const double ripple = spec.passbandRippleDb;

    const double d = std::pow(10.0, -gainDb / 20.0);
    // e is the ripple clamped to |gain|, signed against the gain so that g lies between d and 1: a
    // 6 dB gain with a 1 dB ripple gives e = -1 and g about 0.562.
    double e = ripple >= std::fabs(gainDb) ? std::fabs(gainDb) : ripple;
    if (gainDb > 0.0)
        e = -e;
    const double g = std::pow(10.0, (-gainDb - e) / 20.0);
    // g is exactly 1 when the ripple covers the gain (0.5 dB gain, 1 dB ripple); d - 1 then
    // replaces the 0/0 ratio.
    const double l = g != 1.0 ? std::sqrt((d * d - g * g) / (g * g - 1.0)) : d - 1.0;
    const double o = std::sqrt(1.0 / (l * l) + 1.0);
    const double vp = std::log(std::pow(g * o + d / l, 1.0 / n));
    const double vz = std::log(std::pow(1.0 / l + o, 1.0 / n));

    poles().setCount(n);
    zeros().setCount(n);
    for (int k = 0; k < n; ++k) {
        // Angles span (0, pi), so sin t > 0, and k and n-1-k give opposite cos t, hence conjugate
        // pairs.
        const double t = (2 * k + 1) * kPi / (2 * n);
        const double s = std::sin(t);
        const double c = std::cos(t);
        poles()[k] = {-std::sinh(vp) * s, std::cosh(vp) * c};
        zeros()[k] = {-std::sinh(vz) * s, std::cosh(vz) * c};
    }
    setNormal(kPi, 1.0);
}

void ChebyshevIIShelf::design(const FilterSpec& spec) noexcept
{
    const int n = spec.order;
    const double ripple = spec.passbandRippleDb;

    const double c = -spec.gainDb - ripple;
    const double d = std::pow(10.0, c / 20.0);
    double eDb = ripple >= std::fabs(c) ? std::fabs(c) : ripple;
    if (c < 0.0)
        eDb = -eDb;
    const double e = std::pow(10.0, eDb / 20.0);
    const double g = std::pow(d, 1.0 / n);
    const double dd = e != 1.0 ? std::sqrt((d * d - e * e) / (e * e - 1.0)) : d - 1.0;
    const double h = std::sqrt(dd * dd + 1.0);
    const double vz = std::log(std::pow(dd + h, 1.0 / n));
    const double vp = std::log(std::pow(dd + e * h, 1.0 / n) / g);

    poles().setCount(n);
    zeros().setCount(n);
    const Complex one{1.0, 0.0};
    for (int k = 0; k < n; ++k) {
        const double t = (2 * k + 1) * kPi / (2 * n);
        const double s = std::sin(t);
        const double co = std::cos(t);
        // The reciprocal lands in the right half-plane whenever vp > 0; mirrored into the
        // left half-plane it has the same magnitude response and stays stable.
        const Complex pole = one / Complex{std::sinh(vp) * s, std::cosh(vp) * co};
        poles()[k] = {-std::fabs(pole.re), pole.im};
        zeros()[k] = one / Complex{std::sinh(vz) * s, std::cosh(vz) * co};
    }
    setNormal(kPi, (n & 1) ? std::pow(10.0, -ripple / 20.0) : 1.0);
}

} // namespace DspOld
