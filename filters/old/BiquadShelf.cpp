/*
 * Computes low- and high-shelf coefficients for the single stage from frequency, gain and slope.
 * setup and setupFast differ only in which routines give sine, cosine and the square roots. Both
 * reduce their inputs to cos w0, A and sq, then pass these to setupFromTrig. That method writes
 * stage 0's current set divided by a0, with the feedback terms negated.
 */
#include "filters/old/BiquadShelf.h"

#include <cmath>

#include "filters/old/FastMath.h"

namespace DspOld {

namespace {

constexpr double kTwoPi = 6.283185307179586;

// The terms both shelves are built from: cos w0, A and sq = 2 sqrt(A) alpha.
struct ShelfTerms {
    double cosW0;
    double A;
    double sq;
};

ShelfTerms exactTerms(double normFreq, double gainDb, double slope) noexcept
{
    const double A = std::pow(10.0, gainDb / 40.0);
    const double w0 = kTwoPi * normFreq;
    const double sinW0 = std::sin(w0);
    const double cosW0 = std::cos(w0);
    // With slope 1 the radicand is 2 for any gain, so alpha = sin w0 / sqrt 2.
    const double alpha = (sinW0 / 2.0) * std::sqrt((A + 1.0 / A) * (1.0 / slope - 1.0) + 2.0);
    return {cosW0, A, (2.0 * std::sqrt(A)) * alpha};
}

ShelfTerms fastTerms(double normFreq, double gainDb, double slope) noexcept
{
    const double A = std::pow(10.0, gainDb / 40.0);
    const double w0 = kTwoPi * normFreq;
    double sinW0 = 0.0;
    double cosW0 = 0.0;
    fastSinCos(w0, &sinW0, &cosW0);
    const double alpha = (sinW0 / 2.0) * fastSqrt((A + 1.0 / A) * (1.0 / slope - 1.0) + 2.0);
    return {cosW0, A, (2.0 * fastSqrt(A)) * alpha};
}

} // namespace

void BiquadLs::setup(double normFreq, double gainDb, double slope) noexcept
{
    const ShelfTerms t = exactTerms(normFreq, gainDb, slope);
    setupFromTrig(t.cosW0, t.A, t.sq);
}

void BiquadLs::setupFast(double normFreq, double gainDb, double slope) noexcept
{
    const ShelfTerms t = fastTerms(normFreq, gainDb, slope);
    setupFromTrig(t.cosW0, t.A, t.sq);
}

void BiquadLs::setupFromTrig(double cosW0, double A, double sq) noexcept
{
    // At gainDb 0 (A = 1), numerator and denominator both become 1 - (4 cos w0 / a0) z^-1 + ((2 -
    // sq) / a0) z^-2, so the shelf is flat.
    const double a0 = ((A + 1.0) + (A - 1.0) * cosW0) + sq;
    StageCoefficients& c = m_stages[0].m_current;
    c.c1 = (2.0 * ((A - 1.0) + (A + 1.0) * cosW0)) / a0;
    c.c2 = -(((A + 1.0) + (A - 1.0) * cosW0) - sq) / a0;
    c.b0 = (A * (((A + 1.0) - (A - 1.0) * cosW0) + sq)) / a0;
    c.b1 = ((2.0 * A) * ((A - 1.0) - (A + 1.0) * cosW0)) / a0;
    c.b2 = (A * (((A + 1.0) - (A - 1.0) * cosW0) - sq)) / a0;
}

void BiquadHs::setup(double normFreq, double gainDb, double slope) noexcept
{
    const ShelfTerms t = exactTerms(normFreq, gainDb, slope);
    setupFromTrig(t.cosW0, t.A, t.sq);
}

void BiquadHs::setupFast(double normFreq, double gainDb, double slope) noexcept
{
    const ShelfTerms t = fastTerms(normFreq, gainDb, slope);
    setupFromTrig(t.cosW0, t.A, t.sq);
}

void BiquadHs::setupFromTrig(double cosW0, double A, double sq) noexcept
{
    // This is the low shelf with the sign of every cos w0 term flipped and c1 and b1 negated,
    // which mirrors the response about a quarter of the sample rate.
    const double a0 = ((A + 1.0) - (A - 1.0) * cosW0) + sq;
    StageCoefficients& c = m_stages[0].m_current;
    c.c1 = (-2.0 * ((A - 1.0) - (A + 1.0) * cosW0)) / a0;
    c.c2 = -(((A + 1.0) - (A - 1.0) * cosW0) - sq) / a0;
    c.b0 = (A * (((A + 1.0) + (A - 1.0) * cosW0) + sq)) / a0;
    c.b1 = ((-2.0 * A) * ((A - 1.0) + (A + 1.0) * cosW0)) / a0;
    c.b2 = (A * (((A + 1.0) + (A - 1.0) * cosW0) - sq)) / a0;
}

} // namespace DspOld
