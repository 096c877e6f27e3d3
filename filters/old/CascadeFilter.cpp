#include "filters/old/CascadeFilter.h"

#include <algorithm>
#include <cstdint>
#include <utility>

#include "filters/old/CpuFeatures.h"

#if defined(__x86_64__) || defined(__i386__)
#include <pmmintrin.h>
#define DSPOLD_HAS_SSE3_PATH 1
#else
#define DSPOLD_HAS_SSE3_PATH 0
#endif
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if BRELVO_HOT_CLONES_ON
#include <immintrin.h>
#endif

namespace DspOld {

namespace {

// Added in every stage to keep the recursion out of denormal numbers.
constexpr double kDenormalOffset = 1e-25;
// Also added to each stage's input in the two-channel path.
constexpr double kInputOffset = 1e-18;

constexpr int kStateSize = 4; // doubles per channel and stage

// Direct form II, one channel: w = x + c1 w1 + c2 w2, y = b0 w + b1 w1 + b2 w2.
struct DirectFormII {
    static double step(const StageCoefficients& c, double* state, double x) noexcept
    {
        double& w1 = state[0];
        double& w2 = state[1];
        const double w = ((x + c.c1 * w1) + c.c2 * w2) + kDenormalOffset;
        const double y = (c.b0 * w + c.b1 * w1) + c.b2 * w2;
        w2 = w1;
        w1 = w;
        return y;
    }
};

// Direct form I, one channel: y = b0 x + b1 x1 + b2 x2 + c1 y1 + c2 y2, no offset.
struct DirectFormI {
    static double step(const StageCoefficients& c, double* state, double x) noexcept
    {
        double& x1 = state[0];
        double& x2 = state[1];
        double& y1 = state[2];
        double& y2 = state[3];
        const double y = (((c.b0 * x + c.b1 * x1) + c.b2 * x2) + c.c1 * y1) + c.c2 * y2;
        x2 = x1;
        x1 = x;
        y2 = y1;
        y1 = y;
        return y;
    }
};

// Frame by frame, channel by channel, each sample through every stage of its channel.
template <typename Form, typename Sample>
void processGeneral(const Cascade& cascade, int numChannels, double* state, std::uint64_t frames, Sample* data,
                    int skip) noexcept
{
    const CascadeStage* stages = cascade.stages();
    const int numStages = cascade.numStages();
    for (std::uint64_t frame = 0; frame < frames; ++frame) {
        double* channelState = state;
        for (int channel = 0; channel < numChannels; ++channel) {
            double x = static_cast<double>(*data);
            for (int s = 0; s < numStages; ++s, channelState += kStateSize)
                x = Form::step(stages[s].m_current, channelState, x);
            *data++ = static_cast<Sample>(x);
        }
        data += skip;
    }
}

// One channel with the stage count fixed at compile time: the same arithmetic as
// processGeneral, but coefficients and state sit in locals the compiler keeps in
// registers (stores to data could otherwise alias the state), so each stage's feedback
// costs only its arithmetic and the stages overlap.
template <typename Form, int Stages, typename Sample>
void processOneChannel(const Cascade& cascade, double* state, std::uint64_t frames, Sample* data, int skip) noexcept
{
    StageCoefficients c[Stages];
    double local[Stages * kStateSize];
    for (int s = 0; s < Stages; ++s)
        c[s] = cascade.stages()[s].m_current;
    std::copy(state, state + Stages * kStateSize, local);
    for (std::uint64_t frame = 0; frame < frames; ++frame) {
        double x = static_cast<double>(*data);
        for (int s = 0; s < Stages; ++s)
            x = Form::step(c[s], local + s * kStateSize, x);
        *data++ = static_cast<Sample>(x);
        data += skip;
    }
    std::copy(local, local + Stages * kStateSize, state);
}

// The one-channel loop for the usual stage counts (up to order 8), else the general one.
template <typename Form, typename Sample>
void processOneChannel(const Cascade& cascade, double* state, std::uint64_t frames, Sample* data, int skip) noexcept
{
    switch (cascade.numStages()) {
    case 1: return processOneChannel<Form, 1>(cascade, state, frames, data, skip);
    case 2: return processOneChannel<Form, 2>(cascade, state, frames, data, skip);
    case 3: return processOneChannel<Form, 3>(cascade, state, frames, data, skip);
    case 4: return processOneChannel<Form, 4>(cascade, state, frames, data, skip);
    default: return processGeneral<Form>(cascade, 1, state, frames, data, skip);
    }
}

#if DSPOLD_HAS_SSE3_PATH

// The five coefficients of one stage, each broadcast into both lanes.
struct PairCoefficients {
    __m128d c1, c2, b0, b1, b2;
};

__attribute__((target("sse3"))) PairCoefficients broadcast(const StageCoefficients& c) noexcept
{
    return {_mm_loaddup_pd(&c.c1), _mm_loaddup_pd(&c.c2), _mm_loaddup_pd(&c.b0), _mm_loaddup_pd(&c.b1),
            _mm_loaddup_pd(&c.b2)};
}

inline void advance(PairCoefficients& running, const PairCoefficients& step) noexcept
{
    running.c1 = _mm_add_pd(running.c1, step.c1);
    running.c2 = _mm_add_pd(running.c2, step.c2);
    running.b0 = _mm_add_pd(running.b0, step.b0);
    running.b1 = _mm_add_pd(running.b1, step.b1);
    running.b2 = _mm_add_pd(running.b2, step.b2);
}

// True once the running coefficients have arrived at the stage's current set. All five
// are compared: a set-up that leaves c1 unchanged (a pass-through, a pole pair on the
// imaginary axis) must still ramp its other coefficients instead of staying at the
// previous set for ever.
inline bool arrived(const PairCoefficients& running, const StageCoefficients& current) noexcept
{
    return _mm_cvtsd_f64(running.c1) == current.c1 && _mm_cvtsd_f64(running.c2) == current.c2 &&
           _mm_cvtsd_f64(running.b0) == current.b0 && _mm_cvtsd_f64(running.b1) == current.b1 &&
           _mm_cvtsd_f64(running.b2) == current.b2;
}

inline __m128d loadPair(const double* p) noexcept
{
    return _mm_loadu_pd(p);
}
inline void storePair(double* p, __m128d v) noexcept
{
    _mm_storeu_pd(p, v);
}

// Two floats widened to two doubles and rounded back.
inline __m128d loadPair(const float* p) noexcept
{
    return _mm_cvtps_pd(_mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p))));
}
inline void storePair(float* p, __m128d v) noexcept
{
    _mm_storel_epi64(reinterpret_cast<__m128i*>(p), _mm_castps_si128(_mm_cvtpd_ps(v)));
}

// Direct form II on a stereo pair, one channel per lane, ramping the coefficients
// from the stage's previous set to its current set over the block.
struct DirectFormIIPair {
    template <typename Sample>
    __attribute__((target("sse3"))) static void processStage(CascadeStage& stage, double* state, std::uint64_t frames,
                                                             Sample* data, int /*skip*/, double inverseFrames) noexcept
    {
        const StageCoefficients& current = stage.m_current;
        StageCoefficients& previous = stage.m_previous;
        const StageCoefficients step{
            (current.c1 - previous.c1) * inverseFrames, (current.c2 - previous.c2) * inverseFrames,
            (current.b0 - previous.b0) * inverseFrames, (current.b1 - previous.b1) * inverseFrames,
            (current.b2 - previous.b2) * inverseFrames};
        const PairCoefficients stepPair = broadcast(step);
        PairCoefficients c = broadcast(previous);

        const __m128d inputOffset = _mm_set1_pd(kInputOffset);
        const __m128d denormalOffset = _mm_set1_pd(kDenormalOffset);
        __m128d w1 = _mm_loadu_pd(state);
        __m128d w2 = _mm_loadu_pd(state + 2);
        // Once arrived, the running set stays put for the rest of the block.
        bool ramping = !arrived(c, current);
        for (std::uint64_t frame = 0; frame < frames; ++frame, data += 2) {
            if (ramping) {
                advance(c, stepPair);
                ramping = !arrived(c, current);
            }
            const __m128d x = loadPair(data);
            const __m128d feedback = _mm_add_pd(_mm_mul_pd(c.c2, w2), _mm_mul_pd(c.c1, w1));
            const __m128d w = _mm_add_pd(_mm_add_pd(_mm_add_pd(x, inputOffset), feedback), denormalOffset);
            const __m128d y = _mm_add_pd(_mm_add_pd(_mm_mul_pd(c.b2, w2), _mm_mul_pd(c.b1, w1)), _mm_mul_pd(c.b0, w));
            w2 = w1;
            w1 = w;
            storePair(data, y);
        }
        _mm_storeu_pd(state, w1);
        _mm_storeu_pd(state + 2, w2);

        previous = {_mm_cvtsd_f64(c.c1), _mm_cvtsd_f64(c.c2), _mm_cvtsd_f64(c.b0), _mm_cvtsd_f64(c.b1),
                    _mm_cvtsd_f64(c.b2)};
    }
};

// Direct form I on a stereo pair with the current coefficients, no ramp and no offset.
// State per stage: x1, x2, y1, y2, each a pair.
struct DirectFormIPair {
    template <typename Sample>
    __attribute__((target("sse3"))) static void processStage(CascadeStage& stage, double* state, std::uint64_t frames,
                                                             Sample* data, int skip, double /*inverseFrames*/) noexcept
    {
        const PairCoefficients c = broadcast(stage.m_current);
        __m128d x1 = _mm_loadu_pd(state);
        __m128d x2 = _mm_loadu_pd(state + 2);
        __m128d y1 = _mm_loadu_pd(state + 4);
        __m128d y2 = _mm_loadu_pd(state + 6);
        for (std::uint64_t frame = 0; frame < frames; ++frame, data += 2 + skip) {
            const __m128d x = loadPair(data);
            __m128d y = _mm_add_pd(_mm_mul_pd(c.b0, x), _mm_mul_pd(c.b1, x1));
            y = _mm_add_pd(y, _mm_mul_pd(c.b2, x2));
            y = _mm_add_pd(y, _mm_mul_pd(c.c1, y1));
            y = _mm_add_pd(y, _mm_mul_pd(c.c2, y2));
            x2 = x1;
            x1 = x;
            y2 = y1;
            y1 = y;
            storePair(data, y);
        }
        _mm_storeu_pd(state, x1);
        _mm_storeu_pd(state + 2, x2);
        _mm_storeu_pd(state + 4, y1);
        _mm_storeu_pd(state + 6, y2);
    }
};

// Stage by stage over the whole block, both channels at once. The state of one
// stage's two channels sits together (2 x kStateSize doubles per stage).
template <typename PairForm, typename Sample>
void processTwoChannels(Cascade& cascade, double* state, std::uint64_t frames, Sample* data, int skip) noexcept
{
    const double inverseFrames = 1.0 / static_cast<double>(frames);
    CascadeStage* stages = cascade.stages();
    for (int s = 0; s < cascade.numStages(); ++s)
        PairForm::processStage(stages[s], state + s * 2 * kStateSize, frames, data, skip, inverseFrames);
}

#endif

template <typename Form, typename PairForm, typename Sample>
void run(Cascade& cascade, int numChannels, double* state, std::uint64_t frames, Sample* data, int skip) noexcept
{
    if (frames == 0)
        return;
#if DSPOLD_HAS_SSE3_PATH
    if (numChannels == 2 && cpuFeatures.sse3) {
        processTwoChannels<PairForm>(cascade, state, frames, data, skip);
        return;
    }
#endif
    if (numChannels == 1) {
        processOneChannel<Form>(cascade, state, frames, data, skip);
        return;
    }
    processGeneral<Form>(cascade, numChannels, state, frames, data, skip);
}

#if defined(__SSE2__)

// Whether two blocks share a sample: then side by side is not one after the other.
bool blocksOverlap(const double* l, const double* r, std::uint64_t frames) noexcept
{
    const auto a = reinterpret_cast<std::uintptr_t>(l);
    const auto b = reinterpret_cast<std::uintptr_t>(r);
    const auto bytes = static_cast<std::uintptr_t>(frames) * sizeof(double);
    return a < b + bytes && b < a + bytes;
}

using PairLanes = CascadeFilter::PairLanes;

// One stage's coefficients from PairLanes, the left cascade's in the low lane, the right one's in
// the high lane.
struct LaneCoefficients {
    __m128d c1, c2, b0, b1, b2;
};

[[gnu::always_inline]] inline LaneCoefficients laneCoefficients(const double* stage) noexcept
{
    return {_mm_load_pd(stage), _mm_load_pd(stage + 2), _mm_load_pd(stage + 4), _mm_load_pd(stage + 6),
            _mm_load_pd(stage + 8)};
}

// DirectFormII::step in both lanes, with the stage's last two states in newer and older: the new
// state replaces older, which so becomes the newer one for the next frame.
[[gnu::always_inline]] inline __m128d laneStep(const LaneCoefficients& c, __m128d x, __m128d newer, __m128d& older,
                                               __m128d offset) noexcept
{
    const __m128d w = ((x + c.c1 * newer) + c.c2 * older) + offset;
    const __m128d y = (c.b0 * w + c.b1 * newer) + c.b2 * older;
    older = w;
    return y;
}

// processOneChannel<DirectFormII, Stages> of two one-channel cascades at once: the left
// one in the low lane, the right one in the high lane, each lane with its own
// coefficients and the scalar arithmetic operation for operation. Inlined into each
// processLanesPicked, so the x86-64-v3 one has it in AVX encoding without a call.
//
// The stages are unrolled by their index pack, and two frames run per pass, the second
// with each stage's two states swapped: the states then stay in registers, where a loop
// over the stages and a shift of the states at every frame had them spilled and moved.
// The coefficients are read from the lanes at every frame (stores to l and r may alias
// them), which costs no instruction: they are the arithmetic's memory operands.
template <std::size_t... S>
[[gnu::always_inline]] inline void processLanes(std::index_sequence<S...>, const double* lanes, double* leftState,
                                                double* rightState, std::uint64_t frames, double* l,
                                                double* r) noexcept
{
    constexpr int Stages = sizeof...(S);
    __m128d w1[Stages], w2[Stages];
    const auto loadState = [&](std::size_t s) noexcept {
        w1[s] = _mm_set_pd(rightState[s * kStateSize], leftState[s * kStateSize]);
        w2[s] = _mm_set_pd(rightState[s * kStateSize + 1], leftState[s * kStateSize + 1]);
    };
    (loadState(S), ...);
    const auto stage = [lanes](std::size_t s) noexcept {
        return laneCoefficients(lanes + s * PairLanes::kPerStage);
    };
    const __m128d offset = _mm_set1_pd(kDenormalOffset);
    const auto load = [l, r](std::uint64_t frame) noexcept { return _mm_loadh_pd(_mm_load_sd(l + frame), r + frame); };
    const auto store = [l, r](std::uint64_t frame, __m128d y) noexcept {
        _mm_storel_pd(l + frame, y);
        _mm_storeh_pd(r + frame, y);
    };
    std::uint64_t frame = 0;
    for (; frame + 2 <= frames; frame += 2) {
        __m128d x = load(frame);
        ((x = laneStep(stage(S), x, w1[S], w2[S], offset)), ...);
        store(frame, x);
        x = load(frame + 1);
        ((x = laneStep(stage(S), x, w2[S], w1[S], offset)), ...);
        store(frame + 1, x);
    }
    if (frame < frames) {
        __m128d x = load(frame);
        ((x = laneStep(stage(S), x, w1[S], w2[S], offset)), ...);
        store(frame, x);
        (std::swap(w1[S], w2[S]), ...);
    }
    const auto storeState = [&](std::size_t s) noexcept {
        _mm_storeu_pd(leftState + s * kStateSize, _mm_unpacklo_pd(w1[s], w2[s]));
        _mm_storeu_pd(rightState + s * kStateSize, _mm_unpackhi_pd(w1[s], w2[s]));
    };
    (storeState(S), ...);
}

#if BRELVO_HOT_CLONES_ON

// processLanes with two stages in one AVX vector, stage s of both channels in group s / 2 (lanes
// 2 (s % 2) and 2 (s % 2) + 1 for left and right). Stage s runs kSkew frames behind stage s - 1, so
// each vector's input is what the vectors gave kSkew steps before, and one step runs every stage.
// Every lane does the scalar arithmetic operation for operation. A vector waits for all its lanes,
// so with a skew of one frame a vector's output would feed its own next input, a longer chain than
// a stage's feedback; two frames halve it.
template <int Stages>
struct SkewedLanes {
    static constexpr int kGroups = (Stages + 1) / 2;
    static constexpr int kSkew = 2;
    // Steps the last stage, whose output leaves the cascade, lags the input.
    static constexpr std::uint64_t kLag = kSkew * (Stages - 1);

    __m256d c1[kGroups], c2[kGroups], b0[kGroups], b1[kGroups], b2[kGroups];
    __m256d w1[kGroups], w2[kGroups];
    // Each stage's output of the last kSkew steps, the latest first.
    __m256d y[kSkew][kGroups];

    // One step: in is the new frame (left, right) for the first stage. With kEdge only the
    // stages that have a frame in this step keep their new state (the start and the end of the
    // block, where the stages' frames run off it); the lanes of a stage past the last (an odd
    // count) run on zero coefficients and are never read.
    template <bool kEdge>
    BRELVO_V3_VERSION [[gnu::always_inline]] inline void step(__m128d in, std::uint64_t k,
                                                              std::uint64_t frames) noexcept
    {
        const __m256d offset = _mm256_set1_pd(kDenormalOffset);
        const __m256d* earlier = y[kSkew - 1];
        __m256d x[kGroups];
        x[0] = _mm256_insertf128_pd(_mm256_castpd128_pd256(in), _mm256_castpd256_pd128(earlier[0]), 1);
        for (int g = 1; g < kGroups; ++g)
            x[g] = _mm256_permute2f128_pd(earlier[g - 1], earlier[g], 0x21);
        for (int h = kSkew - 1; h > 0; --h)
            for (int g = 0; g < kGroups; ++g)
                y[h][g] = y[h - 1][g];
        for (int g = 0; g < kGroups; ++g) {
            const __m256d w = ((x[g] + c1[g] * w1[g]) + c2[g] * w2[g]) + offset;
            y[0][g] = (b0[g] * w + b1[g] * w1[g]) + b2[g] * w2[g];
            if constexpr (kEdge) {
                // Stage s works on frame k - kSkew s.
                const auto has = [k, frames](int s) noexcept -> long long {
                    const auto lag = static_cast<std::uint64_t>(kSkew * s);
                    return lag <= k && k - lag < frames ? -1 : 0;
                };
                const long long lo = has(2 * g), hi = has(2 * g + 1);
                const __m256d moves = _mm256_castsi256_pd(_mm256_set_epi64x(hi, hi, lo, lo));
                w2[g] = _mm256_blendv_pd(w2[g], w1[g], moves);
                w1[g] = _mm256_blendv_pd(w1[g], w, moves);
            } else {
                w2[g] = w1[g];
                w1[g] = w;
            }
        }
    }

    // The last stage's output of this step, to frame of l and r.
    BRELVO_V3_VERSION [[gnu::always_inline]] inline void store(double* l, double* r, std::uint64_t frame) const noexcept
    {
        constexpr int last = Stages - 1;
        const __m128d v =
            last % 2 == 0 ? _mm256_castpd256_pd128(y[0][last / 2]) : _mm256_extractf128_pd(y[0][last / 2], 1);
        _mm_storel_pd(l + frame, v);
        _mm_storeh_pd(r + frame, v);
    }
};

// Calls from this many frames take the skewed stages: shorter ones (blocks of 16 host frames at 4x)
// ran slower in the plug-in with the skew's masked first and last steps.
constexpr std::uint64_t kSkewedFrames = 256;

// processLanes<Stages> through SkewedLanes, for calls of at least kSkewedFrames frames.
template <int Stages>
BRELVO_V3_VERSION void processLanesSkewed(const double* pairLanes, double* leftState, double* rightState,
                                          std::uint64_t frames, double* l, double* r) noexcept
{
    using Lanes = SkewedLanes<Stages>;
    constexpr int kLaneCount = 4 * Lanes::kGroups;
    // Coefficients and state lane by lane; the lanes past the last stage stay 0.
    double c1[kLaneCount] = {}, c2[kLaneCount] = {}, b0[kLaneCount] = {}, b1[kLaneCount] = {}, b2[kLaneCount] = {};
    double w1[kLaneCount] = {}, w2[kLaneCount] = {};
    for (int s = 0; s < Stages; ++s) {
        for (int channel = 0; channel < 2; ++channel) {
            const double* c = pairLanes + s * PairLanes::kPerStage + channel;
            const double* state = (channel == 0 ? leftState : rightState) + s * kStateSize;
            const int lane = 2 * s + channel;
            c1[lane] = c[0];
            c2[lane] = c[2];
            b0[lane] = c[4];
            b1[lane] = c[6];
            b2[lane] = c[8];
            w1[lane] = state[0];
            w2[lane] = state[1];
        }
    }
    Lanes lanes;
    for (int g = 0; g < Lanes::kGroups; ++g) {
        lanes.c1[g] = _mm256_loadu_pd(c1 + 4 * g);
        lanes.c2[g] = _mm256_loadu_pd(c2 + 4 * g);
        lanes.b0[g] = _mm256_loadu_pd(b0 + 4 * g);
        lanes.b1[g] = _mm256_loadu_pd(b1 + 4 * g);
        lanes.b2[g] = _mm256_loadu_pd(b2 + 4 * g);
        lanes.w1[g] = _mm256_loadu_pd(w1 + 4 * g);
        lanes.w2[g] = _mm256_loadu_pd(w2 + 4 * g);
        for (int h = 0; h < Lanes::kSkew; ++h)
            lanes.y[h][g] = _mm256_setzero_pd();
    }
    // Steps where every stage has a frame: from the last stage's first to the first stage's last.
    static_assert(kSkewedFrames > Lanes::kLag);
    std::uint64_t k = 0;
    for (; k < Lanes::kLag; ++k)
        lanes.template step<true>(_mm_set_pd(r[k], l[k]), k, frames);
    for (; k < frames; ++k) {
        lanes.template step<false>(_mm_set_pd(r[k], l[k]), k, frames);
        lanes.store(l, r, k - Lanes::kLag);
    }
    for (; k < frames + Lanes::kLag; ++k) {
        lanes.template step<true>(_mm_setzero_pd(), k, frames);
        if (k >= Lanes::kLag)
            lanes.store(l, r, k - Lanes::kLag);
    }
    for (int g = 0; g < Lanes::kGroups; ++g) {
        _mm256_storeu_pd(w1 + 4 * g, lanes.w1[g]);
        _mm256_storeu_pd(w2 + 4 * g, lanes.w2[g]);
    }
    for (int s = 0; s < Stages; ++s) {
        leftState[s * kStateSize] = w1[2 * s];
        leftState[s * kStateSize + 1] = w2[2 * s];
        rightState[s * kStateSize] = w1[2 * s + 1];
        rightState[s * kStateSize + 1] = w2[2 * s + 1];
    }
}

#endif

// processLanes for 1 to 4 stages.
[[gnu::always_inline]] inline void processLanesUpTo4(const PairLanes& lanes, double* leftState, double* rightState,
                                                     std::uint64_t frames, double* l, double* r) noexcept
{
    const double* c = lanes.coefficients;
    switch (lanes.stages) {
    case 1: return processLanes(std::make_index_sequence<1>(), c, leftState, rightState, frames, l, r);
    case 2: return processLanes(std::make_index_sequence<2>(), c, leftState, rightState, frames, l, r);
    case 3: return processLanes(std::make_index_sequence<3>(), c, leftState, rightState, frames, l, r);
    case 4: return processLanes(std::make_index_sequence<4>(), c, leftState, rightState, frames, l, r);
    default: return;
    }
}

#if BRELVO_HOT_CLONES_ON

// The same, with the stages skewed from 2 on for calls of kSkewedFrames or more.
BRELVO_V3_VERSION void processLanesPicked(const PairLanes& lanes, double* leftState, double* rightState,
                                          std::uint64_t frames, double* l, double* r) noexcept
{
    if (frames >= kSkewedFrames) {
        const double* c = lanes.coefficients;
        switch (lanes.stages) {
        case 2: return processLanesSkewed<2>(c, leftState, rightState, frames, l, r);
        case 3: return processLanesSkewed<3>(c, leftState, rightState, frames, l, r);
        case 4: return processLanesSkewed<4>(c, leftState, rightState, frames, l, r);
        default: break;
        }
    }
    processLanesUpTo4(lanes, leftState, rightState, frames, l, r);
}

#endif

// Any x86-64: the two-lane loop.
BRELVO_BASELINE_VERSION void processLanesPicked(const PairLanes& lanes, double* leftState, double* rightState,
                                                std::uint64_t frames, double* l, double* r) noexcept
{
    processLanesUpTo4(lanes, leftState, rightState, frames, l, r);
}

#endif

#if DSPOLD_HAS_SSE3_PATH
using DirectFormIIPath = DirectFormIIPair;
using DirectFormIPath = DirectFormIPair;
#else
using DirectFormIIPath = void;
using DirectFormIPath = void;
#endif

} // namespace

void CascadeFilter::process(std::uint64_t frames, double* data, int skip) noexcept
{
    run<DirectFormII, DirectFormIIPath>(*this, m_numChannels, m_state, frames, data, skip);
}

void CascadeFilter::process(std::uint64_t frames, float* data, int skip) noexcept
{
    run<DirectFormII, DirectFormIIPath>(*this, m_numChannels, m_state, frames, data, skip);
}

void CascadeFilter::processDirectFormI(std::uint64_t frames, double* data, int skip) noexcept
{
    run<DirectFormI, DirectFormIPath>(*this, m_numChannels, m_state, frames, data, skip);
}

void CascadeFilter::processDirectFormI(std::uint64_t frames, float* data, int skip) noexcept
{
    run<DirectFormI, DirectFormIPath>(*this, m_numChannels, m_state, frames, data, skip);
}

void CascadeFilter::processPair(CascadeFilter& left, CascadeFilter& right, std::uint64_t frames, double* l,
                                double* r) noexcept
{
    PairLanes lanes;
    gatherPair(lanes, left, right);
    processPair(lanes, left, right, frames, l, r);
}

void CascadeFilter::gatherPair(PairLanes& lanes, const CascadeFilter& left, const CascadeFilter& right) noexcept
{
    const int stages = left.numStages();
    const bool pairs = left.m_numChannels == 1 && right.m_numChannels == 1 && right.numStages() == stages &&
                       stages >= 1 && stages <= PairLanes::kMaxStages;
    lanes.stages = pairs ? stages : 0;
    for (int s = 0; s < lanes.stages; ++s) {
        const StageCoefficients& a = left.stages()[s].m_current;
        const StageCoefficients& b = right.stages()[s].m_current;
        double* c = lanes.coefficients + s * PairLanes::kPerStage;
        const double values[PairLanes::kPerStage] = {a.c1, b.c1, a.c2, b.c2, a.b0, b.b0, a.b1, b.b1, a.b2, b.b2};
        std::copy(values, values + PairLanes::kPerStage, c);
    }
}

void CascadeFilter::processPair(const PairLanes& lanes, CascadeFilter& left, CascadeFilter& right,
                                std::uint64_t frames, double* l, double* r) noexcept
{
#if defined(__SSE2__)
    if (frames > 0 && lanes.stages > 0 && !blocksOverlap(l, r, frames)) {
        processLanesPicked(lanes, left.m_state, right.m_state, frames, l, r);
        return;
    }
#endif
    left.process(frames, l, 0);
    right.process(frames, r, 0);
}

void CascadeFilter::clear() noexcept
{
    std::fill(m_state, m_state + m_numChannels * m_numStages * kStateSize, 0.0);
}

} // namespace DspOld
