/*
 * Checks the index-to-value tables for bit depth and target rate. Each index inside a table maps
 * to its listed value in order, and any index outside it, including the int extremes, gives 0.
 */
#include "dsp/converter/ConverterTables.h"

#include <gtest/gtest.h>

#include <limits>

namespace brelvo {
namespace {

TEST(ConverterTables, BitDepths)
{
    const int expected[] = {24, 20, 18, 16, 12, 11, 8, 4};
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(BitDepthForIndex(i), expected[i]) << "index " << i;
    // 0 is the value the converters treat as no bit reduction.
    for (int outside : {8, 9, -1, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()})
        EXPECT_EQ(BitDepthForIndex(outside), 0) << "index " << outside;
}

TEST(ConverterTables, TargetRates)
{
    const int expected[] = {44100, 35000, 32000, 22050, 11025, 8000, 4000};
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(TargetRateForIndex(i), expected[i]) << "index " << i;
    for (int outside : {7, 8, -1, std::numeric_limits<int>::min()})
        EXPECT_EQ(TargetRateForIndex(outside), 0) << "index " << outside;
}

} // namespace
} // namespace brelvo
