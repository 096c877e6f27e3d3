#pragma once
// The plug-in's side of the editor page: message and control tags, the information record and the
// meter level. BrelvoZilk's editor overrides are in EditorBridge.cpp.

#include <string>
#include <string_view>

#include "plugin/ParamMath.h"

namespace brelvo {

inline constexpr int kMsgTagPlugInfo = -2;
inline constexpr int kMsgTagResize = -99;
inline constexpr int kCtrlTagInputMeter = 0;
inline constexpr int kCtrlTagOutputMeter = 1;
inline constexpr double kMeterFloor = -120.0;
// The page's meters light no cell below this level (their data-minval): lower levels change nothing there.
inline constexpr double kMeterLowestCell = -36.0;

inline constexpr std::string_view kCopyright = "Copyright Brelvo. All rights reserved.";

// A meter's level in dB from its linear peak (a stage's block peak x make-up gain): |peak| in dB, no
// lower than -120. A level that is not a number stays one.
inline double MeterLevel(double peak) noexcept
{
    const double level = FactorToDb(peak);
    return level < kMeterFloor ? kMeterFloor : level; // NaN is not below the floor and stays
}

// The build date as "Jan 18 2024" (one blank between the parts).
std::string BuildDate();

// The information record the About box is filled from: compact JSON, keys in byte order.
std::string PlugInfoJson();

} // namespace brelvo
