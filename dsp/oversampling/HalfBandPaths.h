#pragma once

// The two all-pass paths of a polyphase half-band stage, shared by the up- and the
// down-sampler. Coefficients with an even index form the even path, odd indices the
// odd path. Section k of both paths advances as one pair of doubles (lane 0 even,
// lane 1 odd), so a step costs one vector operation per section pair while every
// lane keeps the scalar order of operations exactly.

#include <array>

namespace brelvo {

template <int N>
class HalfBandPaths {
    static_assert(N >= 1, "a half-band stage needs at least one section");

public:
    // Lane 0 carries the even path, lane 1 the odd path. The compiler's vector
    // extension maps to SSE2 on x86-64 and to the matching unit elsewhere.
    using Pair = double __attribute__((vector_size(2 * sizeof(double))));

    // Any thread. Sets the coefficients (never changed afterwards) and zero memories.
    explicit HalfBandPaths(const std::array<double, N>& coefficients) noexcept
    {
        for (int k = 0; k < kPairs; ++k) {
            const int odd = 2 * k + 1;
            a[k] = Pair{coefficients[2 * k], odd < N ? coefficients[odd] : 0.0};
        }
        Reset();
    }

    // Any thread. Zeroes the input and output memories of every section.
    void Reset() noexcept
    {
        for (int k = 0; k < kPairs; ++k) {
            x[k] = Pair{0.0, 0.0};
            y[k] = Pair{0.0, 0.0};
        }
    }

    // Audio thread. Passes s[0] through the even path and s[1] through the odd path.
    // Each section computes out = a * (s - y) + x, then remembers x = s and y = out.
    Pair Step(Pair s) noexcept
    {
        for (int k = 0; k < kFullPairs; ++k)
            s = Section(k, s);
        if constexpr (kFullPairs < kPairs) {
            // With an odd count the even path has one section more; the odd lane
            // leaves it untouched.
            const double odd = s[1];
            s = Section(kFullPairs, s);
            s[1] = odd;
        }
        return s;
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

private:
    static constexpr int kPairs = (N + 1) / 2;
    static constexpr int kFullPairs = N / 2;

    Pair Section(int k, Pair s) noexcept
    {
        const Pair out = a[k] * (s - y[k]) + x[k];
        x[k] = s;
        y[k] = out;
        return out;
    }

    Pair a[kPairs];
    Pair x[kPairs];
    Pair y[kPairs];
};

} // namespace brelvo
