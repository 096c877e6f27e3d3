#pragma once

#include "dsp/NoiseGenerator.h"

namespace brelvo {

// Audio thread. Bit reduction in place: floor(x * q) / q with q = 2^(bits - 1), clamped to [-1, 1].
// A depth outside 1..31 has no usable step (0 would divide by zero, 32 and up overflow q)
// and leaves the block unchanged.
void Quantise(double* x, int n, int bits) noexcept;

// Audio thread. Quantise(x, n, bits) then noise.AddTo(x, n, level), bit for bit, in one pass over
// the block. A depth outside 1..31 adds the noise alone.
void QuantiseAddNoise(double* x, int n, int bits, NoiseGenerator& noise, double level) noexcept;

// True for the depths Quantise reduces to; the converters skip bit reduction otherwise.
constexpr bool IsUsableBitDepth(int bits) noexcept
{
    return bits >= 1 && bits <= 31;
}

} // namespace brelvo
