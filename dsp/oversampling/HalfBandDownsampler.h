#pragma once

// Halves the sample rate of one channel: the polyphase half-band decimator that
// mirrors HalfBandUpsampler. Of each pair of input samples the later one enters the
// even path and the earlier one the odd path; the output is the mean of the paths.
// HalfBandDownsampler<N, HalfBandPairs> holds the stages of two channels side by side.

#include "dsp/oversampling/HalfBandPaths.h"

#include <array>
#include <type_traits>

namespace brelvo {

template <int N, typename Lanes = HalfBandPair>
class HalfBandDownsampler : private HalfBandPaths<N, Lanes> {
    using Paths = HalfBandPaths<N, Lanes>;
    static constexpr bool kStereo = std::is_same_v<Lanes, HalfBandPairs>;

public:
    // Any thread. Coefficients are fixed for the stage's life; memories start at zero.
    using Paths::Paths;

    // Owner's thread (serialised with Process). Zeroes every section's memories.
    using Paths::Reset;

    // Audio thread, one channel's stage. Turns 2n samples of `in` into n samples of `out`.
    // `out` may be `in` itself: each output sample is written after the pair it comes from
    // was read.
    void Process(const double* in, double* out, int n) noexcept
    {
        static_assert(!kStereo, "two channels' stages take ProcessStereo or ProcessChannel");
        this->Run(n, MonoStep(in, out));
    }

    // Audio thread, two channels' stages: the same bits as each channel's own stage would
    // give. Each output may be its own channel's input; no other arrays may overlap.
    void ProcessStereo(const double* inLeft, const double* inRight, double* outLeft, double* outRight, int n,
                       HalfBandForm form) noexcept
    {
        static_assert(kStereo, "one channel's stage takes Process");
        HalfBandStereo::Run<HalfBandDownsampler>(form, *this, inLeft, inRight, outLeft, outRight, n);
    }

    // Audio thread, two channels' stages, `previous` at twice this one's rate and then this one:
    // turns 4n samples of each input into 2n samples of its middle array and n of its output. The
    // two stages run in one loop, this one a few samples behind, so their feedback paths overlap;
    // the same bits as the stages one after the other. No array may overlap another.
    template <int M>
    void ProcessStereoAfter(HalfBandDownsampler<M, HalfBandPairs>& previous, const double* inLeft,
                            const double* inRight, double* middleLeft, double* middleRight, double* outLeft,
                            double* outRight, int n, HalfBandForm form) noexcept
    {
        static_assert(kStereo, "one channel's stage takes Process");
        HalfBandStereo::Run<After<M>>(form, *this, previous, inLeft, inRight, middleLeft, middleRight, outLeft,
                                      outRight, n);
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
            HalfBandPair pair{in[2 * i + 1], in[2 * i]};
            paths.Step(pair);
            out[i] = 0.5 * (pair[0] + pair[1]);
        };
    }

    template <int, typename>
    friend class HalfBandDownsampler;

    // Input samples 2i and 2i + 1 of each channel through both channels' paths (lanes of type
    // RunLanes): one output sample each.
    template <typename RunLanes>
    [[gnu::always_inline]] static void StereoStep(HalfBandPaths<N, RunLanes>& both, const double* inLeft,
                                                  const double* inRight, int i, double& outLeft,
                                                  double& outRight) noexcept
    {
        RunLanes lanes;
        JoinPairs(lanes, HalfBandPair{inLeft[2 * i + 1], inLeft[2 * i]},
                  HalfBandPair{inRight[2 * i + 1], inRight[2 * i]});
        both.Step(lanes);
        // Even plus odd path of each channel, as Process adds them.
        const HalfBandPair l = LeftPair(lanes);
        const HalfBandPair r = RightPair(lanes);
        const HalfBandPair mean = 0.5 * (HalfBandPair{l[0], r[0]} + HalfBandPair{l[1], r[1]});
        outLeft = mean[0];
        outRight = mean[1];
    }

    // Both channels in the lane type Run lanes (the stored pairs, or a quad taken from them).
    template <typename RunLanes>
    [[gnu::always_inline]] static void Stereo(HalfBandDownsampler& stages, const double* inLeft, const double* inRight,
                                              double* outLeft, double* outRight, int n) noexcept
    {
        Paths& stored = stages;
        HalfBandPaths<N, RunLanes> both(stored);
        for (int i = 0; i < n; ++i)
            StereoStep(both, inLeft, inRight, i, outLeft[i], outRight[i]);
        stored.Keep(both);
    }

    // The stage one rate up, then this one in one loop, a few samples behind.
    template <int M>
    struct After {
        using Previous = HalfBandDownsampler<M, HalfBandPairs>;
        template <typename RunLanes>
        [[gnu::always_inline]] static void
        Stereo(HalfBandDownsampler& stages, Previous& previousStages, const double* inLeft, const double* inRight,
               double* middleLeft, double* middleRight, double* outLeft, double* outRight, int n) noexcept
        {
            Paths& stored = stages;
            typename Previous::Paths& previousStored = previousStages;
            HalfBandPaths<N, RunLanes> both(stored);
            HalfBandPaths<M, RunLanes> previousBoth(previousStored);
            const auto first = [&](int i) __attribute__((always_inline))
            {
                for (int k = 2 * i; k < 2 * i + 2; ++k)
                    Previous::StereoStep(previousBoth, inLeft, inRight, k, middleLeft[k], middleRight[k]);
            };
            const auto second = [&](int i) __attribute__((always_inline))
            {
                StereoStep(both, middleLeft, middleRight, i, outLeft[i], outRight[i]);
            };
            RunStaggered(n, first, second);
            stored.Keep(both);
            previousStored.Keep(previousBoth);
        }
    };
};

} // namespace brelvo
