#pragma once

// Not wired into the plug-in: the analog stage's model 2, which the plug-in never selects.

#include <array>
#include <cstdint>

namespace brelvo {

// Transfer curve of a triode stage, sampled evenly: output level over the grid input.
struct TubeTable {
    static constexpr int capacity = 2001;

    float minimumInput;
    float maximumInput; // not read by the lookup
    float pointsPerUnit;
    std::int32_t pointCount;
    float cutoffHz; // the low-pass in front of the lookup
    std::array<float, capacity> points;
};

// The tube model's table: -5 to +5 at 200 points per unit, strictly decreasing from
// 338.496826171875 through 133.59596252441406 at 0 to 106.65428924560547.
// Built on first use; call it outside the audio thread first.
const TubeTable& TriodeTable() noexcept;

} // namespace brelvo
