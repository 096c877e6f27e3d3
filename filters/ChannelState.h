#pragma once

// Per-channel processing memory: direct form II delays for each stage, and a tiny
// alternating offset that keeps the feedback path away from denormal numbers.

#include "filters/Biquad.h"

#include <array>

namespace Dsp {

// Two channels side by side in the lanes of one SSE2 vector; each lane does exactly the scalar
// arithmetic, so a pair gives the same bits as two single channels.
using LanePair = double __attribute__((vector_size(2 * sizeof(double))));

// State of one stage for one channel.
struct DirectFormII {
    double w1 = 0.0; // newest intermediate value
    double w2 = 0.0; // the one before it

    // Audio thread. One step of the recurrence over one channel (double) or a pair (LanePair);
    // the order of evaluation is part of the result.
    template <class V>
    static V step(V x, V& w1, V& w2, V a1, V a2, V b0, V b1, V b2, V offset) noexcept
    {
        const V w = x - a1 * w1 - a2 * w2 + offset;
        const V y = (b1 * w1 + b0 * w) + b2 * w2;
        w2 = w1;
        w1 = w;
        return y;
    }

    double filterSample(double x, const Biquad& stage, double offset) noexcept
    {
        return step(x, w1, w2, stage.getA1(), stage.getA2(), stage.getB0(), stage.getB1(), stage.getB2(), offset);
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
        if (numStages == 1) {
            // The common single stage with its delays, guard and coefficients held in registers.
            StateType state = m_stages[0];
            DenormalGuard guard = m_guard;
            const Biquad stage = stages[0];
            for (int i = 0; i < numSamples; ++i)
                buffer[i] =
                    static_cast<Sample>(state.filterSample(static_cast<double>(buffer[i]), stage, guard.next()));
            m_stages[0] = state;
            m_guard = guard;
            return;
        }
        for (int i = 0; i < numSamples; ++i)
            buffer[i] = static_cast<Sample>(processSample(static_cast<double>(buffer[i]), stages, numStages));
    }

    // Audio thread. A single-stage design on two channels at once, `left` with its stage and
    // `right` with its own, numSamples samples of each buffer in place.
    template <class Sample>
    static void runPair(ChannelState& left, const Biquad& leftStage, Sample* leftBuffer, ChannelState& right,
                        const Biquad& rightStage, Sample* rightBuffer, int numSamples) noexcept
    {
        const auto pair = [](double l, double r) { return LanePair{l, r}; };
        LanePair w1 = pair(left.m_stages[0].w1, right.m_stages[0].w1);
        LanePair w2 = pair(left.m_stages[0].w2, right.m_stages[0].w2);
        const LanePair a1 = pair(leftStage.getA1(), rightStage.getA1());
        const LanePair a2 = pair(leftStage.getA2(), rightStage.getA2());
        const LanePair b0 = pair(leftStage.getB0(), rightStage.getB0());
        const LanePair b1 = pair(leftStage.getB1(), rightStage.getB1());
        const LanePair b2 = pair(leftStage.getB2(), rightStage.getB2());
        // Each guard flips on every sample, so the pair of offsets just changes sign.
        LanePair offset = pair(left.m_guard.value(), right.m_guard.value());
        for (int i = 0; i < numSamples; ++i) {
            offset = -offset;
            const LanePair x = pair(static_cast<double>(leftBuffer[i]), static_cast<double>(rightBuffer[i]));
            const LanePair y = StateType::step(x, w1, w2, a1, a2, b0, b1, b2, offset);
            leftBuffer[i] = static_cast<Sample>(y[0]);
            rightBuffer[i] = static_cast<Sample>(y[1]);
        }
        left.m_stages[0].w1 = w1[0];
        left.m_stages[0].w2 = w2[0];
        right.m_stages[0].w1 = w1[1];
        right.m_stages[0].w2 = w2[1];
        if (numSamples % 2 != 0) {
            left.m_guard.next();
            right.m_guard.next();
        }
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
