#pragma once

#include "dsp/converter/Converter.h"

namespace brelvo {

// Analog-to-digital model: anti-alias low-pass, bit reduction, sample-rate reduction,
// each behind its switch. Noise after quantising starts off.
class adc final : public converter {
public:
    adc() noexcept : converter(false) {}

    // Audio thread.
    void process(double* x, int n) noexcept override;

    // Audio thread. A stereo pair (left's and right's converter) on their own channels'
    // samples, bit for bit left.process(l, n) and right.process(r, n); the anti-alias
    // filters run side by side.
    static void processPair(adc& left, adc& right, double* l, double* r, int n) noexcept;
};

} // namespace brelvo
