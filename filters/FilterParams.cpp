/*
 * Builds the fixed parameter descriptions and the functions they point at: mappings between native
 * values and a 0..1 control position, and the text shown for a value. ParamInfo calls these
 * pointers with itself, so a mapping reads only that record's rangeLow and rangeHigh. clampToRange
 * bounds values through the same mapping. throwInvalidParamInfo is the shared error for lookups
 * past a design's list.
 */
#include "filters/FilterParams.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <stdexcept>

namespace Dsp {

namespace {

constexpr double pi = 3.141592653589793;

// printf-style formatting into an owned string of exactly the needed length.
template <class... Args>
std::string format(const char* pattern, Args... args)
{
    // Measuring with a null buffer returns the needed length; zero or a negative error code gives
    // an empty string.
    const int length = std::snprintf(nullptr, 0, pattern, args...);
    if (length <= 0)
        return {};
    std::string text(static_cast<std::size_t>(length), '\0');
    // The size + 1 limit lets snprintf put its terminator in the string's own closing slot, so the
    // text has exactly length characters.
    std::snprintf(text.data(), text.size() + 1, pattern, args...);
    return text;
}

// Truncation toward zero without a conversion to int, so any double is safe; -0 reads 0.
double truncated(double v) noexcept
{
    // Adding 0.0 turns -0.0 into +0.0, so hertzText of -0.4 prints "0 Hz", not "-0 Hz". Truncating
    // also keeps 2000.7 at "2000 Hz", where %.0f alone would round it to 2001.
    return std::trunc(v) + 0.0;
}

ParamInfo linearInfo(int id, const char* label, const char* name, double low, double high, double def,
                     ToTextFunction text) noexcept
{
    return {id, label, name, low, high, def, &linearToControl, &linearToNative, text};
}

} // namespace

double linearToControl(const ParamInfo& info, double nativeValue) noexcept
{
    // For the sample rate, 44100 maps to (44100 - 11025) / (192000 - 11025), which is about 0.183.
    return (nativeValue - info.rangeLow) / (info.rangeHigh - info.rangeLow);
}

double linearToNative(const ParamInfo& info, double controlValue) noexcept
{
    return (info.rangeHigh - info.rangeLow) * controlValue + info.rangeLow;
}

double roundedToNative(const ParamInfo& info, double controlValue) noexcept
{
    // Rounds the linear value to a whole number: with orderParam(8), control 0.5 gives floor(3.5 +
    // 1 + 0.5) = 5, and 0.4 gives floor(4.3) = 4.
    return std::floor((info.rangeHigh - info.rangeLow) * controlValue + info.rangeLow + 0.5);
}

double log15ToControl(const ParamInfo& info, double nativeValue) noexcept
{
    // Dividing by ln 1.5 cancels in the ratio, so the position is the plain logarithmic one: for
    // 10..22040 Hz, control 0 is 10 Hz and control 1 is 22040 Hz.
    const double l = std::log(1.5);
    const double lo = std::log(info.rangeLow) / l;
    const double hi = std::log(info.rangeHigh) / l;
    return (std::log(nativeValue) / l - lo) / (hi - lo);
}

double log15ToNative(const ParamInfo& info, double controlValue) noexcept
{
    const double l = std::log(1.5);
    const double lo = std::log(info.rangeLow) / l;
    const double hi = std::log(info.rangeHigh) / l;
    return std::pow(1.5, (hi - lo) * controlValue + lo);
}

double octaveToControl(const ParamInfo& info, double nativeValue) noexcept
{
    // Here rangeLow and rangeHigh are base-2 exponents, so qParam's -4..4 puts 1.0 at control 0.5.
    return (std::log(nativeValue) / std::log(2.0) - info.rangeLow) / (info.rangeHigh - info.rangeLow);
}

double octaveToNative(const ParamInfo& info, double controlValue) noexcept
{
    return std::pow(2.0, (info.rangeHigh - info.rangeLow) * controlValue + info.rangeLow);
}

std::string wholeText(const ParamInfo&, double nativeValue)
{
    return format("%.0f", truncated(nativeValue));
}

std::string hertzText(const ParamInfo&, double nativeValue)
{
    return format("%.0f Hz", truncated(nativeValue));
}

std::string fixed3Text(const ParamInfo&, double nativeValue)
{
    return format("%.3f", nativeValue);
}

std::string decibelText(const ParamInfo&, double nativeValue)
{
    const double magnitude = std::fabs(nativeValue);
    // Precision drops as the magnitude grows: 0.01 gives "0.010 dB", -6 gives "-6.00 dB" and 48
    // gives "48.0 dB".
    if (magnitude < 1)
        return format("%.3f dB", nativeValue);
    if (magnitude < 10)
        return format("%.2f dB", nativeValue);
    return format("%.1f dB", nativeValue);
}

double ParamInfo::clampToRange(double nativeValue) const
{
    // The bounds come from the mapping, not from rangeLow and rangeHigh, so qParam clamps to
    // 0.0625..16 and orderParam(8) to 1..8. A NaN fails the lower test, and std::min then returns
    // hi.
    const double lo = nativeFromControl(0);
    const double hi = nativeFromControl(1);
    if (nativeValue < lo)
        return lo;
    return std::min(hi, nativeValue);
}

ParamInfo sampleRateParam() noexcept
{
    return linearInfo(ParamId::SampleRate, "Fs", "Sample Rate", 11025, 192000, 44100, &hertzText);
}

ParamInfo cutoffFrequencyParam() noexcept
{
    return {ParamId::Frequency, "Fc", "Cutoff Frequency", 10, 22040, 2000, &log15ToControl, &log15ToNative, &hertzText};
}

ParamInfo centerFrequencyParam() noexcept
{
    return {ParamId::Frequency, "Fc", "Center Frequency", 10, 22040, 2000, &log15ToControl, &log15ToNative, &hertzText};
}

ParamInfo qParam() noexcept
{
    return {ParamId::Q, "Q", "Resonance", -4, 4, 1.0, &octaveToControl, &octaveToNative, &fixed3Text};
}

ParamInfo bandwidthOctavesParam() noexcept
{
    return {ParamId::BandwidthOctaves, "BW",       "Bandwidth (Octaves)", -4, 4, 1.0, &octaveToControl,
            &octaveToNative,           &fixed3Text};
}

ParamInfo bandwidthHzParam() noexcept
{
    return {ParamId::BandwidthHz, "BW", "Bandwidth (Hz)", 10, 22040, 500, &log15ToControl, &log15ToNative, &hertzText};
}

ParamInfo gainParam() noexcept
{
    return linearInfo(ParamId::GainDb, "Gain", "Gain", -24, 24, -6, &decibelText);
}

ParamInfo shelfSlopeParam() noexcept
{
    return {ParamId::ShelfSlope, "Slope", "Slope", -2, 2, 1.0, &octaveToControl, &octaveToNative, &fixed3Text};
}

ParamInfo orderParam(int maxOrder) noexcept
{
    return {ParamId::Order,   "Order",          "Order",   1, static_cast<double>(maxOrder), 1,
            &linearToControl, &roundedToNative, &wholeText};
}

ParamInfo rippleParam() noexcept
{
    return linearInfo(ParamId::RippleDb, "Ripple", "Ripple dB", 0.001, 12, 0.01, &decibelText);
}

ParamInfo stopbandParam() noexcept
{
    return linearInfo(ParamId::StopbandDb, "Stop", "Stopband dB", 3, 60, 48, &decibelText);
}

ParamInfo transitionWidthParam() noexcept
{
    return linearInfo(ParamId::TransitionWidth, "W", "Transition Width", -16, 4, 0, &fixed3Text);
}

ParamInfo poleDistanceParam() noexcept
{
    return linearInfo(ParamId::PoleDistance, "Pd", "Pole Distance", 0, 1, 0.5, &fixed3Text);
}

ParamInfo poleAngleParam() noexcept
{
    return linearInfo(ParamId::PoleAngle, "Pa", "Pole Angle", 0, pi, pi / 2, &fixed3Text);
}

ParamInfo zeroDistanceParam() noexcept
{
    return linearInfo(ParamId::ZeroDistance, "Pd", "Zero Distance", 0, 1, 0.5, &fixed3Text);
}

ParamInfo zeroAngleParam() noexcept
{
    return linearInfo(ParamId::ZeroAngle, "Pa", "Zero Angle", 0, pi, pi / 2, &fixed3Text);
}

ParamInfo poleRealParam() noexcept
{
    return linearInfo(ParamId::PoleReal, "A1", "Pole Real", -1, 1, 0.25, &fixed3Text);
}

ParamInfo zeroRealParam() noexcept
{
    return linearInfo(ParamId::ZeroReal, "B1", "Zero Real", -1, 1, -0.25, &fixed3Text);
}

void throwInvalidParamInfo()
{
    throw std::logic_error("invalid usage of ParamInfo");
}

} // namespace Dsp
