/*
 * Computes the coefficient set of each single-biquad RBJ design and the parameter lists those
 * designs report. Each setup turns sample rate and frequency into w0 in radians per sample and
 * derives a width term from q, bandwidth or slope. It then passes six coefficients to
 * setCoefficients in the a0, a1, a2, b0, b1, b2 order the shelves name. The list helpers are
 * shared by designs with the same parameter order.
 */
#include "filters/RBJ.h"

#include "filters/old/FastMath.h"

#include <cmath>

namespace Dsp::RBJ {

namespace {

constexpr double twoPi = 6.283185307179586;

double angularFrequency(double sampleRate, double frequency) noexcept
{
    // At 44100 Hz, 2000 Hz gives 2000 * 2pi / 44100, which is about 0.285 radians per sample.
    return frequency * twoPi / sampleRate;
}

// Band-pass and band-stop width term for a bandwidth in octaves.
double bandAlpha(double sn, double w0, double bandWidth) noexcept
{
    // One octave at w0 0.285 (sn about 0.281) gives sinh(0.351) * 0.281, which is about 0.101.
    return sn * std::sinh(std::log(2.0) * 0.5 * bandWidth * w0 / sn);
}

// The shelves' 2 sqrt(A) alpha term. The radicand is taken by magnitude so a steep slope
// with a large gain still gives finite coefficients.
double shelfTerm(double A, double sn, double shelfSlope) noexcept
{
    // A slope of 1 makes the radicand 2 for any A. At slope 4 and 24 dB (A about 3.98), the
    // bracket is 4.23 * -0.75 + 2, about -1.17, which the magnitude turns into 1.17.
    const double radicand = std::fabs((1 / A + A) * (1 / shelfSlope - 1) + 2);
    return ((sn * 0.5) * DspOld::fastSqrt(radicand)) * (DspOld::fastSqrt(A) * 2);
}

ParamInfo passParamInfo(int index)
{
    switch (index) {
    case 0: return sampleRateParam();
    case 1: return cutoffFrequencyParam();
    case 2: return qParam();
    // throwInvalidParamInfo never returns, so no value is needed after the switch.
    default: throwInvalidParamInfo();
    }
}

ParamInfo bandParamInfo(int index)
{
    switch (index) {
    case 0: return sampleRateParam();
    case 1: return centerFrequencyParam();
    case 2: return bandwidthOctavesParam();
    default: throwInvalidParamInfo();
    }
}

ParamInfo shelfParamInfo(int index)
{
    switch (index) {
    case 0: return sampleRateParam();
    case 1: return cutoffFrequencyParam();
    case 2: return gainParam();
    case 3: return shelfSlopeParam();
    default: throwInvalidParamInfo();
    }
}

} // namespace

void SkirtBandPass::setup(double sampleRate, double centerFrequency, double bandWidth) noexcept
{
    const double w0 = angularFrequency(sampleRate, centerFrequency);
    const double sn = std::sin(w0);
    const double cs = std::cos(w0);
    const double AL = bandAlpha(sn, w0, bandWidth);
    // This matches BandPass2 with the numerator scaled by bandWidth, so its peak gain equals the
    // bandwidth value.
    setCoefficients(1 + AL, -2 * cs, 1 - AL, bandWidth * AL, 0, -bandWidth * AL);
}

namespace Design {

ParamInfo LowPass::getParamInfo(int index)
{
    return passParamInfo(index);
}
ParamInfo HighPass::getParamInfo(int index)
{
    return passParamInfo(index);
}
ParamInfo AllPass::getParamInfo(int index)
{
    return passParamInfo(index);
}
ParamInfo BandPass2::getParamInfo(int index)
{
    return bandParamInfo(index);
}
ParamInfo BandStop::getParamInfo(int index)
{
    return bandParamInfo(index);
}
ParamInfo LowShelf::getParamInfo(int index)
{
    return shelfParamInfo(index);
}
ParamInfo HighShelf::getParamInfo(int index)
{
    return shelfParamInfo(index);
}

ParamInfo BandShelf::getParamInfo(int index)
{
    switch (index) {
    case 0: return sampleRateParam();
    case 1: return centerFrequencyParam();
    case 2: return gainParam();
    case 3: return bandwidthOctavesParam();
    default: throwInvalidParamInfo();
    }
}

void LowPass::setup(double sampleRate, double cutoffFrequency, double q) noexcept
{
    const double w0 = angularFrequency(sampleRate, cutoffFrequency);
    const double sn = std::sin(w0);
    const double cs = std::cos(w0);
    // With q 1 at w0 0.285, AL is 0.281 / 2, which is about 0.141.
    const double AL = sn / (2 * q);
    // At DC the numerator sums to 2(1 - cs) and the denominator to 2 - 2cs, so the gain there is
    // exactly 1.
    setCoefficients(1 + AL, -2 * cs, 1 - AL, (1 - cs) / 2, 1 - cs, (1 - cs) / 2);
}

void HighPass::setup(double sampleRate, double cutoffFrequency, double q) noexcept
{
    const double w0 = angularFrequency(sampleRate, cutoffFrequency);
    const double sn = std::sin(w0);
    const double cs = std::cos(w0);
    const double AL = sn / (2 * q);
    // At Nyquist (z = -1), numerator and denominator both evaluate to 2(1 + cs), which gives unit
    // gain there.
    setCoefficients(1 + AL, -2 * cs, 1 - AL, (1 + cs) / 2, -(1 + cs), (1 + cs) / 2);
}

void BandPass2::setup(double sampleRate, double centerFrequency, double bandWidth) noexcept
{
    const double w0 = angularFrequency(sampleRate, centerFrequency);
    const double sn = std::sin(w0);
    const double cs = std::cos(w0);
    const double AL = bandAlpha(sn, w0, bandWidth);
    setCoefficients(1 + AL, -2 * cs, 1 - AL, AL, 0, -AL);
}

void BandStop::setup(double sampleRate, double centerFrequency, double bandWidth) noexcept
{
    const double w0 = angularFrequency(sampleRate, centerFrequency);
    const double sn = std::sin(w0);
    const double cs = std::cos(w0);
    const double AL = bandAlpha(sn, w0, bandWidth);
    // The numerator 1, -2cs, 1 puts both zeros on the unit circle at plus and minus w0, so the
    // center frequency is fully removed.
    setCoefficients(1 + AL, -2 * cs, 1 - AL, 1, -2 * cs, 1);
}

void LowShelf::setup(double sampleRate, double cutoffFrequency, double gainDb, double shelfSlope) noexcept
{
    // A is the square root of the linear gain: the -6 dB default gives about 0.708.
    const double A = std::pow(10.0, gainDb / 40);
    const double w0 = angularFrequency(sampleRate, cutoffFrequency);
    double sn = 0;
    double cs = 0;
    DspOld::fastSinCos(w0, &sn, &cs);
    const double sq = shelfTerm(A, sn, shelfSlope);
    const double a0 = ((A - 1) * cs + (A + 1)) + sq;
    const double a1 = -2 * ((A + 1) * cs + (A - 1));
    const double a2 = ((A - 1) * cs + (A + 1)) - sq;
    const double b0 = A * (((A + 1) - (A - 1) * cs) + sq);
    const double b1 = 2 * A * ((A - 1) - (A + 1) * cs);
    const double b2 = A * (((A + 1) - (A - 1) * cs) - sq);
    setCoefficients(a0, a1, a2, b0, b1, b2);
}

void HighShelf::setup(double sampleRate, double cutoffFrequency, double gainDb, double shelfSlope) noexcept
{
    const double A = std::pow(10.0, gainDb / 40);
    const double w0 = angularFrequency(sampleRate, cutoffFrequency);
    double sn = 0;
    double cs = 0;
    DspOld::fastSinCos(w0, &sn, &cs);
    const double sq = shelfTerm(A, sn, shelfSlope);
    const double a0 = ((A + 1) - (A - 1) * cs) + sq;
    const double a1 = 2 * ((A - 1) - (A + 1) * cs);
    const double a2 = ((A + 1) - (A - 1) * cs) - sq;
    const double b0 = A * (((A - 1) * cs + (A + 1)) + sq);
    const double b1 = -2 * A * ((A + 1) * cs + (A - 1));
    const double b2 = A * (((A - 1) * cs + (A + 1)) - sq);
    setCoefficients(a0, a1, a2, b0, b1, b2);
}

void BandShelf::setup(double sampleRate, double centerFrequency, double gainDb, double bandWidth) noexcept
{
    const double A = std::pow(10.0, gainDb / 40);
    const double w0 = angularFrequency(sampleRate, centerFrequency);
    double sn = 0;
    double cs = 0;
    DspOld::fastSinCos(w0, &sn, &cs);
    const double AL = sn * std::sinh(bandWidth * 0.34657359027997264 * w0 / sn);
    // The denominator takes AL / A and the numerator AL * A, so at w0 the gain is A squared, which
    // is gainDb. At 0 dB, A is 1 and both rows match, so the filter passes the signal unchanged.
    setCoefficients(1 + AL / A, -2 * cs, 1 - AL / A, 1 + AL * A, -2 * cs, 1 - AL * A);
}

void AllPass::setup(double sampleRate, double phaseFrequency, double q) noexcept
{
    const double w0 = angularFrequency(sampleRate, phaseFrequency);
    const double sn = std::sin(w0);
    const double cs = std::cos(w0);
    const double AL = sn / (2 * q);
    // The numerator is the denominator reversed, so the magnitude is 1 at every frequency and only
    // the phase changes around w0.
    setCoefficients(1 + AL, -2 * cs, 1 - AL, 1 - AL, -2 * cs, 1 + AL);
}

} // namespace Design

} // namespace Dsp::RBJ
