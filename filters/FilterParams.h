#pragma once

// Parameter values, identifiers, kind codes and the description record of one
// parameter with its control mapping and text form.

#include <array>
#include <string>

namespace Dsp {

// Native values (Hz, dB, octaves, plain numbers) in the order a design describes them.
constexpr int kMaxParams = 8;
using ParamSet = std::array<double, kMaxParams>;

// What a filter design is; the codes are returned by Filter::getFilterKind.
namespace FilterKind {
enum : int {
    LowPass = 0,
    HighPass = 1,
    BandPass = 2,
    BandStop = 3,
    LowShelf = 4,
    HighShelf = 5,
    BandShelf = 6,
    AllPass = 7,
};
} // namespace FilterKind

// What a parameter means, whatever its position in a design.
namespace ParamId {
enum : int {
    SampleRate = 0,
    Frequency = 1,
    Q = 2,
    BandwidthOctaves = 3,
    BandwidthHz = 4,
    GainDb = 5,
    ShelfSlope = 6,
    Order = 7,
    RippleDb = 8,
    StopbandDb = 9,
    TransitionWidth = 10,
    PoleDistance = 11,
    PoleAngle = 12,
    ZeroDistance = 13,
    ZeroAngle = 14,
    PoleReal = 15,
    ZeroReal = 16,
};
} // namespace ParamId

struct ParamInfo;

using ToControlFunction = double (*)(const ParamInfo& info, double nativeValue);
using ToNativeFunction = double (*)(const ParamInfo& info, double controlValue);
using ToTextFunction = std::string (*)(const ParamInfo& info, double nativeValue);

// Mappings between native values and control values 0..1; they read only rangeLow and rangeHigh.
double linearToControl(const ParamInfo& info, double nativeValue) noexcept;
double linearToNative(const ParamInfo& info, double controlValue) noexcept;
double roundedToNative(const ParamInfo& info, double controlValue) noexcept;
double log15ToControl(const ParamInfo& info, double nativeValue) noexcept;
double log15ToNative(const ParamInfo& info, double controlValue) noexcept;
double octaveToControl(const ParamInfo& info, double nativeValue) noexcept;
double octaveToNative(const ParamInfo& info, double controlValue) noexcept;

// Display texts.
std::string wholeText(const ParamInfo& info, double nativeValue);
std::string hertzText(const ParamInfo& info, double nativeValue);
std::string fixed3Text(const ParamInfo& info, double nativeValue);
std::string decibelText(const ParamInfo& info, double nativeValue);

// Description of one parameter. For the octave mapping the range is in base-2 exponents.
struct ParamInfo {
    int id;
    const char* label;
    const char* name;
    double rangeLow;
    double rangeHigh;
    double defaultValue;
    ToControlFunction toControl;
    ToNativeFunction toNative;
    ToTextFunction toText;

    double controlFromNative(double nativeValue) const { return toControl(*this, nativeValue); }
    double nativeFromControl(double controlValue) const { return toNative(*this, controlValue); }
    std::string textFromNative(double nativeValue) const { return toText(*this, nativeValue); }

    // The value limited to the mapped bounds (for the octave mapping, the powers of two).
    double clampToRange(double nativeValue) const;
};

// The fixed descriptions, one per identifier (two for the frequency).
ParamInfo sampleRateParam() noexcept;
ParamInfo cutoffFrequencyParam() noexcept;
ParamInfo centerFrequencyParam() noexcept;
ParamInfo qParam() noexcept;
ParamInfo bandwidthOctavesParam() noexcept;
ParamInfo bandwidthHzParam() noexcept;
ParamInfo gainParam() noexcept;
ParamInfo shelfSlopeParam() noexcept;
ParamInfo orderParam(int maxOrder) noexcept;
ParamInfo rippleParam() noexcept;
ParamInfo stopbandParam() noexcept;
ParamInfo transitionWidthParam() noexcept;
ParamInfo poleDistanceParam() noexcept;
ParamInfo poleAngleParam() noexcept;
ParamInfo zeroDistanceParam() noexcept;
ParamInfo zeroAngleParam() noexcept;
ParamInfo poleRealParam() noexcept;
ParamInfo zeroRealParam() noexcept;

// Raises the library's one exception: std::logic_error "invalid usage of ParamInfo".
[[noreturn]] void throwInvalidParamInfo();

} // namespace Dsp
