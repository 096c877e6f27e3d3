#pragma once

// Doubles the sample rate of one channel: a polyphase half-band interpolator made of
// two chains of first-order all-pass sections. Every input sample enters both paths;
// the even path gives the first output sample of the pair, the odd path the second.

#include "dsp/oversampling/HalfBandPaths.h"

#include <array>
#include <cstring>

namespace brelvo {

template <int N>
class HalfBandUpsampler : private HalfBandPaths<N> {
    using Paths = HalfBandPaths<N>;

public:
    // Any thread. Coefficients are fixed for the stage's life; memories start at zero.
    using Paths::Paths;

    // Owner's thread (serialised with Process). Zeroes every section's memories.
    using Paths::Reset;

    // Audio thread. Turns n samples of `in` into 2n samples of `out`; the two arrays
    // must not overlap.
    void Process(const double* in, double* out, int n) noexcept
    {
        this->Run(n, [in, out](Paths& paths, int i) {
            const typename Paths::Pair pair = paths.Step(typename Paths::Pair{in[i], in[i]});
            std::memcpy(out + 2 * i, &pair, sizeof pair); // even then odd: lane order
        });
    }
};

} // namespace brelvo
