#pragma once

namespace brelvo {

// The converter list parameters' values. An index outside a table, negative ones
// included, gives 0, which is no usable depth or rate.
int BitDepthForIndex(int index) noexcept;
int TargetRateForIndex(int index) noexcept;

} // namespace brelvo
