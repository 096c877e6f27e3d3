#pragma once

#include "dsp/StereoLanes.h"

namespace brelvo {

// Saturate, SaturatorShape and ClipToUnit of Saturator.h on both lanes, operation for
// operation, so every lane gives the scalar function's bits.
inline StereoLanes SaturatorShape(StereoLanes x) noexcept
{
    const StereoLanes ax = LaneAbs(x);
    const StereoLanes x2 = x * x;
    const StereoLanes x4 = x2 * x2;
    const StereoLanes g = x * (ax + BothLanes(0.773062670268356) +
                               ax * x2 * (BothLanes(0.757118539838817) + BothLanes(0.0139332362248817) * x4));
    return g / (LaneAbs(g) + BothLanes(0.795956503022967));
}

inline StereoLanes Saturate(StereoLanes x) noexcept
{
    const StereoLanes one = BothLanes(1.0);
    const StereoLanes minusOne = BothLanes(-1.0);
    const StereoLanes shaped = SaturatorShape(x);
    return LaneSelect(_mm_cmpgt_pd(x, one), one, LaneSelect(_mm_cmplt_pd(x, minusOne), minusOne, shaped));
}

inline StereoLanes ClipToUnit(StereoLanes x) noexcept
{
    const StereoLanes two = BothLanes(2.0);
    const StereoLanes half = BothLanes(0.5);
    return LaneAbs(x / two + half) - LaneAbs(x / two - half);
}

} // namespace brelvo
