#pragma once

#include "dsp/NoiseGenerator.h"

#include <bit>
#include <cstdint>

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

// The step q = 2^(bits - 1) of a depth and its reciprocal r, exactly 1 / q, for callers that keep
// them while the depth stays.
struct QuantiserStep {
    double q = 1.0;
    double r = 1.0;
};

// A usable depth's step: q a whole number, r built from its exponent (without a division).
constexpr QuantiserStep StepForDepth(int bits) noexcept
{
    return {static_cast<double>(std::int32_t{1} << (bits - 1)),
            std::bit_cast<double>(static_cast<std::uint64_t>(1023 + 1 - bits) << 52)};
}

// Audio thread. Quantise and QuantiseAddNoise with a usable depth's step worked out before and the
// noise factor noise.Factor(level): the same bits, without the per-call set-up.
void Quantise(double* x, int n, QuantiserStep step) noexcept;
void QuantiseAddNoise(double* x, int n, QuantiserStep step, NoiseGenerator& noise, double factor) noexcept;

} // namespace brelvo
