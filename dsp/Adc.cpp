/*
 * Passes a block through anti-aliasing, then bit reduction, then resampling, each only when
 * switched on.
 */
#include "dsp/Adc.h"

namespace brelvo {

void adc::process(double* x, int n) noexcept
{
    if (n <= 0)
        return;
    if (getAntiAliasOn())
        antiAlias(x, n);
    if (getBitReductionOn())
        reduceBits(x, n);
    if (getResampleOn())
        resample(x, n);
}

} // namespace brelvo
