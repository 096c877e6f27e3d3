/*
 * Declares the plug-in's parameter indices and builds their declarations as one compile-time
 * table, together with the list texts, the integers those texts stand for, and the host sections.
 * Each EParam value is a position in kParamTable, so the enum and the table must stay in the same
 * order. ListValues pairs a list's texts with the values the processing objects take. Static
 * assertions fail the build if any text stops showing its value. Switch and List fill in the fixed
 * fields of the common kinds; the other rows spell out every field.
 */
#pragma once
// The 26 parameters as one table: the declarations, the LV2 ports, the command's names and the
// page's descriptions all come from here.

#include <array>
#include <string_view>

#include "framework/Param.h"

namespace brelvo {

// The order here is the order of kParamTable and of kParamBindings, and the snapshot and the
// bindings index by these values. A parameter inserted in the middle shifts every index after it.
enum EParam : int {
    kAdcEnabled = 0,
    kAdcBitReductionEnabled,
    kAdcBitDepth,
    kAdcResampleEnabled,
    kAdcResampleInterpolation,
    kAdcResampleFreq,
    kAdcAntialiasEnabled,
    kDacEnabled,
    kDacBitReductionEnabled,
    kDacBitDepth,
    kDacDitherLevel,
    kInputGain,
    kInputDrive,
    kInputHiss,
    kInputEnabled,
    kOutputGain,
    kOutputDrive,
    kOutputHiss,
    kOutputEnabled,
    kPreEmphasisFreq,
    kPreEmphasisGain,
    kDeEmphasisFreq,
    kDeEmphasisGain,
    kLinkEmphasis,
    kOversampling,
    kLinkIoGain,
    // Not a parameter: it sizes the declaration, binding and snapshot arrays, so every entry above
    // it needs a row in each.
    kNumParams
};

// A list whose entries stand for values other than their positions: each text beside the value the
// processing objects take for it.
template <std::size_t N>
struct ListValues {
    // Paired with values by position: texts[i] is shown for values[i].
    std::array<std::string_view, N> texts;
    std::array<int, N> values;
};

// The converters' word lengths in bits.
inline constexpr ListValues<8> kBitDepthList = {{"24", "20", "18", "16", "12", "11", "8", "4"},
                                                {24, 20, 18, 16, 12, 11, 8, 4}};
// The A/D model's resampling target rates in Hz.
inline constexpr ListValues<7> kResampleFreqList = {{"44.1K", "35K", "32K", "22K", "11K", "8K", "4K"},
                                                    {44100, 35000, 32000, 22050, 11025, 8000, 4000}};
// Lists whose positions are the values: resampler modes, and the oversampling choice.
inline constexpr std::array<std::string_view, 4> kInterpolationTexts = {"None", "Sample & hold", "Linear", "Cubic"};
// The positions are the choices FactorIndexForChoice reads: 0 None, 1 2X, 2 4X, 3 Auto.
inline constexpr std::array<std::string_view, 4> kOversamplingTexts = {"None", "2X", "4X", "Auto"};

namespace param_table_detail {
// The number a text shows: digits with at most one decimal place, then an optional "K" for
// thousands; -1 for anything else.
constexpr int ShownNumber(std::string_view text)
{
    // Worked through for "44.1K": the digits give whole 44, the '.' gives tenths 1, the 'K' sets
    // thousands, and the result is 44 * 1000 + 1 * 100 = 44100. For "22K" the result is 22000.
    int whole = 0, tenths = 0, i = 0;
    const int n = static_cast<int>(text.size());
    if (n == 0)
        return -1;
    for (; i < n && text[i] >= '0' && text[i] <= '9'; ++i)
        whole = whole * 10 + (text[i] - '0');
    if (i < n && text[i] == '.') {
        // A '.' must be followed by one digit. Only one decimal place is read, so "1.25" stops at
        // the '5' and fails the end check below.
        if (i + 1 >= n || text[i + 1] < '0' || text[i + 1] > '9')
            return -1;
        tenths = text[i + 1] - '0';
        i += 2;
    }
    const bool thousands = i < n && text[i] == 'K';
    if (thousands)
        ++i;
    // Text left over fails, and so does a nonzero tenth without 'K'. "1.5" gives -1, but "1.0"
    // gives 1.
    if (i != n || (tenths != 0 && !thousands))
        return -1;
    return thousands ? whole * 1000 + tenths * 100 : whole;
}
// Each text shows its value, rates to the tenth of a kHz below it ("22K" is 22050 Hz).
template <std::size_t N>
constexpr bool TextsShowValues(const ListValues<N>& list, int precision)
{
    // Each value is truncated to the precision before it is compared. With precision 100, 22050
    // becomes 22000 and matches "22K", and 11025 becomes 11000 and matches "11K". With precision
    // 1, the bit depths must match their texts exactly.
    for (std::size_t i = 0; i < N; ++i)
        if (ShownNumber(list.texts[i]) != list.values[i] / precision * precision)
            return false;
    return true;
}
// Editing a bit-depth text or value out of step with its partner stops the build here.
static_assert(TextsShowValues(kBitDepthList, 1));
// The rates are checked to 100 Hz, which is how "22K" and "11K" can stand for 22050 and 11025.
static_assert(TextsShowValues(kResampleFreqList, 100));
} // namespace param_table_detail

// The sections of the plug-in, for hosts that group controls: each parameter names its section.
enum ParamSection : int {
    // The order here is the order of the kSections rows, and kNumSections sizes that array.
    kSectionInputStage = 0,
    kSectionAdc,
    kSectionDac,
    kSectionOutputStage,
    kSectionEmphasis,
    kSectionGlobal,
    kNumSections
};

struct SectionInfo {
    std::string_view symbol;
    std::string_view label;
};

inline constexpr std::array<SectionInfo, kNumSections> kSections = {{
    {"input_stage", "Input stage"},
    {"adc", "A/D converter"},
    {"dac", "D/A converter"},
    {"output_stage", "Output stage"},
    {"emphasis", "Emphasis"},
    {"global", "Global"},
}};

namespace param_table_detail {
using K = ParamKind;
// Carried by the input gain, the output gain, and both emphasis gains and frequencies. These are
// the parameters the link rows read from or set.
inline constexpr int kMeta = kParamFlagMeta;
constexpr ParamDecl Switch(std::string_view name, int section, std::string_view comment)
{
    // Every switch runs from 0 to 1 in steps of 1 and starts on (default 1). IsOn reads 0.5 or
    // more as on.
    return {name, K::Switch, 0, 1, 1, 1, 0, {}, section, comment};
}
template <std::size_t N>
constexpr ParamDecl List(std::string_view name, const std::array<std::string_view, N>& texts, double def, int section,
                         std::string_view comment, bool interruptsSound = false)
{
    // The range 0..N-1 makes a list's value its position, and def is a position too. Bit depth
    // default 3 shows "16", resample default 0 shows "44.1K", and oversampling default 3 is Auto.
    // Only the oversampling row passes interruptsSound.
    return {name, K::List, 0, double(N - 1), def, 1, 0, texts, section, comment, interruptsSound};
}
} // namespace param_table_detail

// Declared in index order: name, kind, minimum, maximum, default, step, flags, list texts, then the
// section and the one-line description hosts show.
inline constexpr std::array<ParamDecl, kNumParams> kParamTable = [] {
    using namespace param_table_detail;
    // The rows are read by position, so they must follow EParam. The names are also the keys
    // MakeStateText writes and ParseStateText matches. Renaming a parameter leaves its value in
    // earlier saved states unmatched, and that parameter keeps its current value on restore.
    return std::array<ParamDecl, kNumParams>{{
        Switch("ADC Enabled", kSectionAdc,
               "Runs the A/D converter model: anti-alias filter, bit reduction and sample-rate reduction."),
        Switch(" ADC Bit Reduction Enabled", kSectionAdc, "Quantises the A/D converter's output to its bit depth."),
        List("ADC Bit Depth", kBitDepthList.texts, 3, kSectionAdc, "Word length of the A/D converter's quantiser."),
        Switch("ADC Resample Enabled", kSectionAdc,
               "Reduces the sample rate inside the A/D converter to the chosen target rate."),
        List("ADC Resample interpolation", kInterpolationTexts, 2, kSectionAdc,
             "How the reduced-rate samples are brought back to the running rate."),
        List("ADC Resample freq", kResampleFreqList.texts, 0, kSectionAdc,
             "Target sample rate of the A/D converter's rate reduction."),
        Switch("ADC Antialias Filter Enabled", kSectionAdc, "Low-pass filter ahead of the A/D converter."),
        Switch("DAC Enabled", kSectionDac, "Runs the D/A converter model: bit reduction and dither."),
        Switch("DAC Bit Reduction Enabled", kSectionDac, "Quantises the D/A converter's input to its bit depth."),
        List("DAC Bit Depth", kBitDepthList.texts, 3, kSectionDac, "Word length of the D/A converter's quantiser."),
        {"DAC Dither Level",
         K::Gain,
         -120,
         0,
         -90,
         1,
         0,
         {},
         kSectionDac,
         "Level of the noise the D/A converter adds as dither."},
        {"Input Gain",
         K::Gain,
         -15,
         15,
         0,
         0.1,
         kMeta,
         {},
         kSectionInputStage,
         "Gain into the analog input stage; with Link I/O gain on, the output gain follows inverted."},
        {"Input Drive",
         K::Percentage,
         0,
         100,
         0,
         1,
         0,
         {},
         kSectionInputStage,
         "Drives the analog input stage into its saturation."},
        Switch("Input analog hiss", kSectionInputStage, "Adds the analog input stage's hiss."),
        Switch("Analog input enabled", kSectionInputStage,
               "Saturation, clipping and hiss of the analog input stage; off keeps its gain and filters."),
        {"Output Gain", K::Gain, -15, 15, 0, 0.1, kMeta, {}, kSectionOutputStage, "Gain into the analog output stage."},
        {"Output Drive",
         K::Percentage,
         0,
         100,
         0,
         1,
         0,
         {},
         kSectionOutputStage,
         "Drives the analog output stage into its saturation."},
        Switch("Output analog hiss", kSectionOutputStage, "Adds the analog output stage's hiss."),
        Switch("Analog output enabled", kSectionOutputStage,
               "Saturation, clipping and hiss of the analog output stage; off keeps its gain and filters."),
        {"Pre Emphasis Frequency",
         K::Frequency,
         1000,
         15000,
         3500,
         1,
         kMeta,
         {},
         kSectionEmphasis,
         "Corner frequency of the high shelf ahead of the chain."},
        {"Pre Emphasis Gain",
         K::Gain,
         -15,
         15,
         0,
         0.1,
         kMeta,
         {},
         kSectionEmphasis,
         "Gain of the high shelf ahead of the chain; with the emphasis link on, the de-emphasis gain follows "
         "inverted."},
        {"De Emphasis Frequency",
         K::Frequency,
         1000,
         15000,
         3500,
         1,
         kMeta,
         {},
         kSectionEmphasis,
         "Corner frequency of the high shelf after the chain."},
        {"De Emphasis Gain",
         K::Gain,
         -15,
         15,
         0,
         0.1,
         kMeta,
         {},
         kSectionEmphasis,
         "Gain of the high shelf after the chain."},
        Switch("Link Pre and De Emphasis", kSectionEmphasis,
               "Makes the de-emphasis follow the pre-emphasis: the inverse gain, and the same frequency when set in "
               "the editor."),
        List("Oversampling", kOversamplingTexts, 3, kSectionGlobal,
             "Runs the chain at 2x or 4x the rate (Auto: 4x up to 48 kHz, 2x up to 96 kHz); a change restarts it.",
             /*interruptsSound=*/true),
        Switch("Link I/O gain", kSectionGlobal, "Makes the output gain the inverse of the input gain."),
    }};
}();

} // namespace brelvo
