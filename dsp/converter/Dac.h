#pragma once

#include "dsp/converter/Converter.h"

namespace brelvo {

// Digital-to-analog model: bit reduction with added noise (on from the start). It never
// runs the anti-alias filter or the resampler, whatever their switches hold.
class dac final : public converter {
public:
    dac() noexcept : converter(true) {}

    // Audio thread. Inline: the owner's call goes straight to the quantiser.
    void process(double* x, int n) noexcept override
    {
        if (n > 0 && getBitReductionOn())
            reduceBits(x, n);
    }
};

} // namespace brelvo
