/*
 * Computes the one-stage coefficients for the cookbook responses in the header and writes them
 * into stage 0's current set. Each family takes sine and cosine of w0 from the maths library or
 * from fastSinCos, and forms alpha from Q or from a bandwidth. setupFromTrig then divides by a0
 * and stores the feedback terms negated. Nothing here changes the stage count or the filter state.
 */
#include "filters/old/BiquadCookbook.h"

#include <cmath>

#include "filters/old/FastMath.h"

namespace DspOld {

namespace {

constexpr double kTwoPi = 6.283185307179586;
constexpr double kHalfLn2 = 0.34657359027997264;

struct Trig {
    double sinW0;
    double cosW0;
};

Trig exactTrig(double normFreq) noexcept
{
    const double w0 = kTwoPi * normFreq;
    return {std::sin(w0), std::cos(w0)};
}

Trig fastTrig(double normFreq) noexcept
{
    Trig t{0.0, 0.0};
    fastSinCos(kTwoPi * normFreq, &t.sinW0, &t.cosW0);
    return t;
}

// The denominator every family but the equaliser shares: a0 = 1 + alpha.
void setDenominator(StageCoefficients& c, double cosW0, double alpha, double a0) noexcept
{
    // Cookbook a1 = -2 cos w0 and a2 = 1 - alpha, negated for the stored form and divided by a0;
    // every caller passes a0 = 1 + alpha.
    c.c1 = (2.0 * cosW0) / a0;
    c.c2 = (alpha - 1.0) / a0;
}

// Bandwidth in octaves to alpha, through the exact angle w0.
double bandwidthAlpha(double normFreq, double sinW0, double bandWidth) noexcept
{
    const double w0 = kTwoPi * normFreq;
    // alpha = sin w0 sinh(ln2/2 · BW · w0 / sin w0); for one octave at small w0, where sin w0 ≈
    // w0, alpha ≈ 0.354 w0.
    return sinW0 * std::sinh(((kHalfLn2 * bandWidth) * w0) / sinW0);
}

} // namespace

void BiquadLp::setupFromTrig(double sinW0, double cosW0, double q) noexcept
{
    // At normFreq 0.25 (sin 1, cos 0) and q 0.7071: a0 1.7071, b 0.2929, 0.5858, 0.2929, c2
    // -0.1716, so the DC gain 1.1716 / (1 - c1 - c2) is 1.
    const double alpha = sinW0 / (2.0 * q);
    const double a0 = 1.0 + alpha;
    StageCoefficients& c = m_stages[0].m_current;
    setDenominator(c, cosW0, alpha, a0);
    c.b0 = (1.0 - cosW0) / (2.0 * a0);
    c.b1 = (1.0 - cosW0) / a0;
    c.b2 = (1.0 - cosW0) / (2.0 * a0);
}

void BiquadHp::setupFromTrig(double sinW0, double cosW0, double q) noexcept
{
    const double alpha = sinW0 / (2.0 * q);
    const double a0 = 1.0 + alpha;
    StageCoefficients& c = m_stages[0].m_current;
    setDenominator(c, cosW0, alpha, a0);
    c.b0 = -(1.0 + cosW0) / (2.0 * a0);
    c.b1 = (1.0 + cosW0) / a0;
    c.b2 = -(1.0 + cosW0) / (2.0 * a0);
}

void BiquadBp1::setupFromTrig(double sinW0, double cosW0, double q) noexcept
{
    const double alpha = sinW0 / (2.0 * q);
    const double a0 = 1.0 + alpha;
    StageCoefficients& c = m_stages[0].m_current;
    setDenominator(c, cosW0, alpha, a0);
    // sin w0 / 2 equals q alpha, so the gain at w0 is q rather than 1.
    c.b0 = sinW0 / (2.0 * a0);
    c.b1 = 0.0;
    c.b2 = -sinW0 / (2.0 * a0);
}

void BiquadBp2::setupFromTrig(double sinW0, double cosW0, double q) noexcept
{
    const double alpha = sinW0 / (2.0 * q);
    const double a0 = 1.0 + alpha;
    StageCoefficients& c = m_stages[0].m_current;
    setDenominator(c, cosW0, alpha, a0);
    c.b0 = alpha / a0;
    c.b1 = 0.0;
    c.b2 = -alpha / a0;
}

void BiquadBs::setupFromTrig(double sinW0, double cosW0, double q) noexcept
{
    const double alpha = sinW0 / (2.0 * q);
    const double a0 = 1.0 + alpha;
    StageCoefficients& c = m_stages[0].m_current;
    setDenominator(c, cosW0, alpha, a0);
    // Both zeros lie on the unit circle at w0, so the response there is zero.
    c.b0 = 1.0 / a0;
    c.b1 = (-2.0 * cosW0) / a0;
    c.b2 = 1.0 / a0;
}

void BiquadAp::setupFromTrig(double sinW0, double cosW0, double q) noexcept
{
    const double alpha = sinW0 / (2.0 * q);
    const double a0 = 1.0 + alpha;
    StageCoefficients& c = m_stages[0].m_current;
    setDenominator(c, cosW0, alpha, a0);
    // The numerator is the unscaled denominator reversed, so the magnitude is 1 at every
    // frequency.
    c.b0 = (1.0 - alpha) / a0;
    c.b1 = (-2.0 * cosW0) / a0;
    c.b2 = (1.0 / a0) * a0; // may differ from 1 in the last bit
}

void BiquadEq::setup(double normFreq, double gainDb, double bandWidth) noexcept
{
    const Trig t = exactTrig(normFreq);
    // A is the square root of the linear gain: 6 dB gives A ≈ 1.41, and the response at w0 reaches
    // A² ≈ 2.
    setupFromTrig(t.sinW0, t.cosW0, bandwidthAlpha(normFreq, t.sinW0, bandWidth), std::pow(10.0, gainDb / 40.0));
}

void BiquadEq::setupFast(double normFreq, double gainDb, double bandWidth) noexcept
{
    const Trig t = fastTrig(normFreq);
    setupFromTrig(t.sinW0, t.cosW0, bandwidthAlpha(normFreq, t.sinW0, bandWidth), std::pow(10.0, gainDb / 40.0));
}

void BiquadEq::setupQ(double normFreq, double gainDb, double q) noexcept
{
    const Trig t = exactTrig(normFreq);
    setupFromTrig(t.sinW0, t.cosW0, t.sinW0 / (2.0 * q), std::pow(10.0, gainDb / 40.0));
}

void BiquadEq::setupFastQ(double normFreq, double gainDb, double q) noexcept
{
    const Trig t = fastTrig(normFreq);
    setupFromTrig(t.sinW0, t.cosW0, t.sinW0 / (2.0 * q), std::pow(10.0, gainDb / 40.0));
}

void BiquadEq::setupFromTrig(double /*sinW0*/, double cosW0, double alpha, double A) noexcept
{
    // Unlike the other families, a0 here is 1 + alpha / A, so setDenominator's convention does not
    // fit.
    const double a0 = 1.0 + alpha / A;
    StageCoefficients& c = m_stages[0].m_current;
    c.c1 = (2.0 * cosW0) / a0;
    c.c2 = (alpha / A - 1.0) / a0;
    c.b0 = (1.0 - alpha * A) / a0;
    c.b1 = (-2.0 * cosW0) / a0;
    c.b2 = (1.0 + alpha * A) / a0;
}

} // namespace DspOld
