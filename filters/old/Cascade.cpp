/*
 * Turns a digital pole/zero layout into second-order stages and scales stage 0. setLayout clears
 * the stages it needs, then passes each real root or upper conjugate root to addPoles or addZeros.
 * Pairs fill stages from the last one backwards. Real roots are multiplied together in stage 0 and
 * moved out once it holds two. The response at the normal frequency then sets the gain for stage
 * 0's numerator.
 */
#include "filters/old/Cascade.h"

#include <cmath>

namespace DspOld {

namespace {

// Roots closer than this to the real axis are treated as real.
constexpr double kRealTolerance = 1e-6;

bool isReal(const Complex& z) noexcept
{
    return z.im == 0.0 || std::fabs(z.im) < kRealTolerance;
}

} // namespace

void Cascade::setLayout(const Layout& layout) noexcept
{
    const int numPoles = layout.poles().count();
    const int numZeros = layout.zeros().count();
    // The stage count is the larger of the rounded-up halves: 5 poles and 4 zeros give 3 stages.
    const int polesStages = (numPoles + 1) / 2;
    const int zerosStages = (numZeros + 1) / 2;
    m_numStages = polesStages > zerosStages ? polesStages : zerosStages;

    // The real-root folding below relies on stage 0 starting pass-through, with c1 = 0 and b0 = 1.
    for (int i = 0; i < m_numStages; ++i)
        m_stages[i].m_current = StageCoefficients{};

    int filled = 0;
    for (int i = 0; i < numPoles; ++i) {
        const Complex& p = layout.poles()[i];
        if (isReal(p))
            addPoles(p.re, 0.0, filled);
        else if (p.im > 0.0) // the lower member of a conjugate pair (or NaN) is skipped
            addPoles(2.0 * p.re, -norm(p), filled);
    }

    // Poles and zeros count their filled stages separately, each from the end.
    filled = 0;
    for (int i = 0; i < numZeros; ++i) {
        const Complex& q = layout.zeros()[i];
        if (isReal(q))
            addZeros(-q.re, 1.0, 0.0, filled);
        else if (q.im > 0.0)
            addZeros(norm(q), -2.0 * q.re, 1.0, filled);
    }

    const double gain = layout.normalGain() / abs(response(layout.normalW()));
    scale(gain);
}

void Cascade::addPoles(double c1, double c2, int& filled) noexcept
{
    if (c2 != 0.0) {
        StageCoefficients& s = m_stages[m_numStages - 1 - filled].m_current;
        s.c1 = c1;
        s.c2 = c2;
        ++filled;
        return;
    }

    // Real pole: stage 0 collects (1 - c1 z^-1) factors until it holds two of them.
    StageCoefficients& s0 = m_stages[0].m_current;
    // Real poles p and q give 1 - (p + q) z^-1 + pq z^-2; with 0.5 and 0.4, c1 = 0.9 and c2 =
    // -0.2. A lone first pole leaves c2 at 0, so it stays in stage 0.
    s0.c2 = -s0.c1 * c1;
    s0.c1 = s0.c1 + c1;
    if (s0.c2 == 0.0)
        return;
    const int target = m_numStages - 1 - filled;
    if (target > 0) {
        StageCoefficients& s = m_stages[target].m_current;
        s.c1 = s0.c1;
        s.c2 = s0.c2;
        s0.c1 = 0.0;
        s0.c2 = 0.0;
        ++filled;
    }
}

void Cascade::addZeros(double b0, double b1, double b2, int& filled) noexcept
{
    if (b2 != 0.0) {
        StageCoefficients& s = m_stages[m_numStages - 1 - filled].m_current;
        s.b0 = b0;
        s.b1 = b1;
        s.b2 = b2;
        ++filled;
        return;
    }

    // First-order factor b0 + b1 z^-1: stage 0 collects them until it is second order.
    StageCoefficients& s0 = m_stages[0].m_current;
    // Multiplies stage 0's numerator by the new factor: two real zeros at -1 (b0 = 1, b1 = 1 each)
    // give 1, 2, 1.
    const double n0 = b0 * s0.b0;
    const double n1 = b1 * s0.b0 + b0 * s0.b1;
    const double n2 = b1 * s0.b1;
    s0.b0 = n0;
    s0.b1 = n1;
    s0.b2 = n2;
    if (s0.b2 == 0.0)
        return;
    const int target = m_numStages - 1 - filled;
    if (target > 0) {
        StageCoefficients& s = m_stages[target].m_current;
        s.b0 = s0.b0;
        s.b1 = s0.b1;
        s.b2 = s0.b2;
        s0.b0 = 1.0;
        s0.b1 = 0.0;
        s0.b2 = 0.0;
        ++filled;
    }
}

Complex Cascade::response(double w) const noexcept
{
    // z1 = e^-jw and z2 = e^-2jw; at w = 0 each stage contributes (b0 + b1 + b2) / (1 - c1 - c2).
    const Complex z1{std::cos(w), -std::sin(w)};
    const Complex z2{std::cos(-2.0 * w), std::sin(-2.0 * w)};

    Complex numerator{1.0, 0.0};
    Complex denominator{1.0, 0.0};
    for (int i = 0; i < m_numStages; ++i) {
        const StageCoefficients& s = m_stages[i].m_current;
        Complex n{s.b0, 0.0};
        n = n + s.b1 * z1;
        n = n + s.b2 * z2;
        numerator = numerator * n;

        Complex d{1.0, 0.0};
        d = d - s.c1 * z1;
        d = d - s.c2 * z2;
        denominator = denominator * d;
    }
    return numerator / denominator;
}

void Cascade::reset() noexcept
{
    // Stages at or past the stage count keep what they held.
    for (int i = 0; i < m_numStages; ++i)
        m_stages[i].m_current = StageCoefficients{};
}

void Cascade::scale(double x) noexcept
{
    StageCoefficients& s0 = m_stages[0].m_current;
    s0.b0 *= x;
    s0.b1 *= x;
    s0.b2 *= x;
}

void Cascade::setStageCoefficients(double c1, double c2, double b0, double b1, double b2) noexcept
{
    // Writes stage 0 only and leaves the stage count unchanged.
    m_stages[0].m_current = {c1, c2, b0, b1, b2};
}

} // namespace DspOld
