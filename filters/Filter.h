#pragma once

// The one interface of every filter design: parameters by position or by meaning,
// kind, response and in-place processing. Not safe for concurrent use: a parameter
// change rewrites what filterBlock reads, so the owner keeps the two apart.

#include "filters/FilterParams.h"
#include "filters/Types.h"

#include <string>
#include <vector>

namespace Dsp {

class Filter {
public:
    Filter() = default;
    // Designs point into their own storage, so filters are neither copied nor moved.
    Filter(const Filter&) = delete;
    Filter& operator=(const Filter&) = delete;
    virtual ~Filter() = default;

    virtual int getFilterKind() const noexcept = 0;
    virtual std::string getDesignName() const = 0;
    virtual int getNumParams() const noexcept = 0;
    // Any thread. Raises "invalid usage of ParamInfo" for an index outside the design's list.
    virtual ParamInfo describeParam(int index) const = 0;
    virtual std::vector<PoleZeroEntry> getDesignPoleZeros() const = 0;
    // Any thread. Response of the current design at a frequency in cycles per sample.
    virtual complex_t getResponse(double normalizedFrequency) const noexcept = 0;
    virtual int getChannelCount() const noexcept = 0;
    // Owner's thread. Silences every channel's delays.
    virtual void clearState() noexcept = 0;
    // Audio thread. Filters numSamples samples in place in each of getChannelCount buffers.
    virtual void filterBlock(int numSamples, float* const* channels) noexcept = 0;
    virtual void filterBlock(int numSamples, double* const* channels) noexcept = 0;
    // Audio thread. One-channel filters of the same design may run two channels at once: this one
    // filters `left`, `right` goes through `other`, numSamples samples each, with the same result
    // as two filterBlock calls. False (nothing filtered) where the pair cannot run together.
    virtual bool filterPair(Filter& /*other*/, int /*numSamples*/, double* /*left*/, double* /*right*/) noexcept
    {
        return false;
    }

    // Owner's thread (the audio thread included: no allocation). Every change re-runs the whole set-up.
    double getParam(int index) const noexcept;
    void setParam(int index, double nativeValue) noexcept;
    void setParamById(int paramId, double nativeValue) noexcept;
    int indexOfParamId(int paramId) const noexcept;
    ParamSet collectDefaultParams() const noexcept;
    void assignParams(const ParamSet& params) noexcept;
    // Takes over the values of the parameters both designs share, clamped to this design's ranges.
    void adoptParamsFrom(const Filter* other) noexcept;

    const ParamSet& getParams() const noexcept { return m_params; }

protected:
    virtual void applyParams(const ParamSet& params) noexcept = 0;

private:
    bool isValidIndex(int index) const noexcept { return index >= 0 && index < getNumParams(); }

    ParamSet m_params{};
};

} // namespace Dsp
