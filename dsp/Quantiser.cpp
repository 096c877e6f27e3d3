#include "dsp/Quantiser.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace brelvo {

void Quantise(double* x, int n, int bits) noexcept
{
    if (!IsUsableBitDepth(bits))
        return;
    // Step and reciprocal once per block: 2^(bits - 1), a whole number for every usable depth.
    const std::int32_t q = std::int32_t{1} << (bits - 1);
    const double r = 1.0 / q;
    for (int i = 0; i < n; ++i) {
        double y = std::floor(x[i] * q) * r;
        y = std::min(1.0, y);
        x[i] = std::max(-1.0, y);
    }
}

} // namespace brelvo
