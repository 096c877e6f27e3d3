/*
 * Checks the parameter table the plug-in publishes against kExpected, a copy written out here by
 * hand, so a change to plugin/Params.h must be matched in both places. The first test compares
 * every attribute of each of the 26 parameters on a freshly constructed instance. The second
 * checks the list texts and the text shown for each default. The third sets normalised positions
 * and reads the values back, showing that frequencies map exponentially and every other kind
 * linearly, with list values rounded.
 */
#include "plugin/Params.h"

#include <gtest/gtest.h>

#include <cmath>

#include "plugin/BrelvoZilk.h"

namespace brelvo {
namespace {

// One expected parameter, its fields in the order each kExpected row lists them: name, kind, unit
// label, range, default, step and flags.
struct Row {
    const char* name;
    ParamKind kind;
    const char* label;
    double min, max, def, step;
    int flags;
};

// One-letter aliases for the kinds keep each row of kExpected on one line.
constexpr auto S = ParamKind::Switch;
constexpr auto L = ParamKind::List;
constexpr auto G = ParamKind::Gain;
constexpr auto F = ParamKind::Frequency;
constexpr auto P = ParamKind::Percentage;

// The parameter table as published, written out independently of plugin/Params.h.
const Row kExpected[kNumParams] = {
    {"ADC Enabled", S, "", 0, 1, 1, 1, 0},
    {" ADC Bit Reduction Enabled", S, "", 0, 1, 1, 1, 0},
    {"ADC Bit Depth", L, "", 0, 7, 3, 1, 0},
    {"ADC Resample Enabled", S, "", 0, 1, 1, 1, 0},
    {"ADC Resample interpolation", L, "", 0, 3, 2, 1, 0},
    {"ADC Resample freq", L, "", 0, 6, 0, 1, 0},
    {"ADC Antialias Filter Enabled", S, "", 0, 1, 1, 1, 0},
    {"DAC Enabled", S, "", 0, 1, 1, 1, 0},
    {"DAC Bit Reduction Enabled", S, "", 0, 1, 1, 1, 0},
    {"DAC Bit Depth", L, "", 0, 7, 3, 1, 0},
    {"DAC Dither Level", G, "dB", -120, 0, -90, 1, 0},
    {"Input Gain", G, "dB", -15, 15, 0, 0.1, 16},
    {"Input Drive", P, "%", 0, 100, 0, 1, 0},
    {"Input analog hiss", S, "", 0, 1, 1, 1, 0},
    {"Analog input enabled", S, "", 0, 1, 1, 1, 0},
    {"Output Gain", G, "dB", -15, 15, 0, 0.1, 16},
    {"Output Drive", P, "%", 0, 100, 0, 1, 0},
    {"Output analog hiss", S, "", 0, 1, 1, 1, 0},
    {"Analog output enabled", S, "", 0, 1, 1, 1, 0},
    {"Pre Emphasis Frequency", F, "Hz", 1000, 15000, 3500, 1, 16},
    {"Pre Emphasis Gain", G, "dB", -15, 15, 0, 0.1, 16},
    {"De Emphasis Frequency", F, "Hz", 1000, 15000, 3500, 1, 16},
    {"De Emphasis Gain", G, "dB", -15, 15, 0, 0.1, 16},
    {"Link Pre and De Emphasis", S, "", 0, 1, 1, 1, 0},
    {"Oversampling", L, "", 0, 3, 3, 1, 0},
    {"Link I/O gain", S, "", 0, 1, 1, 1, 0},
};

TEST(Params, TwentySixAutomatableParametersExactlyAsPublished)
{
    const BrelvoZilk plugin({});
    ASSERT_EQ(plugin.NParams(), 26);
    for (int i = 0; i < kNumParams; ++i) {
        const Param& p = plugin.GetParam(i);
        const Row& e = kExpected[i];
        SCOPED_TRACE(i);
        EXPECT_EQ(p.Name(), e.name);
        EXPECT_EQ(p.Kind(), e.kind);
        EXPECT_EQ(p.Label(), e.label);
        EXPECT_EQ(p.Min(), e.min);
        EXPECT_EQ(p.Max(), e.max);
        EXPECT_EQ(p.Default(), e.def);
        // A fresh instance holds every parameter at its default, not at its minimum.
        EXPECT_EQ(p.Value(), e.def);
        EXPECT_EQ(p.Step(), e.step);
        EXPECT_EQ(p.Flags(), e.flags);
        EXPECT_EQ(p.Group(), "");
        EXPECT_TRUE(p.Automatable());
        // Only switches and lists are stepped, and only frequencies have an exponential shape.
        EXPECT_EQ(p.Stepped(), e.kind == S || e.kind == L);
        EXPECT_EQ(p.Shape(), e.kind == F ? ParamShape::Exponential : ParamShape::Linear);
    }
    // The blank at the front of parameter 1's name is part of the published name; this line
    // asserts it with its own message, besides the table comparison above.
    EXPECT_EQ(plugin.GetParam(1).Name().front(), ' ') << "parameter 1 starts with a blank";
}

TEST(Params, ListTextsAndDefaultTexts)
{
    const BrelvoZilk plugin({});
    // Index order matters: the default index 3 of both bit depths is the fourth text, "16".
    const std::vector<std::string> bits = {"24", "20", "18", "16", "12", "11", "8", "4"};
    EXPECT_EQ(plugin.GetParam(kAdcBitDepth).DisplayTexts(), bits);
    EXPECT_EQ(plugin.GetParam(kDacBitDepth).DisplayTexts(), bits);
    EXPECT_EQ(plugin.GetParam(kAdcResampleInterpolation).DisplayTexts(),
              (std::vector<std::string>{"None", "Sample & hold", "Linear", "Cubic"}));
    EXPECT_EQ(plugin.GetParam(kAdcResampleFreq).DisplayTexts(),
              (std::vector<std::string>{"44.1K", "35K", "32K", "22K", "11K", "8K", "4K"}));
    EXPECT_EQ(plugin.GetParam(kOversampling).DisplayTexts(), (std::vector<std::string>{"None", "2X", "4X", "Auto"}));

    // Each pair is a list or switch index and the text its default value shows. For example,
    // oversampling default 3 gives "Auto", and a switch at 1 gives "on".
    const std::pair<int, const char*> defaults[] = {
        {kAdcBitDepth, "16"},        {kDacBitDepth, "16"},    {kAdcResampleInterpolation, "Linear"},
        {kAdcResampleFreq, "44.1K"}, {kOversampling, "Auto"}, {kLinkEmphasis, "on"},
        {kLinkIoGain, "on"},
    };
    for (const auto& [index, text] : defaults) {
        const Param& p = plugin.GetParam(index);
        EXPECT_EQ(p.DisplayText(p.Value()), text) << p.Name();
    }
    for (int i = 0; i < kNumParams; ++i) {
        if (plugin.GetParam(i).Kind() == ParamKind::Switch) {
            EXPECT_EQ(plugin.GetParam(i).Value(), 1.0) << "every switch starts on";
        }
    }
}

TEST(Params, NormalisedPositionsOfTheDeclaredRanges)
{
    BrelvoZilk plugin({});
    struct Case {
        int index;
        double normalised;
        double value;
        const char* why;
    };
    // Worked mappings: exponential gives 1000 * 15^0.5 ≈ 3873 Hz; linear gives -15 + 0.25 * 30 =
    // -7.5 dB; lists scale by their maximum and round, so 0.4 * 3 = 1.2 becomes 1 and 0.5 * 7 =
    // 3.5 becomes 4.
    const Case cases[] = {
        {kPreEmphasisFreq, 0.5, 1000.0 * std::sqrt(15.0), "about 3873 Hz, not the middle of 1000..15000"},
        {kDeEmphasisFreq, 0.5, 3872.983346207417, "both frequencies are exponential"},
        {kInputGain, 0.5, 0.0, "middle of -15..15 dB"},
        {kOutputGain, 0.25, -7.5, "gains are linear"},
        {kDacDitherLevel, 0.5, -60.0, "middle of -120..0 dB"},
        {kInputDrive, 0.3, 30.0, "percent"},
        {kOversampling, 0.4, 1.0, "1.2 rounds to list value 1 (2X)"},
        {kAdcBitDepth, 0.5, 4.0, "3.5 rounds away from zero to 4"},
    };
    for (const auto& c : cases) {
        plugin.GetParam(c.index).SetNormalised(c.normalised);
        EXPECT_NEAR(plugin.GetParam(c.index).Value(), c.value, 1e-9) << c.why;
    }
    // Inverse of the exponential map: ln(3500 / 1000) / ln(15) = 1.2528 / 2.7081 ≈ 0.4626.
    EXPECT_NEAR(plugin.GetParam(kPreEmphasisFreq).ToNormalised(3500.0), 0.4626, 1e-4) << "3500 Hz lies near 0.46";
}

} // namespace
} // namespace brelvo
