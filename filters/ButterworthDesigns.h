/*
 * Wraps the Butterworth filters in design classes that give each one a kind, a display name, a
 * parameter count and per-index descriptions, and set it up from a ParamSet. Every class reads
 * position 0 as the sample rate, 1 as the order and 2 as the cutoff. The shelves also read 3 as
 * the gain in decibels, matching the order that getParamInfo reports.
 */
#pragma once

// The Butterworth filters as design classes for the filter templates: kind, name,
// parameter descriptions, and a set-up from a ParamSet (sample rate, order, cutoff[, gain]).

#include "filters/Butterworth.h"
#include "filters/FilterParams.h"

namespace Dsp::Butterworth::Design {

// The order position holds a double; it is truncated toward zero and kept inside 1..maxOrder
// (NaN included) without an undefined conversion.
inline int orderFromParam(double value, int maxOrder) noexcept
{
    // The negated comparison also catches NaN, which compares false with everything, so NaN, 0.5
    // and -3 all give 1.
    if (!(value >= 1))
        return 1;
    // Clamping before the cast keeps large values away from the conversion to int: with a maximum
    // of 8, 12.0 gives 8, while 2.7 falls through and truncates to 2.
    if (value >= maxOrder)
        return maxOrder;
    return static_cast<int>(value);
}

inline ParamInfo passParamInfo(int index, int maxOrder)
{
    switch (index) {
    case 0: return sampleRateParam();
    case 1: return orderParam(maxOrder);
    case 2: return cutoffFrequencyParam();
    // Indices past 2 have no description and reach throwInvalidParamInfo.
    default: throwInvalidParamInfo();
    }
}

inline ParamInfo shelfParamInfo(int index, int maxOrder)
{
    // Shelves add the gain at index 3; indices 0 to 2 are shared with the pass filters.
    if (index == 3)
        return gainParam();
    return passParamInfo(index, maxOrder);
}

template <int MaxOrder>
class LowPass : public Butterworth::LowPass<MaxOrder> {
public:
    static constexpr int kFilterKind = FilterKind::LowPass;
    static constexpr int kNumParams = 3;
    static const char* getName() noexcept { return "Butterworth Low Pass"; }
    static ParamInfo getParamInfo(int index) { return passParamInfo(index, MaxOrder); }
    // The order comes from p[1], while p[0] and p[2] reach setup as the sample rate and cutoff.
    void setParams(const ParamSet& p) noexcept { this->setup(orderFromParam(p[1], MaxOrder), p[0], p[2]); }
};

template <int MaxOrder>
class HighPass : public Butterworth::HighPass<MaxOrder> {
public:
    static constexpr int kFilterKind = FilterKind::HighPass;
    static constexpr int kNumParams = 3;
    static const char* getName() noexcept { return "Butterworth High Pass"; }
    static ParamInfo getParamInfo(int index) { return passParamInfo(index, MaxOrder); }
    void setParams(const ParamSet& p) noexcept { this->setup(orderFromParam(p[1], MaxOrder), p[0], p[2]); }
};

template <int MaxOrder>
class LowShelf : public Butterworth::LowShelf<MaxOrder> {
public:
    static constexpr int kFilterKind = FilterKind::LowShelf;
    static constexpr int kNumParams = 4;
    static const char* getName() noexcept { return "Butterworth Low Shelf"; }
    static ParamInfo getParamInfo(int index) { return shelfParamInfo(index, MaxOrder); }
    // p[3] is the shelf gain in decibels, the fourth position that kNumParams = 4 admits.
    void setParams(const ParamSet& p) noexcept { this->setup(orderFromParam(p[1], MaxOrder), p[0], p[2], p[3]); }
};

template <int MaxOrder>
class HighShelf : public Butterworth::HighShelf<MaxOrder> {
public:
    static constexpr int kFilterKind = FilterKind::HighShelf;
    static constexpr int kNumParams = 4;
    static const char* getName() noexcept { return "Butterworth High Shelf"; }
    static ParamInfo getParamInfo(int index) { return shelfParamInfo(index, MaxOrder); }
    void setParams(const ParamSet& p) noexcept { this->setup(orderFromParam(p[1], MaxOrder), p[0], p[2], p[3]); }
};

} // namespace Dsp::Butterworth::Design
