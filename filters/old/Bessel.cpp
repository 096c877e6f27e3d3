/*
 * Builds the Bessel prototype: polynomial coefficients from factorials, poles from the root
 * finder, every zero at infinity, then every pole scaled by one factor.
 */
#include "filters/old/Bessel.h"

#include <cmath>

#include "filters/old/RootFinder.h"

namespace DspOld {

double factorial(double x) noexcept
{
    return x == 0.0 ? 1.0 : x * factorial(x - 1.0);
}

void Bessel::design(const FilterSpec& spec) noexcept
{
    constexpr double ln2 = 0.6931471805599453;
    const int n = spec.order;

    // Coefficient k of the reverse Bessel polynomial: (2n-k)! / (2^(n-k) k! (n-k)!).
    RootFinderSpace<100> solver;
    for (int k = 0; k <= n; ++k) {
        const double denominator = std::ldexp(1.0, n - k) * factorial(k) * factorial(n - k);
        solver.coef()[k] = {factorial(2 * n - k) / denominator, 0.0};
    }
    solver.findRoots(n, poles(), false, false);

    zeros().setCount(n);
    for (int k = 0; k < n; ++k)
        zeros()[k] = infinity();

    // Example: order 1 gives coefficients 1 and 1 and a pole at -1, which is scaled by 1/sqrt(ln
    // 2) ≈ 1.20.
    const double scale = 1.0 / std::sqrt((2 * n - 1) * ln2);
    for (int k = 0; k < n; ++k) {
        poles()[k].re *= scale;
        poles()[k].im *= scale;
    }
    setNormal(0.0, 1.0);
}

} // namespace DspOld
