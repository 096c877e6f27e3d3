#include "dsp/analog/AnalogStage.h"

#include "dsp/StereoLanes.h"
#include "dsp/analog/Saturator.h"
#include "filters/old/CpuFeatures.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace brelvo {

namespace {
// ln(10) / 20 as the model has always written it.
constexpr double dBToNepers = 0.1151292546497;
// Offset and level that keep the shelved clipper's curve centred and at unity.
constexpr double clipperOffset = 0.07576568547998053;
constexpr double clipperLevel = 1.25458;
constexpr double tubeDrive = 5.0;
constexpr double tubeLevel = -350.0;
// Samples per chunk of the saturator model's passes: a few kilobytes, well within the first-level cache.
constexpr int kPassChunk = 64;
// Blocks up to this many samples take one chunk, and no chunk is shorter: below it a chunk's
// set-up costs more than its overlap with the next gains.
constexpr int kOneChunk = 16;

// A chunk's frames for the saturator, interleaved ([L0 R0 L1 R1 ...] for a stereo pair): the
// front step stores a frame in one store, the saturator takes whole vectors of them and the back
// step loads a frame in one load.
template <typename Lane>
[[gnu::always_inline]] inline void StoreFrame(double* frames, int i, Lane v) noexcept
{
    std::memcpy(frames + i * kLaneCount<Lane>, &v, sizeof v);
}
template <typename Lane>
[[gnu::always_inline]] inline Lane LoadFrame(const double* frames, int i) noexcept
{
    Lane v;
    std::memcpy(&v, frames + i * kLaneCount<Lane>, sizeof v);
    return v;
}

// The saturator over `count` interleaved samples in place (when Shape), four to a vector, the
// last one filled up with zeros, which raise no peak. Each sample's magnitude joins its lane of
// peaks: channel c's lanes are c, c + channels, ... The order of a maximum does not change it.
template <bool Shape>
[[gnu::always_inline]] inline void SaturateFrames(double* samples, int count, QuadLanes& peaks) noexcept
{
    for (int pad = count; pad % 4 != 0; ++pad)
        samples[pad] = 0.0;
    for (int i = 0; i < count; i += 4) {
        QuadLanes v;
        std::memcpy(&v, samples + i, sizeof v);
        peaks = LaneMax(peaks, LaneAbs(v));
        if constexpr (Shape) {
            v = Saturate(v);
            std::memcpy(samples + i, &v, sizeof v);
        }
    }
}

// Each channel's peak, the largest of its lanes of peaks, in its lane. The peaks are never NaN (a
// maximum leaves NaN out), so the order they meet in does not matter.
template <typename Lane>
[[gnu::always_inline]] inline Lane PeakOfQuads(QuadLanes peaks) noexcept
{
    const StereoLanes halves = LaneMax(StereoLanes(__builtin_shufflevector(peaks, peaks, 0, 1)),
                                       StereoLanes(__builtin_shufflevector(peaks, peaks, 2, 3)));
    if constexpr (kLaneCount<Lane> == 1)
        return LaneMax(LeftLane(halves), RightLane(halves));
    else
        return halves;
}
} // namespace

AnalogStage::AnalogStage() noexcept
    // Component spread of -9 % to +10 % in steps of 1 %, unseeded like the original circuit model.
    : tolerance((std::rand() % 20 - 9) / 100.0)
{
}

void AnalogStage::SetSampleRate(int rate) noexcept
{
    // A rate of 0 or less would make the filters unstable or NaN.
    if (rate <= 0)
        return;
    sampleRate = rate;
    shelvedClipper.SetSampleRate(rate);
    DesignToneFilters();
    tube.Setup();
    UpdateMakeUpGain();
}

void AnalogStage::SetHeadroom(double dB) noexcept
{
    headroom.store(dB, std::memory_order_relaxed);
    UpdateMakeUpGain();
}

void AnalogStage::SetColour(double amount) noexcept
{
    colour.store(amount, std::memory_order_relaxed);
    SetPassFlag(kPassTone, amount > 0);
    DesignToneFilters();
    UpdateMakeUpGain();
}

void AnalogStage::DesignToneFilters() noexcept
{
    const double c = GetColour();
    const double dcHz = 80 * c + (10 * tolerance + 10);
    const double dcPole = OnePolePole(dcHz, sampleRate);
    inputDcBlocker.SetHighPass(dcPole);
    outputDcBlocker.SetHighPass(dcPole);
    const double toneHz = -10000 * c + (20000 * tolerance + 20000);
    toneLowPass.SetLowPass(OnePolePole(toneHz, sampleRate));
}

void AnalogStage::UpdateMakeUpGain() noexcept
{
    const double h = GetHeadroom();
    const double c = GetColour();
    makeUpGain.store(std::exp((c * -0.5 * h + h) * dBToNepers), std::memory_order_relaxed);
}

template <typename Lane>
[[gnu::always_inline]] inline void AnalogStage::StorePeak(AnalogStage* const* stages, Lane peak) noexcept
{
    ScatterLanes(peak, [&](int c, double p) { stages[c]->blockPeak.store(p, std::memory_order_relaxed); });
}

[[gnu::always_inline]] inline bool AnalogStage::Glide::Aim(double to) noexcept
{
    if (to == target || (std::isnan(to) && std::isnan(target)))
        return false;
    target = to;
    return true;
}

void AnalogStage::Glide::Plan(int chunks) noexcept
{
    if (live > 0 && target > 0 && std::isfinite(live) && std::isfinite(target)) {
        factor = std::pow(target / live, 1.0 / chunks);
    } else {
        live = target;
        factor = 1.0;
    }
}

void AnalogStage::FirstGains(double g, double m) noexcept
{
    gainGlide = {g, g, 1.0};
    makeUpGlide = {m, m, 1.0};
    glideChunksLeft = 0;
}

void AnalogStage::StartGlides() noexcept
{
    // Both start over from where they stand, so they arrive together.
    const int chunks = std::max(1, static_cast<int>(kGainGlideSeconds * sampleRate / kGlideChunk));
    gainGlide.Plan(chunks);
    makeUpGlide.Plan(chunks);
    glideChunksLeft = chunks;
}

// Inlined, as the settings rarely move: the common case is two loads and two comparisons.
[[gnu::always_inline]] inline void AnalogStage::FollowGains() noexcept
{
    const double g = GetGain();
    const double m = GetMakeUpGain();
    if (glideChunksLeft < 0) [[unlikely]] {
        FirstGains(g, m);
        return;
    }
    const bool gainMoved = gainGlide.Aim(g);
    const bool makeUpMoved = makeUpGlide.Aim(m);
    if (gainMoved || makeUpMoved) [[unlikely]]
        StartGlides();
}

void AnalogStage::Process(double* x, int n) noexcept
{
    // No samples: no glide steps, no hiss drawn, only the meter's peak of nothing.
    if (n <= 0) {
        blockPeak.store(0.0, std::memory_order_relaxed);
        return;
    }
    FollowGains();
    if (glideChunksLeft == 0) {
        ProcessAtLiveGain(x, n);
        return;
    }
    double peak = 0.0;
    while (n > 0) {
        const int k = glideChunksLeft > 0 ? std::min(n, kGlideChunk) : n;
        if (glideChunksLeft > 0) {
            const bool last = --glideChunksLeft == 0;
            gainGlide.Step(last);
            makeUpGlide.Step(last);
        }
        ProcessAtLiveGain(x, k);
        peak = std::max(peak, GetBlockPeak());
        x += k;
        n -= k;
    }
    blockPeak.store(peak, std::memory_order_relaxed);
}

// Local copies keep every state in registers, as stores to the samples could alias the members.
// The steps before the saturator and those after it gather and hand back their states apart, so
// a block in one chunk holds only one half's in registers at a time.
template <typename Lane>
class AnalogStage::FrontSteps {
public:
    explicit FrontSteps(AnalogStage* const* s) noexcept : stages(s)
    {
        reciprocal = GatherLanes<Lane>([&](int c) { return 1 / stages[c]->makeUpGlide.live; });
        gain = GatherLanes<Lane>([&](int c) { return stages[c]->gainGlide.live; });
        in = OnePole<Lane>::Gather([&](int c) -> const OnePoleFilter& { return stages[c]->inputDcBlocker; });
    }

    // 1 / make-up and the input DC blocker.
    Lane Front(Lane x) noexcept { return in.Process(x * reciprocal); }

    // The gain alone, for a pass that takes its peak separately.
    Lane Level(Lane v) noexcept { return v * gain; }

    // Hands the state back.
    void Store() noexcept
    {
        in.Scatter([&](int c) -> OnePoleFilter& { return stages[c]->inputDcBlocker; });
    }

private:
    AnalogStage* const* stages;
    Lane reciprocal, gain;
    OnePole<Lane> in;
};

template <typename Lane, bool Bypassed, bool Hiss, bool Tone>
class AnalogStage::BackSteps {
public:
    explicit BackSteps(AnalogStage* const* s) noexcept : stages(s)
    {
        // Only what the pass uses: a state handed back unchanged still costs its stores.
        if constexpr (Hiss) {
            noise = Noise<Lane>::Gather([&](int c) -> const NoiseGenerator& { return stages[c]->hiss; });
            hissFactor = GatherLanes<Lane>([&](int c) { return stages[c]->hiss.Factor(stages[c]->GetHissLevel()); });
        }
        makeUp = GatherLanes<Lane>([&](int c) { return stages[c]->makeUpGlide.live; });
        out = OnePole<Lane>::Gather([&](int c) -> const OnePoleFilter& { return stages[c]->outputDcBlocker; });
        if constexpr (Tone)
            tone = OnePole<Lane>::Gather([&](int c) -> const OnePoleFilter& { return stages[c]->toneLowPass; });
    }

    // Hiss, output DC blocker, tone low-pass, make-up and the final clip.
    Lane Back(Lane v) noexcept
    {
        if constexpr (Hiss)
            v = noise.Add(v, hissFactor);
        v = out.Process(v);
        if constexpr (Tone)
            v = tone.Process(v);
        v = v * makeUp;
        if constexpr (!Bypassed)
            v = ClipToUnit(v);
        return v;
    }

    // Hands the states back.
    void Store() noexcept
    {
        if constexpr (Hiss)
            noise.Scatter([&](int c) -> NoiseGenerator& { return stages[c]->hiss; });
        out.Scatter([&](int c) -> OnePoleFilter& { return stages[c]->outputDcBlocker; });
        if constexpr (Tone)
            tone.Scatter([&](int c) -> OnePoleFilter& { return stages[c]->toneLowPass; });
    }

private:
    AnalogStage* const* stages;
    Noise<Lane> noise;
    Lane hissFactor;
    Lane makeUp;
    OnePole<Lane> out, tone;
};

// Both halves at once, and the peak of the gain for the meters.
template <typename Lane, bool Bypassed, bool Hiss, bool Tone>
class AnalogStage::Steps {
public:
    static constexpr bool kBypassed = Bypassed;

    explicit Steps(AnalogStage* const* s) noexcept : stages(s), front(s), back(s) {}

    Lane Front(Lane x) noexcept { return front.Front(x); }
    Lane Level(Lane v) noexcept { return front.Level(v); }
    Lane Back(Lane v) noexcept { return back.Back(v); }

    // The gain, and the peak it leaves for the meters.
    Lane Gain(Lane v) noexcept
    {
        v = Level(v);
        peak = LaneMax(peak, LaneAbs(v));
        return v;
    }

    // The peak of a block the gain was applied to on its own.
    void SetPeak(Lane p) noexcept { peak = p; }

    // Hands the states back, and the peak when the model measured one.
    void Store(bool measured) noexcept
    {
        front.Store();
        back.Store();
        if (measured)
            StorePeak(stages, peak);
    }

private:
    AnalogStage* const* stages;
    FrontSteps<Lane> front;
    BackSteps<Lane, Bypassed, Hiss, Tone> back;
    Lane peak = AllLanes<Lane>(0.0);
};

template <typename Lane, bool Bypassed, bool Hiss, bool Tone>
BRELVO_HOT_CLONES void AnalogStage::Pass(AnalogStage* const* stages, double* const* x, int n, int model) noexcept
{
    if (model == ModelSaturator) {
        // In chunks, three passes: the front filter, the saturator (no state: four samples at a
        // time) and the back filters. One chunk's back filters run in one loop with the next
        // chunk's front filter, so their feedback paths overlap, as the lanes' do.
        constexpr int kLanes = kLaneCount<Lane>;
        double* channels[kLanes];
        std::copy(x, x + kLanes, channels);
        // Always inlined: a lambda of its own would be built for the baseline only.
        const auto front = [&](auto& steps, double* frames, int j, int i) __attribute__((always_inline))
        {
            const Lane v = GatherLanes<Lane>([&](int c) { return channels[c][i]; });
            StoreFrame(frames, j, steps.Level(steps.Front(v)));
        };
        const auto back = [&](auto& steps, const double* frames, int j, int i) __attribute__((always_inline))
        {
            ScatterLanes(steps.Back(LoadFrame<Lane>(frames, j)), [&](int c, double y) { channels[c][i] = y; });
        };
        // Two chunks' frames: the saturator reads one chunk's while the front filter writes the
        // next one's, so a vector load never waits on the frame stores just made.
        alignas(32) double scratch[2][kPassChunk * kLanes];
        double* frames = scratch[0];
        double* nextFrames = scratch[1];
        QuadLanes peaks = AllLanes<QuadLanes>(0.0);
        if (n <= kOneChunk) {
            // One chunk (small host blocks): no next chunk to overlap, so none of the bookkeeping,
            // and each half of the steps in registers only while it runs.
            FrontSteps<Lane> frontSteps(stages);
            for (int i = 0; i < n; ++i)
                front(frontSteps, frames, i, i);
            frontSteps.Store();
            SaturateFrames<!Bypassed>(frames, n * kLanes, peaks);
            BackSteps<Lane, Bypassed, Hiss, Tone> backSteps(stages);
            for (int i = 0; i < n; ++i)
                back(backSteps, frames, i, i);
            backSteps.Store();
            StorePeak(stages, PeakOfQuads<Lane>(peaks));
            return;
        }
        Steps<Lane, Bypassed, Hiss, Tone> steps(stages);
        const auto inChunks = [&](int chunk) __attribute__((always_inline))
        {
            for (int i = 0; i < chunk; ++i)
                front(steps, frames, i, i);
            for (int start = 0; start < n; start += chunk) {
                const int length = std::min(chunk, n - start);
                SaturateFrames<!Bypassed>(frames, length * kLanes, peaks);
                const int next = start + length;
                const int nextLength = std::min(chunk, n - next);
                for (int i = 0; i < nextLength; ++i) {
                    back(steps, frames, i, start + i);
                    front(steps, nextFrames, i, next + i);
                }
                for (int i = nextLength; i < length; ++i)
                    back(steps, frames, i, start + i);
                std::swap(frames, nextFrames);
            }
        };
        // About four chunks (of 16 samples at least, at most kPassChunk) in a short block, so one's
        // back filters overlap the next one's front filter for most of it. The full chunk is a
        // constant of its own loop, which the compiler fits tighter.
        if (n < 4 * kPassChunk)
            inChunks(std::max(kOneChunk, ((n + 3) / 4 + 3) & ~3));
        else
            inChunks(kPassChunk);
        steps.SetPeak(PeakOfQuads<Lane>(peaks));
        steps.Store(true);
        return;
    }
    if constexpr (kLaneCount<Lane> == 1) {
        Steps<Lane, Bypassed, Hiss, Tone> steps(stages);
        // The same steps a block at a time, as the shelved clipper filters whole blocks.
        AnalogStage& stage = *stages[0];
        double* const y = x[0];
        for (int i = 0; i < n; ++i)
            y[i] = steps.Front(y[i]);
        if (model == ModelShelvedClipper)
            stage.ShelvedClipperStep(steps, y, n);
        else if (model == ModelTube)
            stage.TubeStep(steps, y, n);
        // Any other model: no gain, and the previous peak stays.
        for (int i = 0; i < n; ++i)
            y[i] = steps.Back(y[i]);
        steps.Store(model == ModelShelvedClipper || model == ModelTube);
    }
}

template <typename Lane>
AnalogStage::PassFunction AnalogStage::PassFor(int index) noexcept
{
    // Bypass, hiss and tone filter stay as they are for the whole block.
    static constexpr PassFunction passes[8] = {&Pass<Lane, false, false, false>, &Pass<Lane, false, false, true>,
                                               &Pass<Lane, false, true, false>,  &Pass<Lane, false, true, true>,
                                               &Pass<Lane, true, false, false>,  &Pass<Lane, true, false, true>,
                                               &Pass<Lane, true, true, false>,   &Pass<Lane, true, true, true>};
    return passes[index];
}

template <typename S>
void AnalogStage::ShelvedClipperStep(S& steps, double* x, int n) noexcept
{
    if constexpr (!S::kBypassed)
        shelvedClipper.Process(x, n);
    for (int i = 0; i < n; ++i) {
        double v = steps.Gain(x[i]);
        if constexpr (!S::kBypassed)
            v = 2 * Saturate(0.5 * v + 0.5) - 1 + clipperOffset;
        x[i] = v * clipperLevel;
    }
}

template <typename S>
void AnalogStage::TubeStep(S& steps, double* x, int n) noexcept
{
    if constexpr (!S::kBypassed)
        shelvedClipper.Process(x, n);
    for (int i = 0; i < n; ++i) {
        double v = steps.Gain(x[i]);
        if constexpr (!S::kBypassed)
            v = tube.ProcessSample(tubeDrive * v) / tubeLevel;
        x[i] = v;
    }
}

void AnalogStage::ProcessAtLiveGain(double* x, int n) noexcept
{
    AnalogStage* const self[] = {this};
    PassFor<double>(PassIndex())(self, &x, n, GetModel());
}

void AnalogStage::ProcessPair(AnalogStage& left, AnalogStage& right, double* l, double* r, int n) noexcept
{
    left.FollowGains();
    right.FollowGains();
    const int pass = left.PassIndex();
    // A gliding gain takes the per-channel path, which steps it.
    if (left.glideChunksLeft > 0 || right.glideChunksLeft > 0 || left.GetModel() != ModelSaturator ||
        right.GetModel() != ModelSaturator || right.PassIndex() != pass || n <= 0 || BlocksOverlap(l, r, n)) {
        left.Process(l, n);
        right.Process(r, n);
        return;
    }
    AnalogStage* const stages[] = {&left, &right};
    double* const channels[] = {l, r};
    PassFor<StereoLanes>(pass)(stages, channels, n, ModelSaturator);
}

} // namespace brelvo
