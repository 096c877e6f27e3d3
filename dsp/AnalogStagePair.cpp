// The stereo kernel of AnalogStage: the saturator pass of a left and a right stage at once.
#include "dsp/AnalogStage.h"

#include "dsp/OnePolePair.h"
#include "dsp/SaturatorLanes.h"

namespace brelvo {

// Runs the saturator pass of both stages together when they share the same pass; otherwise each
// stage processes its own channel.
void AnalogStage::ProcessPair(AnalogStage& left, AnalogStage& right, double* l, double* r, int n) noexcept
{
    // Gains are followed first, so glideChunksLeft already reflects any new target before the path
    // is chosen.
    left.FollowGains();
    right.FollowGains();
    // Packs bypass as 4, hiss as 2 and colour above 0 as 1: bypass off, hiss on and colour 0.3
    // give 3, which is SaturatorPairPass<false, true, true>; the right stage must give the same
    // index.
    const int pass = left.SaturatorPassIndex();
    // A gliding gain takes the per-channel path, which steps it.
    if (left.glideChunksLeft > 0 || right.glideChunksLeft > 0 || left.GetModel() != ModelSaturator ||
        right.GetModel() != ModelSaturator || right.SaturatorPassIndex() != pass || n <= 0 ||
        BlocksOverlap(l, r, n)) {
        // This fallback also covers empty blocks and overlapping buffers, since the pair pass
        // reads l[i] and r[i] and then writes both.
        left.Process(l, n);
        right.Process(r, n);
        return;
    }
    using Pass = void (*)(AnalogStage&, AnalogStage&, double*, double*, int) noexcept;
    // The entries follow the index bits, with Bypassed as the high bit and Tone as the low bit.
    static constexpr Pass passes[8] = {
        &SaturatorPairPass<false, false, false>, &SaturatorPairPass<false, false, true>,
        &SaturatorPairPass<false, true, false>,  &SaturatorPairPass<false, true, true>,
        &SaturatorPairPass<true, false, false>,  &SaturatorPairPass<true, false, true>,
        &SaturatorPairPass<true, true, false>,   &SaturatorPairPass<true, true, true>};
    passes[pass](left, right, l, r, n);
}

template <bool Bypassed, bool Hiss, bool Tone>
void AnalogStage::SaturatorPairPass(AnalogStage& left, AnalogStage& right, double* l, double* r, int n) noexcept
{
    // SaturatorPass with each channel in its own lane; the noise words stay scalar, as
    // their integer steps are off the feedback path.
    const double makeUpLeft = left.makeUpGlide.live;
    const double makeUpRight = right.makeUpGlide.live;
    const StereoLanes makeUp = Lanes(makeUpLeft, makeUpRight);
    // The reciprocals are taken once per block, so the loop only multiplies.
    const StereoLanes reciprocal = Lanes(1 / makeUpLeft, 1 / makeUpRight);
    const StereoLanes g = Lanes(left.gainGlide.live, right.gainGlide.live);
    NoiseGenerator noiseLeft = left.hiss;
    NoiseGenerator noiseRight = right.hiss;
    const double dLeft = noiseLeft.Factor(left.GetHissLevel());
    const double dRight = noiseRight.Factor(right.GetHissLevel());
    // Loads both channels' filter states into lanes; StoreTo writes them back after the loop, or
    // the next block would start from stale memories.
    OnePolePair in(left.inputDcBlocker, right.inputDcBlocker);
    OnePolePair out(left.outputDcBlocker, right.outputDcBlocker);
    OnePolePair tone(left.toneLowPass, right.toneLowPass);
    StereoLanes peak = BothLanes(0.0);
    for (int i = 0; i < n; ++i) {
        StereoLanes v = in.Process(Lanes(l[i], r[i]) * reciprocal) * g;
        // As in the scalar pass, the peak is taken after the input gain and before saturation.
        peak = LaneMax(peak, LaneAbs(v));
        if constexpr (!Bypassed)
            v = Saturate(v);
        if constexpr (Hiss)
            v = v + Lanes(noiseLeft.Next(dLeft), noiseRight.Next(dRight));
        v = out.Process(v);
        if constexpr (Tone)
            v = tone.Process(v);
        v = v * makeUp;
        if constexpr (!Bypassed)
            v = ClipToUnit(v);
        l[i] = LeftLane(v);
        r[i] = RightLane(v);
    }
    left.hiss = noiseLeft;
    right.hiss = noiseRight;
    in.StoreTo(left.inputDcBlocker, right.inputDcBlocker);
    out.StoreTo(left.outputDcBlocker, right.outputDcBlocker);
    tone.StoreTo(left.toneLowPass, right.toneLowPass);
    // Each stage gets its own lane's peak.
    left.blockPeak.store(LeftLane(peak), std::memory_order_relaxed);
    right.blockPeak.store(RightLane(peak), std::memory_order_relaxed);
}

} // namespace brelvo
