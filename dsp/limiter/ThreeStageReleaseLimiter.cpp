/*
 * Averages three followers whose release times are the full, 0.6 and 0.3 times the set release
 * time. It inherits SimpleLimiter's ComputeGain.
 */
#include "dsp/limiter/ThreeStageReleaseLimiter.h"

#include <cmath>

namespace brelvo {

void ThreeStageReleaseLimiter::SetReleaseTime(double ms) noexcept
{
    releaseTime = ms;
    SetFallCoefficients(GetSampleRate(), ms);
}

void ThreeStageReleaseLimiter::SetSampleRate(int rate)
{
    // This skips SimpleLimiter::SetSampleRate, because Detect here never steps the inherited
    // single follower.
    Limiter::SetSampleRate(rate);
    for (EnvelopeFollower& f : followers) {
        f.sampleRate = rate;
        f.riseCoefficient = 0.0;
    }
    SetFallCoefficients(rate, releaseTime);
}

double ThreeStageReleaseLimiter::Detect(double peak) noexcept
{
    const double p = std::fabs(peak);
    // All three followers step every frame, so each keeps its own state. For example, 0.9, 0.6 and
    // 0.3 average to 0.6.
    return (followers[0].Step(p) + followers[1].Step(p) + followers[2].Step(p)) / 3.0;
}

void ThreeStageReleaseLimiter::SetFallCoefficients(int rate, double ms) noexcept
{
    followers[0].fallCoefficient = SixtyDbCoefficient(rate, ms);
    followers[1].fallCoefficient = SixtyDbCoefficient(rate, 0.6 * ms);
    followers[2].fallCoefficient = SixtyDbCoefficient(rate, 0.3 * ms);
}

} // namespace brelvo
