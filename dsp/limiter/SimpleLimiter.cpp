/*
 * Feeds each frame's absolute true peak through one envelope follower. SetSampleRate recomputes
 * the release coefficient from the stored release time, so the two setters may come in either
 * order.
 */
#include "dsp/limiter/SimpleLimiter.h"

#include <cmath>

namespace brelvo {

void SimpleLimiter::SetReleaseTime(double ms) noexcept
{
    releaseTime = ms;
    follower.fallCoefficient = SixtyDbCoefficient(GetSampleRate(), ms);
}

void SimpleLimiter::SetSampleRate(int rate)
{
    Limiter::SetSampleRate(rate);
    follower.sampleRate = rate;
    follower.riseCoefficient = 0.0;
    follower.fallCoefficient = SixtyDbCoefficient(rate, releaseTime);
}

double SimpleLimiter::Detect(double peak) noexcept
{
    return follower.Step(std::fabs(peak));
}

double SimpleLimiter::ComputeGain(double envelope) noexcept
{
    // With a ceiling of 0.5 and an envelope of 1.0, the gain is 0.5.
    return envelope > ceiling ? ceiling / envelope : 1.0;
}

} // namespace brelvo
