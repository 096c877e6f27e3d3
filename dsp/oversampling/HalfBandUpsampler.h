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

    // Audio thread, two channels' stages, this one and `next` at twice its rate: turns n samples of
    // each input into 2n samples of its middle array and 4n of its output. The two stages run in
    // one loop, `next` a few samples behind, so their feedback paths overlap; the same bits as
    // the stages one after the other. No array may overlap another.
    template <int M>
    void ProcessStereoThen(HalfBandUpsampler<M, HalfBandPairs>& next, const double* inLeft, const double* inRight,
                           double* middleLeft, double* middleRight, double* outLeft, double* outRight, int n,
                           HalfBandForm form) noexcept
    {
        static_assert(kStereo, "one channel's stage takes Process");
        HalfBandStereo::Run<Then<M>>(form, *this, next, inLeft, inRight, middleLeft, middleRight, outLeft, outRight, n);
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

    template <int, typename>
    friend class HalfBandUpsampler;

    // One input sample of each channel through both channels' paths (lanes of type RunLanes): two
    // output samples each.
    template <typename RunLanes>
    [[gnu::always_inline]] static void StereoStep(HalfBandPaths<N, RunLanes>& both, double inLeft, double inRight,
                                                  HalfBandPair& outLeft, HalfBandPair& outRight) noexcept
    {
        RunLanes lanes;
        JoinPairs(lanes, HalfBandPair{inLeft, inLeft}, HalfBandPair{inRight, inRight});
        both.Step(lanes);
        outLeft = LeftPair(lanes);
        outRight = RightPair(lanes);
    }

    // Both channels in the lane type Run lanes (the stored pairs, or a quad taken from them).
    template <typename RunLanes>
    [[gnu::always_inline]] static void Stereo(HalfBandUpsampler& stages, const double* inLeft, const double* inRight,
                                              double* outLeft, double* outRight, int n) noexcept
    {
        Paths& stored = stages;
        HalfBandPaths<N, RunLanes> both(stored);
        for (int i = 0; i < n; ++i) {
            HalfBandPair l, r;
            StereoStep(both, inLeft[i], inRight[i], l, r);
            std::memcpy(outLeft + 2 * i, &l, sizeof l);
            std::memcpy(outRight + 2 * i, &r, sizeof r);
        }
        stored.Keep(both);
    }

    // This stage and the next one up in one loop, the next one a few samples behind.
    template <int M>
    struct Then {
        using Next = HalfBandUpsampler<M, HalfBandPairs>;
        template <typename RunLanes>
        [[gnu::always_inline]] static void Stereo(HalfBandUpsampler& stages, Next& nextStages, const double* inLeft,
                                                  const double* inRight, double* middleLeft, double* middleRight,
                                                  double* outLeft, double* outRight, int n) noexcept
        {
            Paths& stored = stages;
            typename Next::Paths& nextStored = nextStages;
            HalfBandPaths<N, RunLanes> both(stored);
            HalfBandPaths<M, RunLanes> nextBoth(nextStored);
            const auto first = [&](int i) __attribute__((always_inline))
            {
                HalfBandPair l, r;
                StereoStep(both, inLeft[i], inRight[i], l, r);
                std::memcpy(middleLeft + 2 * i, &l, sizeof l);
                std::memcpy(middleRight + 2 * i, &r, sizeof r);
            };
            const auto second = [&](int i) __attribute__((always_inline))
            {
                for (int k = 2 * i; k < 2 * i + 2; ++k) {
                    HalfBandPair l, r;
                    Next::StereoStep(nextBoth, middleLeft[k], middleRight[k], l, r);
                    std::memcpy(outLeft + 2 * k, &l, sizeof l);
                    std::memcpy(outRight + 2 * k, &r, sizeof r);
                }
            };
            RunStaggered(n, first, second);
            stored.Keep(both);
            nextStored.Keep(nextBoth);
        }
    };
};

} // namespace brelvo
