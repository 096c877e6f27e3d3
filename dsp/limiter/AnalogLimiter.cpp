/*
 * Soft limiting: Detect passes the absolute peak to an envelope follower, and ComputeGain turns
 * the envelope's level in dB into a gain. That gain follows a quadratic knee around the threshold,
 * or a slope of 0.99 dB per dB above it. Setting the ceiling re-centres the knee; setting the rate
 * or the release time recomputes the follower's coefficients.
 */
#include "dsp/limiter/AnalogLimiter.h"

#include <algorithm>
#include <cmath>

namespace brelvo {

void AnalogLimiter::SetReleaseTime(double ms) noexcept
{
    releaseTime = ms;
    SetCoefficients(GetSampleRate(), ms);
}

void AnalogLimiter::SetCeiling(double dB) noexcept
{
    ceiling = std::exp(dB * 0.1151292546497);
    threshold = dB;
    ResetKnee();
}

void AnalogLimiter::SetSampleRate(int rate)
{
    Limiter::SetSampleRate(rate);
    analogFollower.sampleRate = rate;
    ResetKnee();
    SetCoefficients(rate, releaseTime);
}

double AnalogLimiter::Detect(double peak) noexcept
{
    return analogFollower.Step(std::fabs(peak));
}

double AnalogLimiter::ComputeGain(double envelope) noexcept
{
    // The envelope's level in dB; a zero envelope gives minus infinity, which takes the else
    // branch and leaves the gain at 1.
    const double level = 8.685889638065037 * std::log(std::fabs(envelope));
    double reduction;
    if (kneeLower < level && level < kneeUpper) {
        reduction = (kneeLower - level) * ((level - kneeLower) / kneeWidth * 0.5 * 0.99);
    } else {
        reduction = std::min((threshold - level) * 0.99, 0.0);
    }
    return std::exp(reduction * 0.1151292546497);
}

void AnalogLimiter::ResetKnee() noexcept
{
    kneeWidth = 1.0;
    kneeLower = threshold - 0.5;
    kneeUpper = threshold + 0.5;
}

void AnalogLimiter::SetCoefficients(int rate, double ms) noexcept
{
    // Unlike the other limiters, these are plain exponential time constants.
    const double r = static_cast<double>(rate);
    // Release in ms becomes a per-sample decay: 100 ms at 48000 Hz gives exp(-1/4800).
    analogFollower.fallCoefficient = std::exp(-1.0 / (r * ms / 1000.0));
    analogFollower.riseCoefficient = std::exp(-1.0 / (r * 0.01));
}

} // namespace brelvo
