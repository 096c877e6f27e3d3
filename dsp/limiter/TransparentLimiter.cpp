/*
 * Holds peaks through two staggered holds, takes the larger, and passes it to SimpleLimiter's
 * follower.
 */
#include "dsp/limiter/TransparentLimiter.h"

#include <algorithm>
#include <cmath>

namespace brelvo {

void TransparentLimiter::SetSampleRate(int rate)
{
    SimpleLimiter::SetSampleRate(rate);
    holdLength = rate / 128;
    counter1 = 0;
    // The holds restart half a hold apart: at 48000 Hz, holdLength is 375 and counter2 starts at
    // 187.
    counter2 = rate / 256;
}

double TransparentLimiter::Detect(double peak) noexcept
{
    const double first = Hold(peak, hold1, counter1);
    const double second = Hold(peak, hold2, counter2);
    return SimpleLimiter::Detect(std::fabs(std::max(first, second)));
}

double TransparentLimiter::Hold(double peak, double& hold, int& counter) noexcept
{
    const int was = counter++;
    // The hold is cleared before the max, so the current peak survives the restart. With rate 0,
    // it resets every frame.
    if (was >= holdLength) {
        counter = 0;
        hold = 0.0;
    }
    hold = std::max(peak, hold);
    return hold;
}

} // namespace brelvo
