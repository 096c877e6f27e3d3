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
            HalfBandPair pair{in[i], in[i]};
            paths.Step(pair);
            std::memcpy(out + 2 * i, &pair, sizeof pair); // even then odd: lane order
        });
    }

    // Audio thread. Process on two channels at once, each with its own stage: the same
    // bits as left.Process(inLeft, outLeft, n) then right.Process(inRight, outRight, n).
    // No output may overlap an input or the other output.
    static void ProcessStereo(HalfBandUpsampler& left, HalfBandUpsampler& right, const double* inLeft,
                              const double* inRight, double* outLeft, double* outRight, int n,
                              HalfBandForm form) noexcept
    {
        HalfBandStereo::Run<HalfBandUpsampler>(form, left, right, inLeft, inRight, outLeft, outRight, n);
    }

private:
    friend HalfBandStereo;

    template <typename Lanes>
    [[gnu::always_inline]] static void Stereo(HalfBandUpsampler& left, HalfBandUpsampler& right, const double* inLeft,
                                              const double* inRight, double* outLeft, double* outRight, int n) noexcept
    {
        HalfBandPaths<N, Lanes> both(left, right);
        for (int i = 0; i < n; ++i) {
            Lanes lanes;
            JoinPairs(lanes, HalfBandPair{inLeft[i], inLeft[i]}, HalfBandPair{inRight[i], inRight[i]});
            both.Step(lanes);
            const HalfBandPair l = LeftPair(lanes);
            const HalfBandPair r = RightPair(lanes);
            std::memcpy(outLeft + 2 * i, &l, sizeof l);
            std::memcpy(outRight + 2 * i, &r, sizeof r);
        }
        both.Split(left, right);
    }
};

} // namespace brelvo
