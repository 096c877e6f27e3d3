#pragma once
// How parameter values become the settings of the processing objects.

#include <algorithm>
#include <cmath>
#include <limits>

namespace brelvo {

// A gain in dB as a factor, with the constant written as the plug-in has always written it.
inline double DbToFactor(double dB) noexcept
{
    return std::exp(dB * 0.1151292546497);
}

// A factor in dB (the meters' form); -inf for 0.
inline double FactorToDb(double factor) noexcept
{
    return 8.685889638065037 * std::log(std::abs(factor));
}

// Switch parameters count as on at 0.5 or more.
inline bool IsOn(double value) noexcept
{
    return value >= 0.5;
}

// Stage headroom in dB for a drive parameter's normalised value: full drive leaves none.
inline double HeadroomForDrive(double normalised) noexcept
{
    return 18.0 * (1.0 - std::clamp(normalised, 0.0, 1.0));
}

// A list value truncated towards zero; a value no list has (NaN, huge) gives -1, which every table
// lookup answers with its fallback.
inline int ListIndex(double value) noexcept
{
    return value > -1.0 && value < 1e6 ? static_cast<int>(value) : -1;
}

// A sample rate truncated to whole Hz. Rates that are not positive give 0; the cap keeps four times
// the rate inside an int.
inline int WholeRate(double rate) noexcept
{
    constexpr double kMax = std::numeric_limits<int>::max() / 4;
    if (!(rate >= 1.0))
        return 0;
    return static_cast<int>(std::min(rate, kMax));
}

// A frequency truncated to whole Hz; values no int holds (NaN, huge) give 0.
inline int WholeHz(double hz) noexcept
{
    constexpr double kMax = std::numeric_limits<int>::max();
    if (!(hz > -kMax && hz < kMax))
        return 0;
    return static_cast<int>(hz);
}

// The oversampling choice (0 None, 1 2X, 2 4X, 3 Auto) as a factor index 0..2. Auto takes
// floor(192000 / rate): 4 or more gives 4x, 2 or 3 gives 2x, less gives none.
inline int FactorIndexForChoice(int choice, double sampleRate) noexcept
{
    switch (choice) {
    case 1: return 1;
    case 2: return 2;
    case 3: {
        const double m = std::floor(192000.0 / sampleRate); // compared as a double: no overflow, NaN gives none
        return m >= 4.0 ? 2 : m >= 2.0 ? 1 : 0;
    }
    default: return 0;
    }
}

} // namespace brelvo
