#pragma once

// Doubles the sample rate of one channel: a polyphase half-band interpolator made of
// two chains of first-order all-pass sections. Every input sample enters both paths;
// the even path gives the first output sample of the pair, the odd path the second.

#include "dsp/HalfBandPaths.h"

#include <array>
#include <cstring>

template <int N>
class HalfBandUpsampler
{
public:
    // Any thread. Coefficients are fixed for the stage's life; memories start at zero.
    explicit HalfBandUpsampler(const std::array<double, N>& coefficients) noexcept
        : paths(coefficients)
    {
    }

    // Owner's thread (serialised with Process). Zeroes every section's memories.
    void Reset() noexcept { paths.Reset(); }

    // Audio thread. Turns n samples of `in` into 2n samples of `out`; the two arrays
    // must not overlap.
    void Process(const double* in, double* out, int n) noexcept
    {
        using Pair = typename HalfBandPaths<N>::Pair;
        // A local copy lets the compiler keep the memories in registers: stores to
        // `out` could otherwise alias them.
        HalfBandPaths<N> local = paths;
        for (int i = 0; i < n; ++i)
        {
            const Pair pair = local.Step(Pair{in[i], in[i]});
            std::memcpy(out + 2 * i, &pair, sizeof pair);  // even then odd: lane order
        }
        paths = local;
    }

private:
    HalfBandPaths<N> paths;
};
