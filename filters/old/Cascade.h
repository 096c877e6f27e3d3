#pragma once

// A fixed-capacity chain of second-order stages in 64-bit floating point.

#include "filters/old/Complex.h"
#include "filters/old/Layout.h"

namespace DspOld {

// One stage's transfer function H(z) = (b0 + b1 z^-1 + b2 z^-2) / (1 - c1 z^-1 - c2 z^-2):
// the feedback coefficients are stored negated and everything is divided by a0.
struct StageCoefficients {
    double c1 = 0.0;
    double c2 = 0.0;
    double b0 = 1.0;
    double b1 = 0.0;
    double b2 = 0.0;
};

// The current set is what a stage filters with; the previous set is where the
// two-channel path's coefficient ramp starts from.
struct CascadeStage {
    StageCoefficients m_current;
    StageCoefficients m_previous;
};

class Cascade {
public:
    Cascade(const Cascade&) = delete; // m_stages points into the owner's storage
    Cascade& operator=(const Cascade&) = delete;

    // Setup thread. Rebuilds the stages from a digital pole/zero layout and scales
    // stage 0 so the response at the layout's normal frequency has the normal gain.
    void setLayout(const Layout& layout) noexcept;

    // Any thread. Complex response at w radians per sample (0 is DC, pi is Nyquist).
    Complex response(double w) const noexcept;

    // Places a conjugate pole pair 1 - c1 z^-1 - c2 z^-2 in the next stage from the end,
    // or, with c2 = 0, folds the real pole c1 into stage 0. `filled` counts the stages
    // used from the end.
    void addPoles(double c1, double c2, int& filled) noexcept;

    // Places the numerator b0 + b1 z^-1 + b2 z^-2 in the next stage from the end, or,
    // with b2 = 0, folds the factor b0 + b1 z^-1 into stage 0.
    void addZeros(double b0, double b1, double b2, int& filled) noexcept;

    // Makes the first stage-count stages pass-through.
    void reset() noexcept;
    // Multiplies the numerator of stage 0 by x.
    void scale(double x) noexcept;
    void setStageCoefficients(double c1, double c2, double b0, double b1, double b2) noexcept;

    int numStages() const noexcept { return m_numStages; }
    void setNumStages(int numStages) noexcept { m_numStages = numStages; }
    int maxStages() const noexcept { return m_maxStages; }
    CascadeStage* stages() noexcept { return m_stages; }
    const CascadeStage* stages() const noexcept { return m_stages; }
    void setStages(CascadeStage* stages) noexcept { m_stages = stages; }

    // Minus the magnitude response, for minimisers looking for the peak.
    struct NegatedMagnitude {
        const Cascade& m_cascade;
        double operator()(double w) const noexcept { return -abs(m_cascade.response(w)); }
    };
    NegatedMagnitude negatedMagnitude() const noexcept { return {*this}; }

protected:
    Cascade() = default;
    ~Cascade() = default;

    int m_numStages = 0;
    int m_maxStages = 0;
    CascadeStage* m_stages = nullptr;
};

// Stage storage for a filter of up to N poles: (N + 1) / 2 stages. Every stage starts
// pass-through with an all-zero previous set; the stage count stays 0 until set-up.
template <int N>
class CascadeSpace : public virtual Cascade {
public:
    static constexpr int kMaxStages = (N + 1) / 2;

    CascadeSpace() noexcept
    {
        for (auto& stage : m_storage)
            stage.m_previous = {0.0, 0.0, 0.0, 0.0, 0.0};
        m_maxStages = kMaxStages;
        m_stages = m_storage;
    }

private:
    CascadeStage m_storage[kMaxStages];
};

} // namespace DspOld
