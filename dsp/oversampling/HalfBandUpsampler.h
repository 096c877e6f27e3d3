#pragma once

// Doubles the sample rate of one channel: a polyphase half-band interpolator made of
// two chains of first-order all-pass sections. Every input sample enters both paths;
// the even path gives the first output sample of the pair, the odd path the second.
// HalfBandUpsampler<N, HalfBandPairs> holds the stages of two channels side by side.

#include "dsp/oversampling/HalfBandPaths.h"

#include <array>
#include <cstring>
#include <type_traits>

namespace brelvo {

template <int N, typename Lanes = HalfBandPair>
class HalfBandUpsampler : private HalfBandPaths<N, Lanes> {
    using Paths = HalfBandPaths<N, Lanes>;
    static constexpr bool kStereo = std::is_same_v<Lanes, HalfBandPairs>;

public:
    // Any thread. Coefficients are fixed for the stage's life; memories start at zero.
    using Paths::Paths;

    // Owner's thread (serialised with Process). Zeroes every section's memories.
    using Paths::Reset;

    // Audio thread, one channel's stage. Turns n samples of `in` into 2n samples of `out`;
    // the two arrays must not overlap.
    void Process(const double* in, double* out, int n) noexcept
    {
        static_assert(!kStereo, "two channels' stages take ProcessStereo or ProcessChannel");
        this->Run(n, MonoStep(in, out));
    }

    // Audio thread, two channels' stages: the same bits as each channel's own stage would
    // give. No output may overlap an input or the other output.
    void ProcessStereo(const double* inLeft, const double* inRight, double* outLeft, double* outRight, int n,
                       HalfBandForm form) noexcept
    {
        static_assert(kStereo, "one channel's stage takes Process");
        HalfBandStereo::Run<HalfBandUpsampler>(form, *this, inLeft, inRight, outLeft, outRight, n);
    }

    // Audio thread, two channels' stages: channel `channel` (0 left, 1 right) alone, as Process.
    void ProcessChannel(int channel, const double* in, double* out, int n) noexcept
    {
        static_assert(kStereo, "one channel's stage takes Process");
        HalfBandPaths<N> alone(*this, channel);
        alone.Run(n, MonoStep(in, out));
        alone.StoreMemories(*this, channel);
    }

private:
    friend HalfBandStereo;

    static auto MonoStep(const double* in, double* out) noexcept
    {
        return [in, out](HalfBandPaths<N>& paths, int i) {
            HalfBandPair pair{in[i], in[i]};
            paths.Step(pair);
            std::memcpy(out + 2 * i, &pair, sizeof pair); // even then odd: lane order
        };
    }

    // Both channels in the lane type Run lanes (the stored pairs, or a quad taken from them).
    template <typename RunLanes>
    [[gnu::always_inline]] static void Stereo(HalfBandUpsampler& stages, const double* inLeft, const double* inRight,
                                              double* outLeft, double* outRight, int n) noexcept
    {
        Paths& stored = stages;
        HalfBandPaths<N, RunLanes> both(stored);
        for (int i = 0; i < n; ++i) {
            RunLanes lanes;
            JoinPairs(lanes, HalfBandPair{inLeft[i], inLeft[i]}, HalfBandPair{inRight[i], inRight[i]});
            both.Step(lanes);
            const HalfBandPair l = LeftPair(lanes);
            const HalfBandPair r = RightPair(lanes);
            std::memcpy(outLeft + 2 * i, &l, sizeof l);
            std::memcpy(outRight + 2 * i, &r, sizeof r);
        }
        if constexpr (std::is_same_v<RunLanes, HalfBandPairs>)
            stored = both;
        else
            both.StoreMemories(stored);
    }
};

} // namespace brelvo
