#pragma once

#include <array>

namespace brelvo {

// The converter list parameters' values, in list order: bit depths and resampling target rates.
inline constexpr std::array<int, 8> kConverterBitDepths{24, 20, 18, 16, 12, 11, 8, 4};
inline constexpr std::array<int, 7> kConverterTargetRates{44100, 35000, 32000, 22050, 11025, 8000, 4000};

// The same as lookups. An index outside a table, negative ones included, gives 0, which is no
// usable depth or rate.
int BitDepthForIndex(int index) noexcept;
int TargetRateForIndex(int index) noexcept;

} // namespace brelvo
