#pragma once

// Turns a design class into a complete Filter. A design class supplies:
//   kFilterKind, kNumParams, kMaxStages, getName(), getParamInfo(index) (raising for a bad index),
//   setParams(ParamSet), getNumStages(), getStages(), getResponse(f), getPoleZeros().
// All storage lives in the object, so set-ups and filtering never allocate.

#include "filters/ChannelState.h"
#include "filters/Filter.h"

#include <array>
#include <string>
#include <vector>

namespace Dsp {

template <class DesignClass>
class FilterDesignBase : public Filter {
public:
    static_assert(DesignClass::kNumParams >= 1 && DesignClass::kNumParams <= kMaxParams,
                  "a design has one to eight parameters");

    int getFilterKind() const noexcept override { return DesignClass::kFilterKind; }
    std::string getDesignName() const override { return DesignClass::getName(); }
    int getNumParams() const noexcept override { return DesignClass::kNumParams; }
    ParamInfo describeParam(int index) const override { return DesignClass::getParamInfo(index); }
    std::vector<PoleZeroEntry> getDesignPoleZeros() const override { return m_mainDesign.getPoleZeros(); }

    complex_t getResponse(double normalizedFrequency) const noexcept override
    {
        return m_mainDesign.getResponse(normalizedFrequency);
    }

protected:
    void applyParams(const ParamSet& params) noexcept override { m_mainDesign.setParams(params); }

    DesignClass m_mainDesign;
};

template <class DesignClass, int Channels, class StateType>
class FilterDesign : public FilterDesignBase<DesignClass> {
public:
    static_assert(Channels >= 1, "a filter has at least one channel");

    int getChannelCount() const noexcept override { return Channels; }

    // Owner's thread. Delays to 0; the guards and a running transition go on.
    void clearState() noexcept override
    {
        for (auto& state : m_channelStates)
            state.zeroDelays();
    }

    // Audio thread.
    void filterBlock(int numSamples, float* const* channels) noexcept override { runMain(0, numSamples, channels); }

    // Audio thread.
    void filterBlock(int numSamples, double* const* channels) noexcept override { runMain(0, numSamples, channels); }

protected:
    using ChannelStateType = ChannelState<StateType, DesignClass::kMaxStages>;

    // Samples first..numSamples - 1 of every channel through the main design, channel by channel.
    template <class Sample>
    void runMain(int first, int numSamples, Sample* const* channels) noexcept
    {
        if (first >= numSamples)
            return;
        for (int c = 0; c < Channels; ++c) {
            m_channelStates[c].runBlock(this->m_mainDesign.getStages(), this->m_mainDesign.getNumStages(),
                                        numSamples - first, channels[c] + first);
        }
    }

    std::array<ChannelStateType, Channels> m_channelStates{};
};

} // namespace Dsp
