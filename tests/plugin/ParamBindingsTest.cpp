// The binding rows: list values at a parameter's value, and which parameters the links set.
#include "plugin/ParamBindings.h"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

#include "plugin/BrelvoZilk.h"

namespace brelvo {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Each row passes `value` as the list position; a position is truncated toward zero, so 3.9 reads
// entry 3 (16) and -0.5 reads entry 0 (24), and a position past either end, NaN or 1e300 reads 0.
TEST(ParamBindings, AListValueIsTakenAtTheValueTruncatedAndIs0OutsideTheList)
{
    // One case: the parameter whose list is read, the position given, and the list value expected
    // there.
    struct Row {
        int index;
        double value;
        int expected;
    };
    const Row rows[] = {
        {kAdcBitDepth, 0, 24},       {kAdcBitDepth, 3.9, 16},      {kDacBitDepth, 7, 4},
        {kDacBitDepth, -0.5, 24},    {kAdcBitDepth, 8, 0},         {kAdcBitDepth, -1, 0},
        {kAdcBitDepth, kNaN, 0},     {kAdcResampleFreq, 0, 44100}, {kAdcResampleFreq, 3, 22050},
        {kAdcResampleFreq, 6, 4000}, {kAdcResampleFreq, 7, 0},     {kAdcResampleFreq, 1e300, 0},
    };
    // The target needs a plugin, two channel strips and an emphasis pair at a rate; ListValue
    // reads only the position and the list, so one set serves every row.
    const BrelvoZilk plugin({});
    ChannelStrip strips[] = {ChannelStrip(48000), ChannelStrip(48000)};
    EmphasisPair emphasis(48000);
    for (const Row& row : rows) {
        // Built anew for each row because the position is part of the target; the list is the
        // parameter's own entry in kParamBindings.
        const BindingTarget target{plugin, strips,    emphasis,
                                   48000,  row.value, kParamBindings[static_cast<std::size_t>(row.index)].listValues};
        EXPECT_EQ(target.ListValue(), row.expected)
            << kParamTable[static_cast<std::size_t>(row.index)].name << " at " << row.value;
    }
}

// Every position of the converter lists, and positions outside them, which give no depth or rate.
TEST(ParamBindings, TheConverterListsGiveTheirWordLengthsAndRates)
{
    // One converter list: its parameter and every value in order, from position 0.
    struct List {
        int index;
        std::vector<int> expected;
    };
    const List lists[] = {
        {kAdcBitDepth, {24, 20, 18, 16, 12, 11, 8, 4}},
        {kDacBitDepth, {24, 20, 18, 16, 12, 11, 8, 4}},
        {kAdcResampleFreq, {44100, 35000, 32000, 22050, 11025, 8000, 4000}},
    };
    const BrelvoZilk plugin({});
    ChannelStrip strips[] = {ChannelStrip(48000), ChannelStrip(48000)};
    EmphasisPair emphasis(48000);
    // The lambda builds a target at a position for this list, so the loops below can probe
    // in-range and out-of-range positions alike.
    for (const List& list : lists) {
        const auto valueAt = [&](double position) {
            const BindingTarget target{plugin,   strips,
                                       emphasis, 48000,
                                       position, kParamBindings[static_cast<std::size_t>(list.index)].listValues};
            return target.ListValue();
        };
        const int size = static_cast<int>(list.expected.size());
        for (int i = 0; i < size; ++i)
            EXPECT_EQ(valueAt(i), list.expected[static_cast<std::size_t>(i)])
                << kParamTable[static_cast<std::size_t>(list.index)].name << " at " << i;
        // Positions one and two past the end, -1 and the int limits as doubles must all read 0, so
        // no position outside the list reaches an entry.
        for (const double outside : {double(size), size + 1.0, -1.0, double(std::numeric_limits<int>::min()),
                                     double(std::numeric_limits<int>::max())})
            EXPECT_EQ(valueAt(outside), 0)
                << kParamTable[static_cast<std::size_t>(list.index)].name << " at " << outside;
    }
}

} // namespace
} // namespace brelvo
