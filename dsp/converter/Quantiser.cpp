#include "dsp/converter/Quantiser.h"

#include "filters/old/CpuFeatures.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if BRELVO_HOT_CLONES_ON
#include <immintrin.h>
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

// The block quantised with step q (reciprocal r), two samples at a time, and with kNoise the
// generator's next sample times d added to each sample in turn. The generator is the caller's
// local copy, which keeps its words in registers while the block is written.
//
// Clamping x q to [-q, q] before the floor gives what clamping the result to [-1, 1] gives
// (NaN included: it becomes q, as std::min(1.0, NaN) is 1.0), and keeps the floor within its
// range.
template <bool kNoise>
[[gnu::always_inline]] inline void ReducePairs(double* x, int n, double q, double r, NoiseGenerator& local,
                                               double d) noexcept
{
    int i = 0;
    for (; i + 2 <= n; i += 2) {
        Pair v;
        std::memcpy(&v, x + i, sizeof v);
        Pair y = Floor(Max(Min(v * q, Pair{q, q}), Pair{-q, -q})) * r;
        if constexpr (kNoise) {
            const double t0 = local.Next(d);
            const double t1 = local.Next(d);
            y += Pair{t0, t1};
        }
        std::memcpy(x + i, &y, sizeof y);
    }
    for (; i < n; ++i) {
        x[i] = Step(x[i], q, r);
        if constexpr (kNoise)
            x[i] = local.Add(x[i], d);
    }
}

#if BRELVO_HOT_CLONES_ON

// ReducePairs with four samples per AVX vector and the processor's floor (vroundpd, std::floor's
// bits); the last samples go through ReducePairs, inlined: a call to the baseline's SSE code with
// the vector registers' upper halves still in use would slow that code and all the SSE code after
// it, as nothing clears them on the way.
template <bool kNoise>
BRELVO_V3_VERSION [[gnu::always_inline]] inline void ReduceQuads(double* x, int n, double q, double r,
                                                                 NoiseGenerator& local, double d) noexcept
{
    const __m256d high = _mm256_set1_pd(q);
    const __m256d low = _mm256_set1_pd(-q);
    const __m256d reciprocal = _mm256_set1_pd(r);
    int i = 0;
    for (; i + 4 <= n; i += 4) {
        const __m256d clamped = _mm256_max_pd(_mm256_min_pd(_mm256_mul_pd(_mm256_loadu_pd(x + i), high), high), low);
        __m256d y = _mm256_mul_pd(_mm256_round_pd(clamped, _MM_FROUND_TO_NEG_INF | _MM_FROUND_NO_EXC), reciprocal);
        if constexpr (kNoise) {
            const double t0 = local.Next(d);
            const double t1 = local.Next(d);
            const double t2 = local.Next(d);
            const double t3 = local.Next(d);
            y = _mm256_add_pd(y, _mm256_setr_pd(t0, t1, t2, t3));
        }
        _mm256_storeu_pd(x + i, y);
    }
    if (i < n)
        ReducePairs<kNoise>(x + i, n - i, q, r, local, d);
}

// The block quantised alone, and quantised with the noise added: two functions, so the first keeps
// no registers for the generator's words.
BRELVO_V3_VERSION void Reduce(double* x, int n, double q, double r) noexcept
{
    NoiseGenerator unused;
    ReduceQuads<false>(x, n, q, r, unused, 0.0);
}

BRELVO_V3_VERSION void ReduceAddingNoise(double* x, int n, double q, double r, NoiseGenerator& noise,
                                         double d) noexcept
{
    NoiseGenerator local = noise;
    ReduceQuads<true>(x, n, q, r, local, d);
    noise = local;
}

#endif

BRELVO_BASELINE_VERSION void Reduce(double* x, int n, double q, double r) noexcept
{
    NoiseGenerator unused;
    ReducePairs<false>(x, n, q, r, unused, 0.0);
}

BRELVO_BASELINE_VERSION void ReduceAddingNoise(double* x, int n, double q, double r, NoiseGenerator& noise,
                                               double d) noexcept
{
    NoiseGenerator local = noise;
    ReducePairs<true>(x, n, q, r, local, d);
    noise = local;
}

} // namespace

void Quantise(double* x, int n, int bits) noexcept
{
    if (IsUsableBitDepth(bits))
        Quantise(x, n, StepForDepth(bits));
}

void QuantiseAddNoise(double* x, int n, int bits, NoiseGenerator& noise, double level) noexcept
{
    if (IsUsableBitDepth(bits))
        QuantiseAddNoise(x, n, StepForDepth(bits), noise, noise.Factor(level));
    else
        noise.AddTo(x, n, level);
}

void Quantise(double* x, int n, QuantiserStep step) noexcept
{
    Reduce(x, n, step.q, step.r);
}

void QuantiseAddNoise(double* x, int n, QuantiserStep step, NoiseGenerator& noise, double factor) noexcept
{
    ReduceAddingNoise(x, n, step.q, step.r, noise, factor);
}

} // namespace brelvo
