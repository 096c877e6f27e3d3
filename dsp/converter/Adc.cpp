/*
 * Runs one converter's stages in order: the anti-alias filter (or its fade-out when the filter is
 * off), then bit reduction, then resampling. The stereo version filters both channels side by side
 * when both filters are on, and otherwise takes each channel's own path.
 */
#include "dsp/converter/Adc.h"

#include "dsp/StereoLanes.h"

namespace brelvo {

void adc::process(double* x, int n) noexcept
{
    if (n <= 0)
        return;
    if (getAntiAliasOn())
        antiAlias(x, n);
    else
        antiAliasOff(x, n);
    if (getBitReductionOn())
        reduceBits(x, n);
    if (getResampleOn())
        resample(x, n);
}

void adc::processPair(adc& left, adc& right, double* l, double* r, int n) noexcept
{
    if (n <= 0)
        return;
    // Channel by channel, one after the other, is what a shared sample must see.
    if (BlocksOverlap(l, r, n)) {
        left.process(l, n);
        right.process(r, n);
        return;
    }
    const bool leftAntiAlias = left.getAntiAliasOn();
    const bool rightAntiAlias = right.getAntiAliasOn();
    if (leftAntiAlias && rightAntiAlias) {
        antiAliasPair(left, right, l, r, n);
    } else {
        if (leftAntiAlias)
            left.antiAlias(l, n);
        else
            left.antiAliasOff(l, n);
        if (rightAntiAlias)
            right.antiAlias(r, n);
        else
            right.antiAliasOff(r, n);
    }
    // Bit reduction and resampling run per channel after both anti-alias steps.
    const auto rest = [n](adc& a, double* x) noexcept {
        if (a.getBitReductionOn())
            a.reduceBits(x, n);
        if (a.getResampleOn())
            a.resample(x, n);
    };
    rest(left, l);
    rest(right, r);
}

} // namespace brelvo
