#pragma once

#include "dsp/StereoLanes.h"

namespace brelvo {

// Written once over a lane type (double, StereoLanes for a stereo pair, QuadLanes for four
// samples); every lane gives the scalar function's bits.

// Rational tanh-like curve g / (|g| + c) without the range guard; the shelved clipper
// drives it unguarded.
template <typename Lane>
[[gnu::always_inline]] inline Lane SaturatorShape(Lane x) noexcept
{
    const Lane ax = LaneAbs(x);
    const Lane x2 = x * x;
    const Lane x4 = x2 * x2;
    const Lane g = x * (ax + AllLanes<Lane>(0.773062670268356) +
                        ax * x2 * (AllLanes<Lane>(0.757118539838817) + AllLanes<Lane>(0.0139332362248817) * x4));
    return g / (LaneAbs(g) + AllLanes<Lane>(0.795956503022967));
}

// The analog stage's saturator: close to tanh inside [-1, 1], exactly +-1 outside
// (a deliberate step from about 0.7617 to 1 just past 1).
template <typename Lane>
[[gnu::always_inline]] inline Lane Saturate(Lane x) noexcept
{
    const Lane one = AllLanes<Lane>(1.0);
    const Lane minusOne = AllLanes<Lane>(-1.0);
    return LaneSelectElse(LaneAbove(x, one), one, [x, minusOne] {
        return LaneSelectElse(LaneBelow(x, minusOne), minusOne, [x] { return SaturatorShape(x); });
    });
}

// x clipped to [-1, 1] without branches.
template <typename Lane>
[[gnu::always_inline]] inline Lane ClipToUnit(Lane x) noexcept
{
    const Lane two = AllLanes<Lane>(2.0);
    const Lane half = AllLanes<Lane>(0.5);
    return LaneAbs(x / two + half) - LaneAbs(x / two - half);
}

} // namespace brelvo
