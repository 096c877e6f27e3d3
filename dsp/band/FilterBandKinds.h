#pragma once

#include "filters/Filter.h"

#include <memory>

namespace brelvo {

// The twenty filter kinds of a FilterBand: which design each set holds per kind and the order
// that selecting a Butterworth kind gives its designs.
namespace FilterBandKinds {

constexpr int kNumKinds = 20;
constexpr int kTransitionLength = 1024;
// A frequency (or order) change fades from the old filter to the new one over this time.
constexpr double kFadeSeconds = 0.002;

// Kind 10, the band shelf, is what a new band filters with.
constexpr int kDefaultKind = 10;

// Owner's thread (allocates). The design the main and the detector set hold for the kind.
std::unique_ptr<Dsp::Filter> MakeMainDesign(int kind);
// Owner's thread (allocates). The design the complement set holds for the kind.
std::unique_ptr<Dsp::Filter> MakeComplementDesign(int kind);

// The order selecting the kind gives its designs, or 0 when the kind gets none.
int OrderOf(int kind) noexcept;

constexpr bool IsValid(int kind) noexcept
{
    return kind >= 0 && kind < kNumKinds;
}

} // namespace FilterBandKinds

} // namespace brelvo
