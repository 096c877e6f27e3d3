#include "dsp/limiter/SimpleDelay.h"

#include <climits>
#include <cmath>

namespace brelvo {

namespace {

// Rounds a sample count up; negative or NaN counts become 0 so a bad time can never size the array absurdly.
int CeilSamples(double samples) noexcept
{
    if (!(samples > 0.0)) {
        return 0;
    }
    const double up = std::ceil(samples);
    return up >= static_cast<double>(INT_MAX) ? INT_MAX : static_cast<int>(up);
}

} // namespace

void SimpleDelay::SetLength(double ms)
{
    lengthTime = ms;
    length = CeilSamples(sampleRate * ms / 1000.0);
    buffer.resize(static_cast<std::size_t>(length), 0.0);
    ready = true;
    if (writeIndex >= length) {
        writeIndex = length > 0 ? length - 1 : 0;
    }
}

void SimpleDelay::SetDelayTime(double ms) noexcept
{
    delayTime = ms;
    delaySamples = CeilSamples(ms / 1000.0 * sampleRate);
}

} // namespace brelvo
