#pragma once

// A filter whose parameter changes glide over a fixed number of samples instead of
// jumping: during a transition a second copy of the design is set up on every sample
// from linearly interpolated parameters, and the samples run through that copy. Both
// copies share the channel states, so the hand-over between them is seamless.
// Position 1 (RBJ frequency, Butterworth order) does not glide: it takes its new
// value on the first sample of a transition.

#include "filters/FilterDesign.h"

namespace Dsp {

template <class DesignClass, int Channels, class StateType>
class SmoothedFilterDesign : public FilterDesign<DesignClass, Channels, StateType> {
public:
    explicit SmoothedFilterDesign(int transitionLength) noexcept
        : m_transitionLength(transitionLength > 0 ? transitionLength : 0)
    {
    }

    int getTransitionLength() const noexcept { return m_transitionLength; }
    // -1 before the first application, then the samples the running glide still needs.
    int getSamplesLeft() const noexcept { return m_samplesLeft; }
    const ParamSet& getTransitionParams() const noexcept { return m_transitionSet; }

    // Audio thread.
    void filterBlock(int numSamples, float* const* channels) noexcept override
    {
        process(numSamples, channels);
    }

    // Audio thread.
    void filterBlock(int numSamples, double* const* channels) noexcept override
    {
        process(numSamples, channels);
    }

protected:
    // The first application sets the design up without a glide; every later one starts a
    // full-length glide from wherever the running one stands.
    void applyParams(const ParamSet& params) noexcept override
    {
        if (m_samplesLeft < 0) {
            m_samplesLeft = 0;
            m_transitionSet = params;
        } else {
            m_samplesLeft = m_transitionLength;
        }
        this->m_mainDesign.setParams(params);
    }

private:
    static constexpr std::size_t kNumParams = DesignClass::kNumParams;
    static constexpr std::size_t kJumpingParam = 1;

    template <class Sample>
    void process(int numSamples, Sample* const* channels) noexcept
    {
        if (numSamples <= 0)
            return;
        // Before the first application there is nothing to glide from.
        const int samplesLeft = m_samplesLeft > 0 ? m_samplesLeft : 0;
        const int k = samplesLeft < numSamples ? samplesLeft : numSamples;
        if (k > 0)
            glide(k, samplesLeft, channels);
        this->runMain(k, numSamples, channels);
    }

    template <class Sample>
    void glide(int k, int samplesLeft, Sample* const* channels) noexcept
    {
        const int numChannels = this->getChannelCount();
        const ParamSet& params = this->getParams();
        const double r = 1.0 / samplesLeft;

        ParamSet step{};
        for (std::size_t i = 0; i < kNumParams; ++i) {
            if (i != kJumpingParam)
                step[i] = (params[i] - m_transitionSet[i]) * r;
        }

        for (int s = 0; s < k; ++s) {
            for (std::size_t i = 0; i < kNumParams; ++i) {
                if (i != kJumpingParam)
                    m_transitionSet[i] += step[i];
            }
            m_transitionSet[kJumpingParam] = params[kJumpingParam];
            m_transitionDesign.setParams(m_transitionSet);

            const Biquad* stages = m_transitionDesign.getStages();
            const int numStages = m_transitionDesign.getNumStages();
            for (int c = numChannels - 1; c >= 0; --c) {
                Sample& sample = channels[c][s];
                sample = static_cast<Sample>(
                    this->m_channelStates[c].processSample(static_cast<double>(sample), stages, numStages));
            }
        }

        m_samplesLeft -= k;
        if (m_samplesLeft == 0)
            m_transitionSet = params;
    }

    int m_transitionLength;
    ParamSet m_transitionSet{};
    DesignClass m_transitionDesign;
    int m_samplesLeft = -1;
};

} // namespace Dsp
