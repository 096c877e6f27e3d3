/*
 * Checks the parameter descriptions: each factory's id, label, name, range, default, and which
 * mapping and text functions it points to. It also checks the text formats, the mappings between
 * native values and 0..1 control positions, and clamping. Mapping and Text name groups of free
 * functions, so a row can be compared by function pointer rather than by behaviour. The later
 * tests then check that behaviour directly through the ParamInfo member functions.
 */
#include "filters/FilterParams.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace {

using namespace Dsp;

// Upper bound of the angle parameters.
constexpr double pi = 3.141592653589793;

// Each Mapping stands for a pair of toControl and toNative functions; Rounded shares
// linearToControl and differs only on the way back.
enum class Mapping { Linear, Rounded, Log15, Octave };
enum class Text { Whole, Hertz, Fixed3, Decibel };

// info is the description under test; the remaining fields are the row it must carry.
struct InfoRow {
    ParamInfo info;
    int id;
    const char* label;
    const char* name;
    double low;
    double high;
    double def;
    Mapping mapping;
    Text text;
};

// Function-pointer identity, not behaviour, is compared.
bool hasMapping(const ParamInfo& info, Mapping m)
{
    switch (m) {
    case Mapping::Linear: return info.toControl == &linearToControl && info.toNative == &linearToNative;
    case Mapping::Rounded: return info.toControl == &linearToControl && info.toNative == &roundedToNative;
    case Mapping::Log15: return info.toControl == &log15ToControl && info.toNative == &log15ToNative;
    case Mapping::Octave: return info.toControl == &octaveToControl && info.toNative == &octaveToNative;
    }
    // Reached only for a value outside the enumerators.
    return false;
}

bool hasText(const ParamInfo& info, Text t)
{
    switch (t) {
    case Text::Whole: return info.toText == &wholeText;
    case Text::Hertz: return info.toText == &hertzText;
    case Text::Fixed3: return info.toText == &fixed3Text;
    case Text::Decibel: return info.toText == &decibelText;
    }
    return false;
}

TEST(ParamInfo, EveryDescriptionCarriesItsRowOfTheTable)
{
    using M = Mapping;
    using T = Text;
    // Octave rows store their range as exponents, so -4..4 means 2^-4..2^4 in native units. The
    // order range ends at the factory's argument, here 4. Ids above 7 run up to 16 for parameters
    // the ParamId list used elsewhere does not cover.
    const InfoRow rows[] = {
        {sampleRateParam(), 0, "Fs", "Sample Rate", 11025, 192000, 44100, M::Linear, T::Hertz},
        {cutoffFrequencyParam(), 1, "Fc", "Cutoff Frequency", 10, 22040, 2000, M::Log15, T::Hertz},
        {centerFrequencyParam(), 1, "Fc", "Center Frequency", 10, 22040, 2000, M::Log15, T::Hertz},
        {qParam(), 2, "Q", "Resonance", -4, 4, 1.0, M::Octave, T::Fixed3},
        {bandwidthOctavesParam(), 3, "BW", "Bandwidth (Octaves)", -4, 4, 1.0, M::Octave, T::Fixed3},
        {bandwidthHzParam(), 4, "BW", "Bandwidth (Hz)", 10, 22040, 500, M::Log15, T::Hertz},
        {gainParam(), 5, "Gain", "Gain", -24, 24, -6, M::Linear, T::Decibel},
        {shelfSlopeParam(), 6, "Slope", "Slope", -2, 2, 1.0, M::Octave, T::Fixed3},
        {orderParam(4), 7, "Order", "Order", 1, 4, 1, M::Rounded, T::Whole},
        {rippleParam(), 8, "Ripple", "Ripple dB", 0.001, 12, 0.01, M::Linear, T::Decibel},
        {stopbandParam(), 9, "Stop", "Stopband dB", 3, 60, 48, M::Linear, T::Decibel},
        {transitionWidthParam(), 10, "W", "Transition Width", -16, 4, 0, M::Linear, T::Fixed3},
        {poleDistanceParam(), 11, "Pd", "Pole Distance", 0, 1, 0.5, M::Linear, T::Fixed3},
        {poleAngleParam(), 12, "Pa", "Pole Angle", 0, pi, pi / 2, M::Linear, T::Fixed3},
        {zeroDistanceParam(), 13, "Pd", "Zero Distance", 0, 1, 0.5, M::Linear, T::Fixed3},
        {zeroAngleParam(), 14, "Pa", "Zero Angle", 0, pi, pi / 2, M::Linear, T::Fixed3},
        {poleRealParam(), 15, "A1", "Pole Real", -1, 1, 0.25, M::Linear, T::Fixed3},
        {zeroRealParam(), 16, "B1", "Zero Real", -1, 1, -0.25, M::Linear, T::Fixed3},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(row.info.id, row.id);
        EXPECT_STREQ(row.info.label, row.label);
        EXPECT_STREQ(row.info.name, row.name);
        EXPECT_EQ(row.info.rangeLow, row.low);
        EXPECT_EQ(row.info.rangeHigh, row.high);
        EXPECT_EQ(row.info.defaultValue, row.def);
        EXPECT_TRUE(hasMapping(row.info, row.mapping));
        EXPECT_TRUE(hasText(row.info, row.text));
    }
}

struct TextCase {
    ParamInfo info;
    double value;
    const char* text;
    const char* why;
};

TEST(ParamInfo, TextFormsFollowTheirRules)
{
    // Gain precision depends on magnitude: below 1 three decimals, below 10 two, else one. Hertz
    // and whole text truncate toward zero, and a result of zero shows no sign, as -0.4 gives "0".
    const TextCase cases[] = {
        {gainParam(), 0.5, "0.500 dB", "below 1 dB: three decimals"},
        {gainParam(), -6, "-6.00 dB", "below 10 dB in magnitude: two decimals"},
        {gainParam(), 1, "1.00 dB", "exactly 1 is no longer below 1"},
        {gainParam(), 10, "10.0 dB", "10 and above: one decimal"},
        {gainParam(), -24, "-24.0 dB", "negative large gains keep their sign"},
        {sampleRateParam(), 44100.7, "44100 Hz", "hertz truncates, never rounds up"},
        {cutoffFrequencyParam(), 2000.9, "2000 Hz", "hertz truncates toward zero"},
        {qParam(), 0.70710678, "0.707", "fixed-point with three decimals"},
        {shelfSlopeParam(), 1, "1.000", "whole values still show three decimals"},
        {orderParam(8), 2.6, "2", "whole numbers truncate toward zero"},
        {orderParam(8), -2.6, "-2", "negative values truncate toward zero too"},
        {orderParam(8), -0.4, "0", "a value truncated to zero reads without a sign"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.info.textFromNative(c.value), c.text) << c.why;
}

TEST(ParamInfo, TextFormsSurviveValuesNoIntegerCanHold)
{
    // Truncation must not go through an int: these would be undefined conversions.
    EXPECT_EQ(hertzText(sampleRateParam(), 1e300).substr(0, 2), "10");
    EXPECT_EQ(wholeText(orderParam(8), -1e20), "-100000000000000000000");
    // NaN is formatted as "nan", still followed by the unit.
    EXPECT_EQ(hertzText(sampleRateParam(), std::numeric_limits<double>::quiet_NaN()), "nan Hz");
}

TEST(ParamInfo, MappingsHitTheirBoundsAndCentres)
{
    const ParamInfo frequency = cutoffFrequencyParam();
    // Log15 maps the bounds 10 and 22040 to 0 and 1. The control midpoint lands on the geometric
    // mean sqrt(10 * 22040) = sqrt(220400), about 469.47.
    EXPECT_NEAR(frequency.controlFromNative(10), 0.0, 1e-12) << "lower bound maps to 0";
    EXPECT_NEAR(frequency.controlFromNative(22040), 1.0, 1e-12) << "upper bound maps to 1";
    EXPECT_NEAR(frequency.nativeFromControl(0.5), std::sqrt(10.0 * 22040.0), 1e-9)
        << "the logarithmic centre is the geometric mean of the bounds";
    EXPECT_NEAR(frequency.nativeFromControl(0.5), 469.47, 0.01);

    // Octave mapping works on exponents: Q 1 is 2^0, halfway along -4..4, and control 1 gives 2^4
    // = 16.
    EXPECT_DOUBLE_EQ(qParam().controlFromNative(1.0), 0.5) << "Q 1 sits in the middle of 2^-4..2^4";
    EXPECT_DOUBLE_EQ(qParam().nativeFromControl(1.0), 16.0);
    // Rounded mapping is floor(c * (high - low) + low + 0.5). For order 1..4, control 0.5 gives
    // floor(3.0) = 3 and control 0 gives floor(1.5) = 1.
    EXPECT_EQ(orderParam(4).nativeFromControl(0.5), 3.0) << "floor(1.5 + 1 + 0.5)";
    EXPECT_EQ(orderParam(4).nativeFromControl(0.0), 1.0);
    // Linear gain 0 is the middle of -24..24, and full control on the sample rate gives its upper
    // bound 192000.
    EXPECT_DOUBLE_EQ(gainParam().controlFromNative(0), 0.5);
    EXPECT_DOUBLE_EQ(sampleRateParam().nativeFromControl(1.0), 192000);

    // Each mapping inverts its counterpart.
    const ParamInfo infos[] = {sampleRateParam(), cutoffFrequencyParam(), qParam(), shelfSlopeParam(), gainParam()};
    for (const auto& info : infos) {
        for (double c : {0.0, 0.125, 0.5, 0.9}) {
            EXPECT_NEAR(info.controlFromNative(info.nativeFromControl(c)), c, 1e-12) << info.name;
        }
    }
}

struct ClampCase {
    ParamInfo info;
    double value;
    double expected;
    double tolerance;
    const char* why;
};

TEST(ParamInfo, ClampToRangeUsesTheMappedBounds)
{
    // Clamping works in native units on the mapped bounds. Octave bounds become 2^-4 = 0.0625 and
    // 16. Log bounds come back through exp and log, so they need a small tolerance. Order 9.7 is
    // held to 8.
    const ClampCase cases[] = {
        {qParam(), 20, 16, 0, "octave bounds are powers of two: 2^4"},
        {qParam(), 0.01, 0.0625, 0, "and 2^-4, not rangeLow"},
        {qParam(), 0.7, 0.7, 0, "values inside pass unchanged"},
        {cutoffFrequencyParam(), 5, 10, 1e-9, "lower frequency bound up to the rounding of the logarithms"},
        {cutoffFrequencyParam(), 30000, 22040, 1e-8, "upper frequency bound"},
        {gainParam(), 30, 24, 0, "linear bounds are the range itself"},
        {orderParam(8), 9.7, 8, 0, "the order is held to the design's maximum"},
    };
    for (const auto& c : cases)
        EXPECT_NEAR(c.info.clampToRange(c.value), c.expected, c.tolerance) << c.why;
}

} // namespace
