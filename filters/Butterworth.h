#pragma once

// Butterworth filters: analog prototype -> bilinear transform -> cascade of biquads.
// The set-ups are shared by every maximum order; PoleFilter sizes the storage by its
// template arguments, so a set-up never allocates or locks and may run on the audio
// thread, once per sample during a glide.

#include "filters/ButterworthPrototypes.h"
#include "filters/Cascade.h"

#include <array>
#include <vector>

namespace Dsp::Butterworth {

// The digital layout and the stage chain built from it.
class PoleFilterBase : public Cascade {
public:
    // The entries of the digital layout, one per section (not re-derived from the stages).
    std::vector<PoleZeroEntry> getPoleZeros() const;
    const Layout& getDigitalLayout() const noexcept { return m_digitalLayout; }

protected:
    // Orders outside 1..maxOrder would not fit the storage; they are brought inside.
    static int limitOrder(int order, int maxOrder) noexcept;

    Layout m_digitalLayout;
};

template <class Prototype>
class PrototypeFilterBase : public PoleFilterBase {
public:
    const Prototype& getAnalogPrototype() const noexcept { return m_analogPrototype; }

protected:
    Prototype m_analogPrototype;
};

class LowPassBase : public PrototypeFilterBase<AnalogLowPassPrototype> {
public:
    void setup(int order, double sampleRate, double cutoffFrequency) noexcept;
};

class HighPassBase : public PrototypeFilterBase<AnalogLowPassPrototype> {
public:
    void setup(int order, double sampleRate, double cutoffFrequency) noexcept;
};

class LowShelfBase : public PrototypeFilterBase<AnalogLowShelfPrototype> {
public:
    void setup(int order, double sampleRate, double cutoffFrequency, double gainDb) noexcept;
};

class HighShelfBase : public PrototypeFilterBase<AnalogLowShelfPrototype> {
public:
    void setup(int order, double sampleRate, double cutoffFrequency, double gainDb) noexcept;
};

// The band set-ups double the pole count: 2 x order poles, order stages.
class BandPassBase : public PrototypeFilterBase<AnalogLowPassPrototype> {
public:
    void setup(int order, double sampleRate, double centerFrequency, double widthFrequency) noexcept;
};

class BandStopBase : public PrototypeFilterBase<AnalogLowPassPrototype> {
public:
    void setup(int order, double sampleRate, double centerFrequency, double widthFrequency) noexcept;
};

class BandShelfBase : public PrototypeFilterBase<AnalogLowShelfPrototype> {
public:
    void setup(int order, double sampleRate, double centerFrequency, double widthFrequency, double gainDb) noexcept;
};

// A set-up base with its storage: MaxOrder analog poles, DigitalPolesPerOrder times as many digital.
template <class BaseClass, int MaxOrder, int DigitalPolesPerOrder = 1>
class PoleFilter : public BaseClass {
public:
    static_assert(MaxOrder >= 1, "a filter has at least one pole");
    static constexpr int kMaxDigitalPoles = MaxOrder * DigitalPolesPerOrder;
    static constexpr int kMaxStages = (kMaxDigitalPoles + 1) / 2;

    PoleFilter() noexcept
    {
        this->m_analogPrototype.attachStorage(MaxOrder, m_analogPairs.data());
        this->m_digitalLayout.attachStorage(kMaxDigitalPoles, m_digitalPairs.data());
        this->attachStageStorage(kMaxStages, m_stageStorage.data());
    }

private:
    std::array<Biquad, kMaxStages> m_stageStorage{};
    std::array<PoleZeroEntry, (MaxOrder + 1) / 2> m_analogPairs{};
    std::array<PoleZeroEntry, kMaxStages> m_digitalPairs{};
};

template <int MaxOrder>
using LowPass = PoleFilter<LowPassBase, MaxOrder>;
template <int MaxOrder>
using HighPass = PoleFilter<HighPassBase, MaxOrder>;
template <int MaxOrder>
using LowShelf = PoleFilter<LowShelfBase, MaxOrder>;
template <int MaxOrder>
using HighShelf = PoleFilter<HighShelfBase, MaxOrder>;
template <int MaxOrder>
using BandPass = PoleFilter<BandPassBase, MaxOrder, 2>;
template <int MaxOrder>
using BandStop = PoleFilter<BandStopBase, MaxOrder, 2>;
template <int MaxOrder>
using BandShelf = PoleFilter<BandShelfBase, MaxOrder, 2>;

} // namespace Dsp::Butterworth
