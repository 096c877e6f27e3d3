/*
 * Finds every root of the stored coefficient polynomial by Laguerre's method. findRoots copies the
 * coefficients into the work array, refines one root at a time from zero with refineRoot, then
 * deflates the work polynomial by that root so the next search runs on one degree less. Optional
 * polishing reruns refineRoot on the undeflated coefficients, and an insertion sort orders the
 * roots by real part.
 */
#include "filters/old/RootFinder.h"

#include <cmath>

namespace DspOld {

void RootFinder::findRoots(int degree, RootList& roots, bool polish, bool sort) noexcept
{
    if (degree < 0) {
        roots.setCount(degree);
        return;
    }

    // Deflation overwrites the work array, so the coefficients stay intact for polishing and
    // evaluate.
    for (int i = 0; i <= degree; ++i)
        m_work[i] = m_coef[i];
    roots.setCount(degree);

    for (int j = degree; j >= 1; --j) {
        Complex x{0.0, 0.0};
        int iterations = 0;
        refineRoot(j, m_work, x, iterations);
        if (std::fabs(x.im) <= 2e-14 * std::fabs(x.re))
            x.im = 0.0;
        // Roots are stored from the top down: the first root found goes to index degree - 1.
        roots[j - 1] = x;

        // Deflate: divide the work polynomial by (s - x), quotient in work[0..j-1].
        Complex b = m_work[j];
        for (int i = j - 1; i >= 0; --i) {
            const Complex c = m_work[i];
            m_work[i] = b;
            b = x * b + c;
        }
    }

    // Polishing starts from each deflated estimate and refines it against the full polynomial,
    // removing error that deflation accumulated.
    if (polish && degree > 0) {
        for (int j = 0; j < degree; ++j) {
            int iterations = 0;
            refineRoot(degree, m_coef, roots[j], iterations);
        }
    }

    if (sort && degree > 1) {
        for (int j = 1; j < degree; ++j) {
            const Complex x = roots[j];
            int i = j - 1;
            // The strict comparison keeps roots with equal real parts in the order they were
            // found.
            for (; i >= 0 && roots[i].re > x.re; --i)
                roots[i + 1] = roots[i];
            roots[i + 1] = x;
        }
    }
}

bool RootFinder::refineRoot(int m, const Complex* a, Complex& x, int& iterations) noexcept
{
    constexpr int maxIterations = 80;
    constexpr int stepsPerBreak = 10;
    constexpr double epsilon = 2.220446049250313e-16;
    // Every tenth step takes a fraction of the step to break limit cycles.
    constexpr double fractions[maxIterations / stepsPerBreak + 1] = {0.0, 0.5, 0.25, 0.75, 0.13, 0.38, 0.62, 0.88, 1.0};

    for (int r = 1; r <= maxIterations; ++r) {
        iterations = r;
        Complex b = a[m];
        double err = abs(b);
        Complex d{0.0, 0.0};
        Complex f{0.0, 0.0};
        const double abx = abs(x);
        // Horner's scheme leaves p(x) in b, p'(x) in d and half of p''(x) in f, while err
        // accumulates a bound on the rounding in p(x).
        for (int j = m - 1; j >= 0; --j) {
            f = x * f + d;
            d = x * d + b;
            b = x * b + a[j];
            err = abs(b) + abx * err;
        }
        err *= epsilon;
        if (abs(b) <= err)
            return true;

        const Complex g = d / b;
        const Complex g2 = g * g;
        const Complex h = g2 - (2.0 * f) / b;
        const Complex sq = sqrt(static_cast<double>(m - 1) * (static_cast<double>(m) * h - g2));
        Complex gp = g + sq;
        const Complex gm = g - sq;
        const double abp = abs(gp);
        const double abm = abs(gm);
        // The step divides by whichever of g + sq and g - sq is larger in magnitude, which keeps
        // the step short.
        if (abp < abm)
            gp = gm;
        const double largest = abp > abm ? abp : abm;
        // When both denominators vanish, the step has length 1 + |x| in a direction that turns
        // with r.
        const Complex dx =
            largest > 0.0 ? Complex{static_cast<double>(m), 0.0} / gp
                          : (1.0 + abx) * Complex{std::cos(static_cast<double>(r)), std::sin(static_cast<double>(r))};
        const Complex x1 = x - dx;
        if (x1.re == x.re && x1.im == x.im)
            return true;
        // At r = 10 the step is halved (fractions[1]), at r = 20 it is quartered, and at r = 80 it
        // is whole (fractions[8]).
        if (r % stepsPerBreak != 0)
            x = x1;
        else
            x = x - fractions[r / stepsPerBreak] * dx;
    }
    return false;
}

Complex RootFinder::evaluate(int degree, const Complex& x) const noexcept
{
    if (degree < 0)
        return {0.0, 0.0};
    Complex y = m_coef[0];
    if (x.re == 0.0 && x.im == 0.0)
        return y; // only the constant term survives at 0
    for (int k = 1; k <= degree; ++k)
        y = y + m_coef[k] * pow(x, static_cast<double>(k));
    return y;
}

} // namespace DspOld
