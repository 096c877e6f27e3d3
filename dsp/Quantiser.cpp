#include "dsp/Quantiser.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace brelvo {

namespace {

// Two samples side by side; the compiler's vector extension maps to SSE2 on x86-64 and
// to the matching unit elsewhere. The scalar loop would stay scalar: without the
// assumption that floating-point exceptions go unobserved, the compiler keeps the
// comparisons of floor and the clamps as branches.
using Pair = double __attribute__((vector_size(2 * sizeof(double))));
using Bits = std::int64_t __attribute__((vector_size(2 * sizeof(double))));

// std::floor of both lanes, equal for every double (signed zeros, infinities and NaN
// included) under round-to-nearest.
Pair Floor(Pair v) noexcept
{
    constexpr double whole = 4503599627370496.0; // 2^52: from here up every double is whole
    const Bits sign = Bits{1, 1} << 63;
    const Pair a = reinterpret_cast<Pair>(reinterpret_cast<Bits>(v) & ~sign);
    // Adding and removing 2^52 rounds the magnitude to a whole number; the sign carried
    // over keeps floor(-0.0) = -0.0 and turns -0.3 into -0.0 before the step down.
    const Pair magnitude = (a + whole) - whole;
    const Pair rounded = reinterpret_cast<Pair>(reinterpret_cast<Bits>(magnitude) | (reinterpret_cast<Bits>(v) & sign));
    const Pair down = rounded > v ? rounded - 1.0 : rounded;
    return a < whole ? down : v;
}

double Step(double x, double q, double r) noexcept
{
    const double y = std::min(1.0, std::floor(x * q) * r);
    return std::max(-1.0, y);
}

} // namespace

void Quantise(double* x, int n, int bits) noexcept
{
    if (!IsUsableBitDepth(bits))
        return;
    // Step and reciprocal once per block: 2^(bits - 1), a whole number for every usable depth.
    const double q = std::int32_t{1} << (bits - 1);
    const double r = 1.0 / q;
    int i = 0;
    for (; i + 2 <= n; i += 2) {
        Pair v;
        std::memcpy(&v, x + i, sizeof v);
        Pair y = Floor(v * q) * r;
        // std::min(1.0, y) and std::max(-1.0, y), NaN included.
        y = y < 1.0 ? y : 1.0;
        y = -1.0 < y ? y : -1.0;
        std::memcpy(x + i, &y, sizeof y);
    }
    for (; i < n; ++i)
        x[i] = Step(x[i], q, r);
}

} // namespace brelvo
