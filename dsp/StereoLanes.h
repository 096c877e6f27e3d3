#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <emmintrin.h>

namespace brelvo {

// Left and right channel side by side in the two lanes of one SSE2 vector. Each lane does
// exactly the scalar arithmetic, so a stereo kernel gives the same bits as two mono runs;
// the two feedback paths just overlap. The vector takes + - * / lane by lane; it is __m128d
// without the aliasing attribute, which a template argument would drop.
using StereoLanes = double __attribute__((vector_size(2 * sizeof(double))));

// A per-sample kernel is written once over a lane type: double for one channel, StereoLanes
// for a stereo pair. The helpers below have both forms; channel c sits in lane c.
template <typename Lane>
inline constexpr int kLaneCount = 1;
template <>
inline constexpr int kLaneCount<StereoLanes> = 2;

inline StereoLanes Lanes(double left, double right) noexcept
{
    return _mm_set_pd(right, left);
}
inline StereoLanes BothLanes(double v) noexcept
{
    return _mm_set1_pd(v);
}
inline double LeftLane(StereoLanes v) noexcept
{
    return _mm_cvtsd_f64(v);
}
inline double RightLane(StereoLanes v) noexcept
{
    return _mm_cvtsd_f64(_mm_unpackhi_pd(v, v));
}

// Four consecutive samples of one channel, for the steps that keep no state from sample to
// sample: AVX where the function is built for it, two SSE2 halves elsewhere. Only the vector
// extension's own operators are used, and its helpers always inline, into either build.
using QuadLanes = double __attribute__((vector_size(4 * sizeof(double))));
using QuadMask = std::int64_t __attribute__((vector_size(4 * sizeof(std::int64_t))));
template <>
inline constexpr int kLaneCount<QuadLanes> = 4;

// v in every lane.
template <typename Lane>
inline Lane AllLanes(double v) noexcept
{
    if constexpr (kLaneCount<Lane> == 1)
        return v;
    else if constexpr (kLaneCount<Lane> == 2)
        return BothLanes(v);
    else
        return Lane{v, v, v, v};
}

// The lanes from value(c) of each channel c, and each lane's value handed to store(c, value).
template <typename Lane, typename Value>
inline Lane GatherLanes(Value value) noexcept
{
    if constexpr (kLaneCount<Lane> == 1)
        return value(0);
    else
        return Lanes(value(0), value(1));
}
template <typename Store>
inline void ScatterLanes(double v, Store store) noexcept
{
    store(0, v);
}
template <typename Store>
inline void ScatterLanes(StereoLanes v, Store store) noexcept
{
    store(0, LeftLane(v));
    store(1, RightLane(v));
}

inline double LaneAbs(double v) noexcept
{
    return std::abs(v);
}
inline StereoLanes LaneAbs(StereoLanes v) noexcept
{
    return _mm_andnot_pd(_mm_set1_pd(-0.0), v);
}
[[gnu::always_inline]] inline QuadLanes LaneAbs(QuadLanes v) noexcept
{
    return reinterpret_cast<QuadLanes>(reinterpret_cast<QuadMask>(v) & (QuadMask{} + INT64_MAX));
}

// std::max(peak, v) per lane: a NaN in v leaves the peak.
inline double LaneMax(double peak, double v) noexcept
{
    return std::max(peak, v);
}
inline StereoLanes LaneMax(StereoLanes peak, StereoLanes v) noexcept
{
    return _mm_max_pd(v, peak);
}
[[gnu::always_inline]] inline QuadLanes LaneMax(QuadLanes peak, QuadLanes v) noexcept
{
    return v > peak ? v : peak;
}

// Per-lane comparisons: a mask for LaneSelectElse (false in a lane where either is NaN).
inline bool LaneAbove(double v, double limit) noexcept
{
    return v > limit;
}
inline StereoLanes LaneAbove(StereoLanes v, StereoLanes limit) noexcept
{
    return _mm_cmpgt_pd(v, limit);
}
inline bool LaneBelow(double v, double limit) noexcept
{
    return v < limit;
}
inline StereoLanes LaneBelow(StereoLanes v, StereoLanes limit) noexcept
{
    return _mm_cmplt_pd(v, limit);
}
[[gnu::always_inline]] inline QuadMask LaneAbove(QuadLanes v, QuadLanes limit) noexcept
{
    return v > limit;
}
[[gnu::always_inline]] inline QuadMask LaneBelow(QuadLanes v, QuadLanes limit) noexcept
{
    return v < limit;
}

// Per lane: where mask is set, a; else otherwise(). One channel calls otherwise() only when
// it needs it (a branch beats a costly value thrown away); the vectors compute it for every
// lane and select.
template <typename Otherwise>
inline double LaneSelectElse(bool mask, double a, Otherwise otherwise) noexcept
{
    return mask ? a : otherwise();
}
template <typename Otherwise>
inline StereoLanes LaneSelectElse(StereoLanes mask, StereoLanes a, Otherwise otherwise) noexcept
{
    const StereoLanes b = otherwise();
    return _mm_or_pd(_mm_and_pd(mask, a), _mm_andnot_pd(mask, b));
}
template <typename Otherwise>
[[gnu::always_inline]] inline QuadLanes LaneSelectElse(QuadMask mask, QuadLanes a, Otherwise otherwise) noexcept
{
    return mask ? a : otherwise();
}

// Whether two blocks of n samples share any: then running them side by side is not what
// one run after the other gives.
inline bool BlocksOverlap(const double* l, const double* r, int n) noexcept
{
    const auto a = reinterpret_cast<std::uintptr_t>(l);
    const auto b = reinterpret_cast<std::uintptr_t>(r);
    const auto bytes = static_cast<std::uintptr_t>(n < 0 ? 0 : n) * sizeof(double);
    return a < b + bytes && b < a + bytes;
}

} // namespace brelvo
