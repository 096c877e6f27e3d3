#pragma once

// The two all-pass paths of a polyphase half-band stage, shared by the up- and the
// down-sampler. Coefficients with an even index form the even path, odd indices the
// odd path. Section k of both paths advances as one vector (lane 0 even, lane 1 odd),
// so a step costs one vector operation per section pair while every lane keeps the
// scalar order of operations exactly.
//
// The same paths run over two lane types: HalfBandPair holds one channel, HalfBandQuad
// the paths of two channels side by side (left even, left odd, right even, right odd).
// The quad is one AVX vector where the caller's function is built for AVX and two SSE2
// pairs otherwise; either way each lane does what it does in the pair, so a stereo run
// gives the bits of two mono runs while the channels' feedback chains overlap.

#include <array>

namespace brelvo {

using HalfBandPair = double __attribute__((vector_size(2 * sizeof(double))));
using HalfBandQuad = double __attribute__((vector_size(4 * sizeof(double))));

// How a stage runs two channels together: as a pair of SSE2 vectors, or as one AVX
// vector where the processor has it (see HalfBandAvxAvailable).
enum class HalfBandForm { kPairs, kAvx };

// Any thread. Whether the processor and the system run AVX code; false off x86.
inline bool HalfBandAvxAvailable() noexcept
{
#if defined(__x86_64__) || defined(__i386__)
    __builtin_cpu_init(); // may run before the library's own start-up code
    return __builtin_cpu_supports("avx");
#else
    return false;
#endif
}

// The quad form's functions carry this attribute; elsewhere they build for the baseline.
#if defined(__x86_64__) || defined(__i386__)
#define BRELVO_HALFBAND_AVX __attribute__((target("avx")))
#else
#define BRELVO_HALFBAND_AVX
#endif

template <int N, typename Lanes = HalfBandPair>
class HalfBandPaths {
    static_assert(N >= 1, "a half-band stage needs at least one section");
    static constexpr int kLanes = sizeof(Lanes) / sizeof(double);

public:
    // Any thread. Sets the coefficients (never changed afterwards) and zero memories.
    explicit HalfBandPaths(const std::array<double, N>& coefficients) noexcept
    {
        for (int k = 0; k < kPairs; ++k) {
            const int odd = 2 * k + 1;
            a[k] = HalfBandPair{coefficients[2 * k], odd < N ? coefficients[odd] : 0.0};
        }
        Reset();
    }

    // Audio thread. The quad of two channels' paths, taken from their pairs.
    [[gnu::always_inline]] HalfBandPaths(const HalfBandPaths<N>& left, const HalfBandPaths<N>& right) noexcept
    {
        static_assert(kLanes == 4);
        for (int k = 0; k < kPairs; ++k) {
            Join(a[k], left.a[k], right.a[k]);
            Join(x[k], left.x[k], right.x[k]);
            Join(y[k], left.y[k], right.y[k]);
        }
    }

    // Any thread. Zeroes the input and output memories of every section.
    void Reset() noexcept
    {
        for (int k = 0; k < kPairs; ++k) {
            x[k] = Lanes{};
            y[k] = Lanes{};
        }
    }

    // Audio thread. Passes lane 0 (and 2) through the even path, lane 1 (and 3) through
    // the odd path, in place. Each section computes out = a * (s - y) + x, then remembers
    // x = s and y = out. (Vectors go by reference: a quad by value would change the calling
    // convention between the baseline and the AVX build.)
    [[gnu::always_inline]] void Step(Lanes& s) noexcept
    {
        for (int k = 0; k < kFullPairs; ++k)
            Section(k, s);
        if constexpr (kFullPairs < kPairs) {
            // With an odd count the even path has one section more; the odd lanes
            // leave it untouched.
            const Lanes before = s;
            Section(kFullPairs, s);
            for (int lane = 1; lane < kLanes; lane += 2)
                s[lane] = before[lane];
        }
    }

    // Audio thread. Calls step(paths, i) for i = 0 .. n-1 on a local copy of these paths
    // and keeps the copy afterwards: the compiler can then hold the memories in registers,
    // where stores to the caller's output could otherwise alias them.
    template <typename StepFunction>
    void Run(int n, StepFunction&& step) noexcept
    {
        HalfBandPaths local = *this;
        for (int i = 0; i < n; ++i)
            step(local, i);
        *this = local;
    }

    // Audio thread. Hands the quad's memories back to the two channels' pairs.
    [[gnu::always_inline]] void Split(HalfBandPaths<N>& left, HalfBandPaths<N>& right) const noexcept
    {
        static_assert(kLanes == 4);
        for (int k = 0; k < kPairs; ++k) {
            left.x[k] = HalfBandPair{x[k][0], x[k][1]};
            left.y[k] = HalfBandPair{y[k][0], y[k][1]};
            right.x[k] = HalfBandPair{x[k][2], x[k][3]};
            right.y[k] = HalfBandPair{y[k][2], y[k][3]};
        }
    }

private:
    template <int, typename>
    friend class HalfBandPaths;

    static constexpr int kPairs = (N + 1) / 2;
    static constexpr int kFullPairs = N / 2;

    [[gnu::always_inline]] static void Join(Lanes& to, HalfBandPair l, HalfBandPair r) noexcept
    {
        to = Lanes{l[0], l[1], r[0], r[1]};
    }

    [[gnu::always_inline]] void Section(int k, Lanes& s) noexcept
    {
        const Lanes out = a[k] * (s - y[k]) + x[k];
        x[k] = s;
        y[k] = out;
        s = out;
    }

    Lanes a[kPairs];
    Lanes x[kPairs];
    Lanes y[kPairs];
};

} // namespace brelvo
