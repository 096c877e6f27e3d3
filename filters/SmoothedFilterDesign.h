#pragma once

// A filter whose parameter changes glide over a fixed number of samples instead of
// jumping: during a transition a second copy of the design follows linearly interpolated
// parameters sample by sample (set up again whenever they move), and the samples run
// through that copy. Both copies share the channel states, so the hand-over between them
// is seamless.
// Position 1 (RBJ frequency, Butterworth order) does not glide: it takes its new
// value on the first sample of a transition.

#include "filters/FilterDesign.h"

#include <cstring>
#include <typeinfo>

namespace Dsp {

template <class DesignClass, int Channels, class StateType>
class SmoothedFilterDesign : public FilterDesign<DesignClass, Channels, StateType> {
public:
    // fadeSeconds > 0 makes a change of position 1 fade instead of jump once the filter has run:
    // the old coefficients go on with their own delays while a new filter starts from rest, and
    // the output crosses linearly from the one to the other. A jump keeps the delays under new
    // coefficients, which in direct form II rings far louder than the signal. A change during a
    // fade waits for its end.
    explicit SmoothedFilterDesign(int transitionLength, double fadeSeconds = 0) noexcept
        : m_transitionLength(transitionLength > 0 ? transitionLength : 0),
          m_fadeSeconds(fadeSeconds > 0 ? fadeSeconds : 0)
    {
    }

    int getTransitionLength() const noexcept { return m_transitionLength; }
    // -1 before the first application, then the samples the running glide still needs.
    int getSamplesLeft() const noexcept { return m_samplesLeft; }
    const ParamSet& getTransitionParams() const noexcept { return m_transitionSet; }
    // Samples the running fade still needs (0 when none runs).
    int getFadeLeft() const noexcept { return m_fadeLeft; }

    // Owner's thread. Delays to 0, the fading filter's too, which ends its fade: with nothing in
    // the delays a jump is silent. The guards and a running glide go on.
    void clearState() noexcept override
    {
        FilterDesign<DesignClass, Channels, StateType>::clearState();
        for (auto& state : m_fadeStates)
            state.zeroDelays();
        m_fadeLeft = 0;
        m_liveJump = this->getParams()[kJumpingParam];
        m_hasRun = false;
    }

    // Audio thread.
    void filterBlock(int numSamples, float* const* channels) noexcept override { process(numSamples, channels); }

    // Audio thread.
    void filterBlock(int numSamples, double* const* channels) noexcept override { process(numSamples, channels); }

    // Audio thread. Each glides on its own; once both run settled, a single stage each, the two
    // channels run side by side.
    bool filterPair(Filter& other, int numSamples, double* left, double* right) noexcept override
    {
        if constexpr (Channels != 1) {
            return false;
        } else {
            if (typeid(other) != typeid(*this))
                return false;
            auto& partner = static_cast<SmoothedFilterDesign&>(other);
            double* const l[] = {left};
            double* const r[] = {right};
            const int leftGlided = glidePart(numSamples, l);
            const int rightGlided = partner.glidePart(numSamples, r);
            const int both = leftGlided > rightGlided ? leftGlided : rightGlided;
            this->runMain(leftGlided, both, l);
            partner.runMain(rightGlided, both, r);
            if (both >= numSamples)
                return true;
            if (this->m_mainDesign.getNumStages() == 1 && partner.m_mainDesign.getNumStages() == 1) {
                ChannelStateType::runPair(this->m_channelStates[0], this->m_mainDesign.getStages()[0], left + both,
                                          partner.m_channelStates[0], partner.m_mainDesign.getStages()[0], right + both,
                                          numSamples - both);
            } else {
                this->runMain(both, numSamples, l);
                partner.runMain(both, numSamples, r);
            }
            return true;
        }
    }

protected:
    // The first application sets the design up without a glide; every later one starts a
    // full-length glide from wherever the running one stands.
    void applyParams(const ParamSet& params) noexcept override
    {
        if (m_samplesLeft < 0) {
            m_samplesLeft = 0;
            m_transitionSet = params;
            m_liveJump = params[kJumpingParam];
        } else {
            if (!same(params[kJumpingParam], m_liveJump)) {
                if (m_fadeSeconds == 0 || !m_hasRun)
                    m_liveJump = params[kJumpingParam];
                else if (m_fadeLeft == 0)
                    startFade(m_lastRanTransition ? m_transitionDesign : this->m_mainDesign, params);
                // else the change waits for the running fade to end
            }
            m_samplesLeft = m_transitionLength;
            takeRisingRateAtOnceIfUnsafe(params);
        }
        this->m_mainDesign.setParams(params);
    }

private:
    static constexpr std::size_t kNumParams = DesignClass::kNumParams;
    static constexpr std::size_t kJumpingParam = 1;
    // Every design takes its sample rate at position 0.
    static constexpr std::size_t kRateParam = 0;
    using ChannelStateType = typename FilterDesign<DesignClass, Channels, StateType>::ChannelStateType;

    // A rising rate glides from the rate it stands at now, and a frequency at or above that rate's
    // Nyquist frequency gives designs that fall apart (a frequency meant for a higher rate takes its
    // value at once when position 1 holds it). Then the rate is taken at once too; the rates on the
    // way lie above the start, so a frequency below its Nyquist frequency is safe all along.
    void takeRisingRateAtOnceIfUnsafe(const ParamSet& params) noexcept
    {
        const int frequency = this->indexOfParamId(ParamId::Frequency);
        const double from = m_transitionSet[kRateParam];
        if (frequency >= 0 && params[kRateParam] > from &&
            params[static_cast<std::size_t>(frequency)] >= 0.5 * from)
            m_transitionSet[kRateParam] = params[kRateParam];
    }

    // NaN counts as equal to NaN, so a NaN setting does not fade forever.
    static bool same(double a, double b) noexcept { return a == b || (a != a && b != b); }

    // A change of position 1 is waiting for the running fade to end.
    bool waiting() const noexcept { return m_samplesLeft >= 0 && !same(m_liveJump, this->getParams()[kJumpingParam]); }

    template <class Sample>
    void process(int numSamples, Sample* const* channels) noexcept
    {
        this->runMain(glidePart(numSamples, channels), numSamples, channels);
    }

    // The samples of a block a running glide or fade takes; the main design runs the rest.
    template <class Sample>
    int glidePart(int numSamples, Sample* const* channels) noexcept
    {
        if (numSamples <= 0)
            return 0;
        m_hasRun = true;
        // Before the first application there is nothing to glide from.
        int k = 0;
        if (m_samplesLeft > 0 || m_fadeLeft > 0 || waiting())
            k = glide(numSamples, channels);
        if (k < numSamples)
            m_lastRanTransition = false;
        return k;
    }

    // Sample by sample while a glide or a fade runs; returns the samples it took.
    template <class Sample>
    int glide(int numSamples, Sample* const* channels) noexcept
    {
        const int numChannels = this->getChannelCount();
        const ParamSet& params = this->getParams();

        ParamSet step{};
        if (m_samplesLeft > 0) {
            const double r = 1.0 / m_samplesLeft;
            for (std::size_t i = 0; i < kNumParams; ++i) {
                if (i != kJumpingParam)
                    step[i] = (params[i] - m_transitionSet[i]) * r;
            }
        }

        int s = 0;
        for (; s < numSamples; ++s) {
            // A change that waited for the fade before it.
            if (m_fadeLeft == 0 && waiting())
                startFade(m_transitionDesign, params);

            const DesignClass* live = &m_transitionDesign;
            if (m_samplesLeft > 0) {
                for (std::size_t i = 0; i < kNumParams; ++i) {
                    if (i != kJumpingParam)
                        m_transitionSet[i] += step[i];
                }
                m_transitionSet[kJumpingParam] = m_liveJump;
                designTransition(m_transitionSet);
                if (--m_samplesLeft == 0)
                    m_transitionSet = params; // the glide ends exactly on the target
            } else if (waiting()) {
                // Glide over, a change still waiting: the rest of the target with the live value.
                ParamSet p = params;
                p[kJumpingParam] = m_liveJump;
                designTransition(p);
            } else if (m_fadeLeft > 0) {
                live = &this->m_mainDesign;
            } else {
                break;
            }
            m_lastRanTransition = live == &m_transitionDesign;

            const Biquad* stages = live->getStages();
            const int numStages = live->getNumStages();
            const double w = m_fadeLeft > 0 ? fadeWeight() : 1.0;
            const int fadeStages =
                m_fadeNumStages < DesignClass::kMaxStages ? m_fadeNumStages : DesignClass::kMaxStages;
            for (int c = numChannels - 1; c >= 0; --c) {
                Sample& sample = channels[c][s];
                const double x = static_cast<double>(sample);
                double y = this->m_channelStates[c].processSample(x, stages, numStages);
                if (m_fadeLeft > 0) {
                    const double old = m_fadeStates[c].processSample(x, m_fadeStages.data(), fadeStages);
                    y = old + (y - old) * w;
                }
                sample = static_cast<Sample>(y);
            }
            if (m_fadeLeft > 0)
                --m_fadeLeft;
        }
        return s;
    }

    // A glide whose values stand still (a frequency change glides nothing) re-designs only when a
    // value's bits move: the same values give the same coefficients.
    void designTransition(const ParamSet& p) noexcept
    {
        if (m_transitionDesigned && std::memcmp(p.data(), m_designedSet.data(), kNumParams * sizeof(double)) == 0)
            return;
        m_transitionDesign.setParams(p);
        m_designedSet = p;
        m_transitionDesigned = true;
    }

    // The filter the last sample ran through goes on with its delays; the live one starts from rest.
    void startFade(const DesignClass& from, const ParamSet& params) noexcept
    {
        m_fadeNumStages = from.getNumStages();
        for (int i = 0; i < m_fadeNumStages; ++i)
            m_fadeStages[static_cast<std::size_t>(i)] = from.getStages()[i];
        m_fadeStates = this->m_channelStates;
        for (auto& state : this->m_channelStates)
            state.zeroDelays();
        m_liveJump = params[kJumpingParam];
        const double samples = m_fadeSeconds * params[kRateParam];
        m_fadeLength = samples >= 1 ? static_cast<int>(samples < kMaxFade ? samples : kMaxFade) : 1;
        m_fadeLeft = m_fadeLength;
    }

    // Share of the live filter in the current sample, reaching 1 on the fade's last sample.
    double fadeWeight() const noexcept { return static_cast<double>(m_fadeLength - m_fadeLeft + 1) / m_fadeLength; }

    static constexpr double kMaxFade = 1 << 20;

    int m_transitionLength;
    ParamSet m_transitionSet{};
    DesignClass m_transitionDesign;
    // The values m_transitionDesign was last set up from, once it has been.
    ParamSet m_designedSet{};
    bool m_transitionDesigned = false;
    int m_samplesLeft = -1;

    double m_fadeSeconds;
    // The value of position 1 the live filter runs with; it lags the target while a fade runs.
    double m_liveJump = 0.0;
    bool m_hasRun = false;
    bool m_lastRanTransition = false;
    int m_fadeLength = 0;
    int m_fadeLeft = 0;
    std::array<Biquad, DesignClass::kMaxStages> m_fadeStages{};
    int m_fadeNumStages = 0;
    std::array<ChannelStateType, Channels> m_fadeStates{};
};

} // namespace Dsp
