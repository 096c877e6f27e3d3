#pragma once
// The 26 parameters as one table: the declarations, the LV2 ports, the command's names and the
// page's descriptions all come from here.

#include <array>
#include <string_view>

#include "framework/Param.h"

namespace brelvo {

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
  kNumParams
};

inline constexpr std::array<std::string_view, 8> kBitDepthTexts = {"24", "20", "18", "16", "12", "11", "8", "4"};
inline constexpr std::array<std::string_view, 4> kInterpolationTexts = {"None", "Sample & hold", "Linear", "Cubic"};
inline constexpr std::array<std::string_view, 7> kResampleFreqTexts = {"44.1K", "35K", "32K", "22K",
                                                                       "11K",   "8K",  "4K"};
inline constexpr std::array<std::string_view, 4> kOversamplingTexts = {"None", "2X", "4X", "Auto"};

namespace param_table_detail {
using K = ParamKind;
inline constexpr int kMeta = kParamFlagMeta;
constexpr ParamDecl Switch(std::string_view name) { return {name, K::Switch, 0, 1, 1, 1, 0, {}}; }
template <std::size_t N>
constexpr ParamDecl List(std::string_view name, const std::array<std::string_view, N>& texts, double def) {
  return {name, K::List, 0, double(N - 1), def, 1, 0, texts};
}
}  // namespace param_table_detail

// Declared in index order: name, kind, minimum, maximum, default, step, flags, list texts.
inline constexpr std::array<ParamDecl, kNumParams> kParamTable = [] {
  using namespace param_table_detail;
  return std::array<ParamDecl, kNumParams>{{
      Switch("ADC Enabled"),
      Switch(" ADC Bit Reduction Enabled"),
      List("ADC Bit Depth", kBitDepthTexts, 3),
      Switch("ADC Resample Enabled"),
      List("ADC Resample interpolation", kInterpolationTexts, 2),
      List("ADC Resample freq", kResampleFreqTexts, 0),
      Switch("ADC Antialias Filter Enabled"),
      Switch("DAC Enabled"),
      Switch("DAC Bit Reduction Enabled"),
      List("DAC Bit Depth", kBitDepthTexts, 3),
      {"DAC Dither Level", K::Gain, -120, 0, -90, 1, 0, {}},
      {"Input Gain", K::Gain, -15, 15, 0, 0.1, kMeta, {}},
      {"Input Drive", K::Percentage, 0, 100, 0, 1, 0, {}},
      Switch("Input analog hiss"),
      Switch("Analog input enabled"),
      {"Output Gain", K::Gain, -15, 15, 0, 0.1, kMeta, {}},
      {"Output Drive", K::Percentage, 0, 100, 0, 1, 0, {}},
      Switch("Output analog hiss"),
      Switch("Analog output enabled"),
      {"Pre Emphasis Frequency", K::Frequency, 1000, 15000, 3500, 1, kMeta, {}},
      {"Pre Emphasis Gain", K::Gain, -15, 15, 0, 0.1, kMeta, {}},
      {"De Emphasis Frequency", K::Frequency, 1000, 15000, 3500, 1, kMeta, {}},
      {"De Emphasis Gain", K::Gain, -15, 15, 0, 0.1, kMeta, {}},
      Switch("Link Pre and De Emphasis"),
      List("Oversampling", kOversamplingTexts, 3),
      Switch("Link I/O gain"),
  }};
}();

}  // namespace brelvo
