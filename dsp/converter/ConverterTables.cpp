#include "dsp/converter/ConverterTables.h"

namespace brelvo {

namespace {
template <std::size_t N>
int Lookup(const std::array<int, N>& table, int index) noexcept
{
    // Compared without sign, so a negative index falls outside as well.
    const auto i = static_cast<unsigned>(index);
    return i < N ? table[i] : 0;
}
} // namespace

int BitDepthForIndex(int index) noexcept
{
    return Lookup(kConverterBitDepths, index);
}

int TargetRateForIndex(int index) noexcept
{
    return Lookup(kConverterTargetRates, index);
}

} // namespace brelvo
