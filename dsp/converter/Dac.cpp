/*
 * Bit reduction alone, on non-empty blocks with its switch on.
 */
#include "dsp/converter/Dac.h"

namespace brelvo {

void dac::process(double* x, int n) noexcept
{
    if (n > 0 && getBitReductionOn())
        reduceBits(x, n);
}

} // namespace brelvo
