/*
 * Builds a parameter from its declaration and converts its values. The kind fixes the unit label,
 * the shape (exponential only for frequencies) and whether values are stepped. Switches and lists
 * replace the declared range with whole-number positions. Constrain is the one rule every stored
 * value passes through, and the normalised conversions and display texts rely on the same range.
 */
#include "framework/Param.h"

#include <algorithm>
#include <cmath>

namespace brelvo {

namespace {

// Switches and lists get an empty unit label, as does any kind not named here.
std::string_view LabelFor(ParamKind kind)
{
    switch (kind) {
    case ParamKind::Gain: return "dB";
    case ParamKind::Frequency: return "Hz";
    case ParamKind::Percentage: return "%";
    default: return "";
    }
}

} // namespace

std::string_view KindName(ParamKind kind)
{
    switch (kind) {
    case ParamKind::Switch: return "switch";
    case ParamKind::List: return "list";
    case ParamKind::Gain: return "gain";
    case ParamKind::Frequency: return "frequency";
    case ParamKind::Percentage: return "percentage";
    }
    return "";
}

// The default is constrained only after the switch below, so it is rounded and clamped against the
// kind's final range. For example, a list of three texts with default 2.6 gets range 0..2 and
// default 2.
Param::Param(const ParamDecl& decl)
    : name(decl.name), label(LabelFor(decl.kind)), kind(decl.kind),
      shape(decl.kind == ParamKind::Frequency ? ParamShape::Exponential : ParamShape::Linear), min(decl.min),
      max(decl.max), step(decl.step), stepped(decl.kind == ParamKind::Switch || decl.kind == ParamKind::List),
      flags(decl.flags), defaultValue(0.0), value(0.0)
{
    switch (kind) {
    case ParamKind::Switch:
        min = 0.0;
        max = 1.0;
        step = 1.0;
        texts = {"off", "on"};
        break;
    case ParamKind::List:
        min = 0.0;
        // An empty text list gives the range 0..0, which keeps size() - 1 from wrapping round on
        // the unsigned size.
        max = decl.texts.empty() ? 0.0 : static_cast<double>(decl.texts.size() - 1);
        step = 1.0;
        texts.assign(decl.texts.begin(), decl.texts.end());
        break;
    // Percentages keep their declared range and report step 1. They are not stepped, so Constrain
    // does not round them.
    case ParamKind::Percentage: step = 1.0; break;
    default: break;
    }
    defaultValue = Constrain(decl.defaultValue);
    value.store(defaultValue, std::memory_order_relaxed);
}

std::string_view Param::DisplayText(double v) const
{
    if (texts.empty())
        return {};
    // Distance of the constrained value above min; for example, a list value of 1.4 constrains to
    // 1 and picks entry 1.
    const double index = std::round(Constrain(v) - min);
    // The negated comparison also rejects a NaN index, which yields empty text.
    if (!(index >= 0.0) || index >= static_cast<double>(texts.size()))
        return {};
    return texts[static_cast<std::size_t>(index)];
}

double Param::ToNormalised(double v) const noexcept
{
    if (!(max > min))
        return 0.0; // a one-entry list has only one position
    if (shape == ParamShape::Exponential)
        return std::log(v / min) / std::log(max / min);
    return (v - min) / (max - min);
}

double Param::FromNormalised(double n) const noexcept
{
    // n is not limited to 0..1 here; SetNormalised relies on Constrain in Set to bring the result
    // into range.
    if (shape == ParamShape::Exponential)
        return min * std::pow(max / min, n);
    return min + n * (max - min);
}

double Param::Constrain(double v) const noexcept
{
    // Rounding comes before clamping, so a range end that lies off the step grid still bounds the
    // result.
    if (stepped)
        v = step * std::round(v / step);
    return std::min(std::max(v, min), max);
}

} // namespace brelvo
