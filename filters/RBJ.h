#pragma once

// Single-biquad designs from the closed formulas of the RBJ audio equaliser cookbook.
// The shelves take sine, cosine and square roots from the fast approximations, which
// keeps the per-sample set-ups of a parameter glide cheap.

#include "filters/Biquad.h"
#include "filters/FilterParams.h"

#include <vector>

namespace Dsp::RBJ {

// What every RBJ design shares: one stage, which is the design itself. Every setup() and
// setParams() may run on any thread that owns the filter, the audio thread included: they
// neither allocate nor lock (a glide runs one per sample).
class DesignBase : public Biquad {
public:
    static constexpr int kMaxStages = 1;

    int getNumStages() const noexcept { return 1; }
    const Biquad* getStages() const noexcept { return this; }
};

// Band pass whose peak gain equals the bandwidth; no design class uses it.
class SkirtBandPass : public DesignBase {
public:
    void setup(double sampleRate, double centerFrequency, double bandWidth) noexcept;
};

namespace Design {

class LowPass : public DesignBase {
public:
    static constexpr int kFilterKind = FilterKind::LowPass;
    static constexpr int kNumParams = 3;
    static const char* getName() noexcept { return "RBJ Low Pass"; }
    static ParamInfo getParamInfo(int index);
    void setParams(const ParamSet& p) noexcept { setup(p[0], p[1], p[2]); }
    void setup(double sampleRate, double cutoffFrequency, double q) noexcept;
};

class HighPass : public DesignBase {
public:
    static constexpr int kFilterKind = FilterKind::HighPass;
    static constexpr int kNumParams = 3;
    static const char* getName() noexcept { return "RBJ High Pass"; }
    static ParamInfo getParamInfo(int index);
    void setParams(const ParamSet& p) noexcept { setup(p[0], p[1], p[2]); }
    void setup(double sampleRate, double cutoffFrequency, double q) noexcept;
};

// Constant 0 dB peak.
class BandPass2 : public DesignBase {
public:
    static constexpr int kFilterKind = FilterKind::BandPass;
    static constexpr int kNumParams = 3;
    static const char* getName() noexcept { return "RBJ Band Pass 2"; }
    static ParamInfo getParamInfo(int index);
    void setParams(const ParamSet& p) noexcept { setup(p[0], p[1], p[2]); }
    void setup(double sampleRate, double centerFrequency, double bandWidth) noexcept;
};

class BandStop : public DesignBase {
public:
    static constexpr int kFilterKind = FilterKind::BandStop;
    static constexpr int kNumParams = 3;
    static const char* getName() noexcept { return "RBJ Band Stop"; }
    static ParamInfo getParamInfo(int index);
    void setParams(const ParamSet& p) noexcept { setup(p[0], p[1], p[2]); }
    void setup(double sampleRate, double centerFrequency, double bandWidth) noexcept;
};

class LowShelf : public DesignBase {
public:
    static constexpr int kFilterKind = FilterKind::LowShelf;
    static constexpr int kNumParams = 4;
    static const char* getName() noexcept { return "RBJ Low Shelf"; }
    static ParamInfo getParamInfo(int index);
    void setParams(const ParamSet& p) noexcept { setup(p[0], p[1], p[2], p[3]); }
    void setup(double sampleRate, double cutoffFrequency, double gainDb, double shelfSlope) noexcept;
};

class HighShelf : public DesignBase {
public:
    static constexpr int kFilterKind = FilterKind::HighShelf;
    static constexpr int kNumParams = 4;
    static const char* getName() noexcept { return "RBJ High Shelf"; }
    static ParamInfo getParamInfo(int index);
    void setParams(const ParamSet& p) noexcept { setup(p[0], p[1], p[2], p[3]); }
    void setup(double sampleRate, double cutoffFrequency, double gainDb, double shelfSlope) noexcept;
};

// Peaking band.
class BandShelf : public DesignBase {
public:
    static constexpr int kFilterKind = FilterKind::BandShelf;
    static constexpr int kNumParams = 4;
    static const char* getName() noexcept { return "RBJ Band Shelf"; }
    static ParamInfo getParamInfo(int index);
    void setParams(const ParamSet& p) noexcept { setup(p[0], p[1], p[2], p[3]); }
    void setup(double sampleRate, double centerFrequency, double gainDb, double bandWidth) noexcept;
};

class AllPass : public DesignBase {
public:
    static constexpr int kFilterKind = FilterKind::AllPass;
    static constexpr int kNumParams = 3;
    static const char* getName() noexcept { return "RBJ All Pass"; }
    static ParamInfo getParamInfo(int index);
    void setParams(const ParamSet& p) noexcept { setup(p[0], p[1], p[2]); }
    void setup(double sampleRate, double phaseFrequency, double q) noexcept;
};

} // namespace Design

} // namespace Dsp::RBJ
