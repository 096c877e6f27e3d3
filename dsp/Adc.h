#pragma once

#include "dsp/Converter.h"

namespace brelvo {

// Analog-to-digital model: anti-alias low-pass, bit reduction, sample-rate reduction,
// each behind its switch. Noise after quantising starts off.
class adc final : public converter {
public:
    adc() noexcept : converter(false) {}

    // Audio thread.
    void process(double* x, int n) noexcept override;
};

} // namespace brelvo
