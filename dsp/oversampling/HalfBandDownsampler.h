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
            HalfBandPair pair{in[2 * i + 1], in[2 * i]};
            paths.Step(pair);
            out[i] = 0.5 * (pair[0] + pair[1]);
        });
    }

    // Audio thread. Process on two channels at once, each with its own stage: the same
    // bits as left.Process(inLeft, outLeft, n) then right.Process(inRight, outRight, n).
    // Each output may be its own channel's input; no other arrays may overlap.
    static void ProcessStereo(HalfBandDownsampler& left, HalfBandDownsampler& right, const double* inLeft,
                              const double* inRight, double* outLeft, double* outRight, int n,
                              HalfBandForm form) noexcept
    {
        HalfBandStereo::Run<HalfBandDownsampler>(form, left, right, inLeft, inRight, outLeft, outRight, n);
    }

private:
    friend HalfBandStereo;

    template <typename Lanes>
    [[gnu::always_inline]] static void Stereo(HalfBandDownsampler& left, HalfBandDownsampler& right,
                                              const double* inLeft, const double* inRight, double* outLeft,
                                              double* outRight, int n) noexcept
    {
        HalfBandPaths<N, Lanes> both(left, right);
        for (int i = 0; i < n; ++i) {
            Lanes lanes;
            JoinPairs(lanes, HalfBandPair{inLeft[2 * i + 1], inLeft[2 * i]},
                      HalfBandPair{inRight[2 * i + 1], inRight[2 * i]});
            both.Step(lanes);
            // Even plus odd path of each channel, as Process adds them.
            const HalfBandPair l = LeftPair(lanes);
            const HalfBandPair r = RightPair(lanes);
            const HalfBandPair mean = 0.5 * (HalfBandPair{l[0], r[0]} + HalfBandPair{l[1], r[1]});
            outLeft[i] = mean[0];
            outRight[i] = mean[1];
        }
        both.Split(left, right);
    }
};

} // namespace brelvo
