#pragma once

// Per-channel processing memory: direct form II delays for each stage, and a tiny
// alternating offset that keeps the feedback path away from denormal numbers.

#include "filters/Biquad.h"

#include <array>

namespace Dsp {

// State of one stage for one channel.
struct DirectFormII {
    double w1 = 0.0; // newest intermediate value
    double w2 = 0.0; // the one before it

    // Audio thread. One step of the recurrence; the order of evaluation is part of the result.
    double filterSample(double x, const Biquad& stage, double offset) noexcept
    {
        const double w = x - stage.getA1() * w1 - stage.getA2() * w2 + offset;
        const double y = (stage.getB1() * w1 + stage.getB0() * w) + stage.getB2() * w2;
        w2 = w1;
        w1 = w;
        return y;
    }

    void zeroDelays() noexcept
    {
        w1 = 0.0;
        w2 = 0.0;
    }
};

// Flips sign on every sample for the life of the channel; never cleared.
class DenormalGuard {
public:
    double next() noexcept
    {
        m_value = -m_value;
        return m_value;
    }

    double value() const noexcept { return m_value; }

private:
    double m_value = 1e-8;
};

// Everything one channel needs to run a design of at most MaxStages stages.
template <class StateType, int MaxStages>
class ChannelState {
public:
    static_assert(MaxStages > 0, "a design has at least one stage");

    // Audio thread. One sample through the stages in use; the guard enters the first stage only.
    double processSample(double x, const Biquad* stages, int numStages) noexcept
    {
        double y = x;
        const double offset = m_guard.next();
        if (numStages > 0) {
            y = m_stages[0].filterSample(y, stages[0], offset);
            for (int i = 1; i < numStages; ++i)
                y = m_stages[i].filterSample(y, stages[i], 0.0);
        }
        return y;
    }

    // Audio thread. Filters numSamples samples in place; float samples run in double.
    template <class Sample>
    void runBlock(const Biquad* stages, int numStages, int numSamples, Sample* buffer) noexcept
    {
        if (numStages > MaxStages)
            numStages = MaxStages;
        for (int i = 0; i < numSamples; ++i)
            buffer[i] = static_cast<Sample>(processSample(static_cast<double>(buffer[i]), stages, numStages));
    }

    // Any thread that owns the filter. Delays to 0; the guard keeps its sign.
    void zeroDelays() noexcept
    {
        for (auto& stage : m_stages)
            stage.zeroDelays();
    }

    const StateType& stage(int index) const noexcept { return m_stages[static_cast<std::size_t>(index)]; }
    const DenormalGuard& guard() const noexcept { return m_guard; }

private:
    DenormalGuard m_guard;
    std::array<StateType, MaxStages> m_stages{};
};

} // namespace Dsp
