#pragma once

// The two all-pass paths of a polyphase half-band stage, shared by the up- and the
// down-sampler. Coefficients with an even index form the even path, odd indices the
// odd path. Section k of both paths advances as one vector (lane 0 even, lane 1 odd),
// so a step costs one vector operation per section pair while every lane keeps the
// scalar order of operations exactly.
//
// The same paths run over three lane types: HalfBandPair holds one channel; HalfBandQuad
// (one AVX vector) and HalfBandPairs (two SSE2 vectors) hold the paths of two channels
// side by side, left even, left odd, right even, right odd. Each lane does what it does
// in the pair, so a stereo run gives the bits of two mono runs while the channels'
// feedback chains overlap.

#include <array>
#include <type_traits>

namespace brelvo {

using HalfBandPair = double __attribute__((vector_size(2 * sizeof(double))));
using HalfBandQuad = double __attribute__((vector_size(4 * sizeof(double))));

// Left and right pair in two SSE2 registers. (A quad built without AVX would go through
// memory lane by lane.)
struct HalfBandPairs {
    HalfBandPair left;
    HalfBandPair right;
};

[[gnu::always_inline]] inline HalfBandPairs operator+(HalfBandPairs p, HalfBandPairs q) noexcept
{
    return {p.left + q.left, p.right + q.right};
}
[[gnu::always_inline]] inline HalfBandPairs operator-(HalfBandPairs p, HalfBandPairs q) noexcept
{
    return {p.left - q.left, p.right - q.right};
}
[[gnu::always_inline]] inline HalfBandPairs operator*(HalfBandPairs p, HalfBandPairs q) noexcept
{
    return {p.left * q.left, p.right * q.right};
}

// The two channels' pairs of a stereo lane type, in and out. (Quads go by reference: one
// by value would change the calling convention between the baseline and the AVX build.)
[[gnu::always_inline]] inline void JoinPairs(HalfBandQuad& to, HalfBandPair left, HalfBandPair right) noexcept
{
    to = HalfBandQuad{left[0], left[1], right[0], right[1]};
}
[[gnu::always_inline]] inline void JoinPairs(HalfBandPairs& to, HalfBandPair left, HalfBandPair right) noexcept
{
    to = {left, right};
}
[[gnu::always_inline]] inline HalfBandPair LeftPair(const HalfBandQuad& both) noexcept
{
    return HalfBandPair{both[0], both[1]};
}
[[gnu::always_inline]] inline HalfBandPair LeftPair(const HalfBandPairs& both) noexcept
{
    return both.left;
}
[[gnu::always_inline]] inline HalfBandPair RightPair(const HalfBandQuad& both) noexcept
{
    return HalfBandPair{both[2], both[3]};
}
[[gnu::always_inline]] inline HalfBandPair RightPair(const HalfBandPairs& both) noexcept
{
    return both.right;
}

// One channel's pair of two channels' pairs (0 left, 1 right), out and in.
[[gnu::always_inline]] inline HalfBandPair ChannelPair(const HalfBandPairs& both, int channel) noexcept
{
    return channel == 0 ? LeftPair(both) : RightPair(both);
}
[[gnu::always_inline]] inline void SetChannelPair(HalfBandPairs& both, int channel, HalfBandPair pair) noexcept
{
    (channel == 0 ? both.left : both.right) = pair;
}

// The same four lanes as pairs and as a quad: they lie in memory in the same order, so a quad
// moves them in one load or store. (A copy byte for byte would go through the stack.)
using HalfBandQuadAtPairs =
    double __attribute__((vector_size(4 * sizeof(double)), aligned(alignof(HalfBandPairs)), may_alias));
static_assert(sizeof(HalfBandPairs) == sizeof(HalfBandQuad));
[[gnu::always_inline]] inline void CopyLanes(HalfBandQuad& to, const HalfBandPairs& from) noexcept
{
    to = *reinterpret_cast<const HalfBandQuadAtPairs*>(&from);
}
[[gnu::always_inline]] inline void CopyLanes(HalfBandPairs& to, const HalfBandQuad& from) noexcept
{
    *reinterpret_cast<HalfBandQuadAtPairs*>(&to) = from;
}

// Puts back the odd-path lanes of `before` into s.
[[gnu::always_inline]] inline void KeepOddLanes(HalfBandPair& s, const HalfBandPair& before) noexcept
{
    s[1] = before[1];
}
[[gnu::always_inline]] inline void KeepOddLanes(HalfBandQuad& s, const HalfBandQuad& before) noexcept
{
    s[1] = before[1];
    s[3] = before[3];
}
[[gnu::always_inline]] inline void KeepOddLanes(HalfBandPairs& s, const HalfBandPairs& before) noexcept
{
    s.left[1] = before.left[1];
    s.right[1] = before.right[1];
}

// How a stage runs two channels together: as two SSE2 pairs, or as one AVX quad where
// the processor has it (see HalfBandAvxAvailable).
enum class HalfBandForm { kPairs, kAvx };

// Any thread. Whether the processor and the system run AVX code; false off x86.
inline bool HalfBandAvxAvailable() noexcept
{
#if defined(__x86_64__) || defined(__i386__)
    __builtin_cpu_init(); // may run before the library's own start-up code
    return __builtin_cpu_supports("avx");
#else
    return false;
#endif
}

#if defined(__x86_64__) || defined(__i386__)
#define BRELVO_TARGET_AVX __attribute__((target("avx")))
#else
#define BRELVO_TARGET_AVX
#endif

// Audio thread. Runs Stage::Stereo<Lanes>(args...) with the lane type of the form: the
// quad form's instance is built for AVX, the rest for the baseline.
struct HalfBandStereo {
    template <typename Stage, typename... Args>
    [[gnu::always_inline]] static void Run(HalfBandForm form, Args&&... args) noexcept
    {
        if (form == HalfBandForm::kAvx)
            InQuad<Stage>(args...);
        else
            Stage::template Stereo<HalfBandPairs>(args...);
    }

private:
    template <typename Stage, typename... Args>
    BRELVO_TARGET_AVX static void InQuad(Args&... args) noexcept
    {
        Stage::template Stereo<HalfBandQuad>(args...);
    }
};

// Audio thread. first(i) and then second(i) for i = 0 .. n-1, in one loop with second kLag steps
// behind first, so that two stages in a row overlap their feedback paths: a stage's output passes
// all its sections before the next stage can take it, and kLag steps cover the longest stage's.
template <typename First, typename Second>
[[gnu::always_inline]] inline void RunStaggered(int n, First first, Second second) noexcept
{
    constexpr int kLag = 8;
    const int lead = n < kLag ? n : kLag;
    for (int i = 0; i < lead; ++i)
        first(i);
    for (int i = lead; i < n; ++i) {
        first(i);
        second(i - kLag);
    }
    for (int i = n - lead; i < n; ++i)
        second(i);
}

// The paths of one channel (Lanes HalfBandPair) or of two kept side by side between blocks
// (HalfBandPairs); a run of two channels may take them as a quad.
template <int N, typename Lanes = HalfBandPair>
class HalfBandPaths {
    static_assert(N >= 1, "a half-band stage needs at least one section");

public:
    // Any thread. Sets the coefficients (never changed afterwards, the same for every channel) and
    // zero memories.
    explicit HalfBandPaths(const std::array<double, N>& coefficients) noexcept
    {
        for (int k = 0; k < kPairs; ++k) {
            const int odd = 2 * k + 1;
            const HalfBandPair pair{coefficients[2 * k], odd < N ? coefficients[odd] : 0.0};
            if constexpr (std::is_same_v<Lanes, HalfBandPair>)
                a[k] = pair;
            else
                JoinPairs(a[k], pair, pair);
        }
        Reset();
    }

    // Audio thread. Two channels' paths as a quad (one load per lane, no joining). (A template,
    // so the pairs keep their plain copy.)
    template <typename Both>
    [[gnu::always_inline]] explicit HalfBandPaths(const HalfBandPaths<N, Both>& both) noexcept
    {
        CopyLanes(x0, both.x0);
#pragma GCC unroll 8
        for (int k = 0; k < kPairs; ++k) {
            CopyLanes(a[k], both.a[k]);
            CopyLanes(y[k], both.y[k]);
        }
    }

    // Audio thread. One channel (0 left, 1 right) of two channels' paths, alone.
    [[gnu::always_inline]] HalfBandPaths(const HalfBandPaths<N, HalfBandPairs>& both, int channel) noexcept
    {
        x0 = ChannelPair(both.x0, channel);
        for (int k = 0; k < kPairs; ++k) {
            a[k] = ChannelPair(both.a[k], channel);
            y[k] = ChannelPair(both.y[k], channel);
        }
    }

    // Any thread. Zeroes the input and output memories of every section.
    void Reset() noexcept
    {
        x0 = Lanes{};
        for (int k = 0; k < kPairs; ++k)
            y[k] = Lanes{};
    }

    // Audio thread. Passes each channel's lane 0 through the even path and its lane 1
    // through the odd path, in place. Each section computes out = a * (s - y) + x, then
    // remembers x = s and y = out. A section's input is the previous section's output, so
    // only the first section keeps its x; the others take the previous section's old y.
    // (That leaves the two channels' memories in registers, where the SSE2 pairs would
    // otherwise spill them.)
    [[gnu::always_inline]] void Step(Lanes& s) noexcept
    {
        Lanes x = x0;
        x0 = s;
        for (int k = 0; k < kFullPairs; ++k)
            Section(k, s, x);
        if constexpr (kFullPairs < kPairs) {
            // With an odd count the even path has one section more; the odd lanes
            // leave it untouched.
            const Lanes before = s;
            Section(kFullPairs, s, x);
            KeepOddLanes(s, before);
        }
    }

    // Audio thread. Calls step(paths, i) for i = 0 .. n-1 on a local copy of these paths
    // and keeps the copy afterwards: the compiler can then hold the memories in registers,
    // where stores to the caller's output could otherwise alias them.
    template <typename StepFunction>
    void Run(int n, StepFunction&& step) noexcept
    {
        HalfBandPaths local = *this;
        for (int i = 0; i < n; ++i)
            step(local, i);
        *this = local;
    }

    // Audio thread. Hands the memories of paths taken as a quad back to the pairs they came from.
    [[gnu::always_inline]] void StoreMemories(HalfBandPaths<N, HalfBandPairs>& both) const noexcept
    {
        CopyLanes(both.x0, x0);
#pragma GCC unroll 8
        for (int k = 0; k < kPairs; ++k)
            CopyLanes(both.y[k], y[k]);
    }

    // Audio thread. Two channels' paths take back the memories of a run over them, in pairs or as a quad.
    template <typename RunLanes>
    [[gnu::always_inline]] void Keep(const HalfBandPaths<N, RunLanes>& run) noexcept
    {
        static_assert(std::is_same_v<Lanes, HalfBandPairs>, "runs of two channels only");
        if constexpr (std::is_same_v<RunLanes, HalfBandPairs>)
            *this = run;
        else
            run.StoreMemories(*this);
    }

    // Audio thread. Hands the memories of one channel taken alone back to its place in the two.
    [[gnu::always_inline]] void StoreMemories(HalfBandPaths<N, HalfBandPairs>& both, int channel) const noexcept
    {
        SetChannelPair(both.x0, channel, x0);
        for (int k = 0; k < kPairs; ++k)
            SetChannelPair(both.y[k], channel, y[k]);
    }

private:
    template <int, typename>
    friend class HalfBandPaths;

    static constexpr int kPairs = (N + 1) / 2;
    static constexpr int kFullPairs = N / 2;

    // Section k from input s and its x, which then becomes the next section's x.
    [[gnu::always_inline]] void Section(int k, Lanes& s, Lanes& x) noexcept
    {
        const Lanes out = a[k] * (s - y[k]) + x;
        x = y[k];
        y[k] = out;
        s = out;
    }

    Lanes a[kPairs];
    Lanes x0; // input memory of the first section
    Lanes y[kPairs];
};

} // namespace brelvo
