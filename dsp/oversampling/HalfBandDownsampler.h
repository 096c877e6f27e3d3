#pragma once

// Halves the sample rate of one channel: the polyphase half-band decimator that
// mirrors HalfBandUpsampler. Of each pair of input samples the later one enters the
// even path and the earlier one the odd path; the output is the mean of the paths.

#include "dsp/oversampling/HalfBandPaths.h"

#include <array>

namespace brelvo {

template <int N>
class HalfBandDownsampler : private HalfBandPaths<N> {
    using Paths = HalfBandPaths<N>;

public:
    // Any thread. Coefficients are fixed for the stage's life; memories start at zero.
    using Paths::Paths;

    // Owner's thread (serialised with Process). Zeroes every section's memories.
    using Paths::Reset;

    // Audio thread. Turns 2n samples of `in` into n samples of `out`. `out` may be `in`
    // itself: each output sample is written after the pair it comes from was read.
    void Process(const double* in, double* out, int n) noexcept
    {
        this->Run(n, [in, out](Paths& paths, int i) {
            const typename Paths::Pair pair = paths.Step(typename Paths::Pair{in[2 * i + 1], in[2 * i]});
            out[i] = 0.5 * (pair[0] + pair[1]);
        });
    }
};

} // namespace brelvo
