#include "dsp/ConverterTables.h"

#include <array>

namespace brelvo {

namespace {
constexpr std::array<int, 8> bitDepths{24, 20, 18, 16, 12, 11, 8, 4};
constexpr std::array<int, 7> targetRates{44100, 35000, 32000, 22050, 11025, 8000, 4000};

template <std::size_t N>
int Lookup(const std::array<int, N>& table, int index) noexcept
{
    // Compared without sign, so a negative index falls outside as well.
    const auto i = static_cast<unsigned>(index);
    return i < N ? table[i] : 0;
}
} // namespace

int BitDepthForIndex(int index) noexcept { return Lookup(bitDepths, index); }

int TargetRateForIndex(int index) noexcept { return Lookup(targetRates, index); }

} // namespace brelvo
