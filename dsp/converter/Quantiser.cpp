#include "dsp/converter/Quantiser.h"

#include "filters/old/CpuFeatures.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace brelvo {

namespace {

// Two samples side by side; the compiler's vector extension maps to SSE2 on x86-64 and
// to the matching unit elsewhere. A scalar loop would stay scalar: without the
// assumption that floating-point exceptions go unobserved, the compiler keeps floor's
// and the clamps' comparisons as branches.
using Pair = double __attribute__((vector_size(2 * sizeof(double))));
using Bits = std::int64_t __attribute__((vector_size(2 * sizeof(double))));

// Per lane a < b ? a : b, and a > b ? a : b: b where a is NaN.
Pair Min(Pair a, Pair b) noexcept
{
#if defined(__SSE2__)
    return _mm_min_pd(a, b);
#else
    return a < b ? a : b;
#endif
}

Pair Max(Pair a, Pair b) noexcept
{
#if defined(__SSE2__)
    return _mm_max_pd(a, b);
#else
    return a > b ? a : b;
#endif
}

// std::floor of both lanes for |v| <= 2^51, signed zeros included, under round-to-nearest.
Pair Floor(Pair v) noexcept
{
    // Adding and removing 1.5 x 2^52 rounds to a whole number; the sign put back keeps
    // floor(-0.0) = -0.0. Where rounding went up, floor is one below.
    constexpr double shift = 6755399441055744.0;
    const Bits sign = Bits{1, 1} << 63;
    const Pair rounded =
        reinterpret_cast<Pair>(reinterpret_cast<Bits>((v + shift) - shift) | (reinterpret_cast<Bits>(v) & sign));
    return rounded -
           reinterpret_cast<Pair>(reinterpret_cast<Bits>(rounded > v) & reinterpret_cast<Bits>(Pair{1.0, 1.0}));
}

double Step(double x, double q, double r) noexcept
{
    const double y = std::min(1.0, std::floor(x * q) * r);
    return std::max(-1.0, y);
}

} // namespace

BRELVO_HOT_CLONES void Quantise(double* x, int n, int bits) noexcept
{
    if (!IsUsableBitDepth(bits))
        return;
    // Step and reciprocal once per block: 2^(bits - 1), a whole number for every usable depth, and
    // 2^(1 - bits) built from its exponent (exactly 1 / q, without a division on every call).
    const double q = std::int32_t{1} << (bits - 1);
    const double r = std::bit_cast<double>(static_cast<std::uint64_t>(1023 + 1 - bits) << 52);
    int i = 0;
    for (; i + 2 <= n; i += 2) {
        Pair v;
        std::memcpy(&v, x + i, sizeof v);
        // Clamping x q to [-q, q] before the floor gives what clamping the result to
        // [-1, 1] gives (NaN included: it becomes q, as std::min(1.0, NaN) is 1.0), and
        // keeps the floor within its range.
        const Pair y = Floor(Max(Min(v * q, Pair{q, q}), Pair{-q, -q})) * r;
        std::memcpy(x + i, &y, sizeof y);
    }
    for (; i < n; ++i)
        x[i] = Step(x[i], q, r);
}

} // namespace brelvo
