#pragma once

#include "dsp/OnePoleFilter.h"
#include "dsp/StereoLanes.h"

namespace brelvo {

// Two OnePoleFilters (left and right channel) run in vector lanes: loads both objects'
// coefficients and states, and writes the states back.
class OnePolePair {
public:
    OnePolePair(const OnePoleFilter& left, const OnePoleFilter& right) noexcept
        : b0(Lanes(left.b0, right.b0)), b1(Lanes(left.b1, right.b1)), a1(Lanes(left.a1, right.a1)),
          x1(Lanes(left.x1, right.x1)), y1(Lanes(left.y1, right.y1))
    {
    }

    // Audio thread.
    StereoLanes Process(StereoLanes x) noexcept
    {
        const StereoLanes y = b0 * x + b1 * x1 + a1 * y1;
        x1 = x;
        y1 = y;
        return y;
    }

    // Audio thread: hands the states back to the two filters.
    void StoreTo(OnePoleFilter& left, OnePoleFilter& right) const noexcept
    {
        left.x1 = LeftLane(x1);
        left.y1 = LeftLane(y1);
        right.x1 = RightLane(x1);
        right.y1 = RightLane(y1);
    }

private:
    StereoLanes b0, b1, a1;
    StereoLanes x1, y1;
};

} // namespace brelvo
