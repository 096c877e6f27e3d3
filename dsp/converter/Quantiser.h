#pragma once

namespace brelvo {

// Audio thread. Bit reduction in place: floor(x * q) / q with q = 2^(bits - 1), clamped to [-1, 1].
// A depth outside 1..31 has no usable step (0 would divide by zero, 32 and up overflow q)
// and leaves the block unchanged.
void Quantise(double* x, int n, int bits) noexcept;

// True for the depths Quantise reduces to; the converters skip bit reduction otherwise.
constexpr bool IsUsableBitDepth(int bits) noexcept
{
    return bits >= 1 && bits <= 31;
}

} // namespace brelvo
