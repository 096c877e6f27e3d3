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
    using Quad = HalfBandPaths<N, HalfBandQuad>;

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
        if (form == HalfBandForm::kAvx)
            StereoAvx(left, right, inLeft, inRight, outLeft, outRight, n);
        else
            StereoPairs(left, right, inLeft, inRight, outLeft, outRight, n);
    }

private:
    [[gnu::always_inline]] static void Stereo(HalfBandUpsampler& left, HalfBandUpsampler& right, const double* inLeft,
                                              const double* inRight, double* outLeft, double* outRight,
                                              int n) noexcept
    {
        Quad both(left, right);
        for (int i = 0; i < n; ++i) {
            HalfBandQuad quad{inLeft[i], inLeft[i], inRight[i], inRight[i]};
            both.Step(quad);
            const HalfBandPair l{quad[0], quad[1]};
            const HalfBandPair r{quad[2], quad[3]};
            std::memcpy(outLeft + 2 * i, &l, sizeof l);
            std::memcpy(outRight + 2 * i, &r, sizeof r);
        }
        both.Split(left, right);
    }

    static void StereoPairs(HalfBandUpsampler& left, HalfBandUpsampler& right, const double* inLeft,
                            const double* inRight, double* outLeft, double* outRight, int n) noexcept
    {
        Stereo(left, right, inLeft, inRight, outLeft, outRight, n);
    }

    BRELVO_HALFBAND_AVX static void StereoAvx(HalfBandUpsampler& left, HalfBandUpsampler& right, const double* inLeft,
                                              const double* inRight, double* outLeft, double* outRight,
                                              int n) noexcept
    {
        Stereo(left, right, inLeft, inRight, outLeft, outRight, n);
    }
};

} // namespace brelvo
