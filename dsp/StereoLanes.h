#pragma once

#include <cstdint>
#include <emmintrin.h>

namespace brelvo {

// Left and right channel side by side in the two lanes of one SSE2 vector. Each lane does
// exactly the scalar arithmetic, so a stereo kernel gives the same bits as two mono runs;
// the two feedback paths just overlap. __m128d takes + - * / lane by lane.
using StereoLanes = __m128d;

inline StereoLanes Lanes(double left, double right) noexcept { return _mm_set_pd(right, left); }
inline StereoLanes BothLanes(double v) noexcept { return _mm_set1_pd(v); }
inline double LeftLane(StereoLanes v) noexcept { return _mm_cvtsd_f64(v); }
inline double RightLane(StereoLanes v) noexcept { return _mm_cvtsd_f64(_mm_unpackhi_pd(v, v)); }

inline StereoLanes LaneAbs(StereoLanes v) noexcept { return _mm_andnot_pd(_mm_set1_pd(-0.0), v); }

// std::max(peak, v) per lane: a NaN in v leaves the peak.
inline StereoLanes LaneMax(StereoLanes peak, StereoLanes v) noexcept { return _mm_max_pd(v, peak); }

// Per lane: where mask is set, a; else b.
inline StereoLanes LaneSelect(StereoLanes mask, StereoLanes a, StereoLanes b) noexcept
{
    return _mm_or_pd(_mm_and_pd(mask, a), _mm_andnot_pd(mask, b));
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
