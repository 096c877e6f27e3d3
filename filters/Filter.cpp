/*
 * Keeps every parameter value in m_params and hands the whole set to the design through
 * applyParams after each change, so the design always gets a complete set. setParam, setParamById,
 * assignParams and adoptParamsFrom are the write paths, and each ends in one applyParams call.
 * getParam and getParams read back the stored copy.
 */
#include "filters/Filter.h"

namespace Dsp {

// Positions inside the design's list never raise, so the lookups below are noexcept.

double Filter::getParam(int index) const noexcept
{
    // An index outside the design's list reads 0.0.
    return isValidIndex(index) ? m_params[static_cast<std::size_t>(index)] : 0.0;
}

void Filter::setParam(int index, double nativeValue) noexcept
{
    // A position the design lacks would write outside the set; it changes nothing.
    if (!isValidIndex(index))
        return;
    m_params[static_cast<std::size_t>(index)] = nativeValue;
    applyParams(m_params);
}

void Filter::setParamById(int paramId, double nativeValue) noexcept
{
    const int index = indexOfParamId(paramId);
    if (index >= 0)
        setParam(index, nativeValue);
}

int Filter::indexOfParamId(int paramId) const noexcept
{
    // The scan runs from the end, so if two positions share an id, the later one wins.
    for (int i = getNumParams() - 1; i >= 0; --i) {
        if (describeParam(i).id == paramId)
            return i;
    }
    return -1;
}

ParamSet Filter::collectDefaultParams() const noexcept
{
    ParamSet params{};
    for (int i = 0; i < getNumParams() && i < kMaxParams; ++i)
        params[static_cast<std::size_t>(i)] = describeParam(i).defaultValue;
    return params;
}

void Filter::assignParams(const ParamSet& params) noexcept
{
    m_params = params;
    applyParams(m_params);
}

void Filter::adoptParamsFrom(const Filter* other) noexcept
{
    // Defaults come first, so a parameter that the other design lacks is reset rather than kept.
    m_params = collectDefaultParams();
    if (other != nullptr) {
        for (int i = 0; i < getNumParams(); ++i) {
            const ParamInfo info = describeParam(i);
            for (int j = 0; j < other->getNumParams(); ++j) {
                if (other->describeParam(j).id == info.id) {
                    m_params[static_cast<std::size_t>(i)] = info.clampToRange(other->getParam(j));
                    break;
                }
            }
        }
    }
    applyParams(m_params);
}

} // namespace Dsp
