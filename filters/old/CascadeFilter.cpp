#include "filters/old/CascadeFilter.h"

#include <algorithm>
#include <cstdint>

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

// processOneChannel<DirectFormII, Stages> of two one-channel cascades at once: the left
// one in the low lane, the right one in the high lane, each lane with its own
// coefficients and the scalar arithmetic operation for operation.
template <int Stages>
BRELVO_HOT_CLONES void processLanes(const Cascade& left, double* leftState, const Cascade& right, double* rightState,
                                    std::uint64_t frames, double* l, double* r) noexcept
{
    struct LaneCoefficients {
        __m128d c1, c2, b0, b1, b2;
    } c[Stages];
    __m128d w1[Stages], w2[Stages];
    for (int s = 0; s < Stages; ++s) {
        const StageCoefficients& a = left.stages()[s].m_current;
        const StageCoefficients& b = right.stages()[s].m_current;
        c[s] = {_mm_set_pd(b.c1, a.c1), _mm_set_pd(b.c2, a.c2), _mm_set_pd(b.b0, a.b0), _mm_set_pd(b.b1, a.b1),
                _mm_set_pd(b.b2, a.b2)};
        w1[s] = _mm_set_pd(rightState[s * kStateSize], leftState[s * kStateSize]);
        w2[s] = _mm_set_pd(rightState[s * kStateSize + 1], leftState[s * kStateSize + 1]);
    }
    const __m128d offset = _mm_set1_pd(kDenormalOffset);
    for (std::uint64_t frame = 0; frame < frames; ++frame) {
        __m128d x = _mm_set_pd(r[frame], l[frame]);
        for (int s = 0; s < Stages; ++s) {
            const __m128d w = ((x + c[s].c1 * w1[s]) + c[s].c2 * w2[s]) + offset;
            x = (c[s].b0 * w + c[s].b1 * w1[s]) + c[s].b2 * w2[s];
            w2[s] = w1[s];
            w1[s] = w;
        }
        l[frame] = _mm_cvtsd_f64(x);
        r[frame] = _mm_cvtsd_f64(_mm_unpackhi_pd(x, x));
    }
    for (int s = 0; s < Stages; ++s) {
        leftState[s * kStateSize] = _mm_cvtsd_f64(w1[s]);
        leftState[s * kStateSize + 1] = _mm_cvtsd_f64(w2[s]);
        rightState[s * kStateSize] = _mm_cvtsd_f64(_mm_unpackhi_pd(w1[s], w1[s]));
        rightState[s * kStateSize + 1] = _mm_cvtsd_f64(_mm_unpackhi_pd(w2[s], w2[s]));
    }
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
#if defined(__SSE2__)
    const int stages = left.numStages();
    if (frames > 0 && left.m_numChannels == 1 && right.m_numChannels == 1 && right.numStages() == stages &&
        !blocksOverlap(l, r, frames)) {
        switch (stages) {
        case 1: return processLanes<1>(left, left.m_state, right, right.m_state, frames, l, r);
        case 2: return processLanes<2>(left, left.m_state, right, right.m_state, frames, l, r);
        case 3: return processLanes<3>(left, left.m_state, right, right.m_state, frames, l, r);
        case 4: return processLanes<4>(left, left.m_state, right, right.m_state, frames, l, r);
        default: break;
        }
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
