/*
 * Averages two followers, one with the set release time and one with half of it. The coefficients
 * follow the rate and the stored release time.
 */
#include "dsp/limiter/TwoStageReleaseLimiter.h"

#include <cmath>

namespace brelvo {

void TwoStageReleaseLimiter::SetReleaseTime(double ms) noexcept
{
    releaseTime = ms;
    SetFallCoefficients(GetSampleRate(), ms);
}

void TwoStageReleaseLimiter::SetSampleRate(int rate)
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

double TwoStageReleaseLimiter::Detect(double peak) noexcept
{
    const double p = std::fabs(peak);
    // Both followers step every frame. For example, envelopes of 0.8 and 0.4 give 0.6.
    return (followers[0].Step(p) + followers[1].Step(p)) / 2.0;
}

void TwoStageReleaseLimiter::SetFallCoefficients(int rate, double ms) noexcept
{
    followers[0].fallCoefficient = SixtyDbCoefficient(rate, ms);
    followers[1].fallCoefficient = SixtyDbCoefficient(rate, 0.5 * ms);
}

} // namespace brelvo
