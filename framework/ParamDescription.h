#pragma once
// What the editor page learns about each parameter when it has loaded: a JSON description sent as
// a control message (script call "SCMFD", message tag -1, control tag = parameter index).

#include <span>
#include <string>
#include <string_view>

#include "framework/Param.h"

namespace brelvo {

inline constexpr int kMsgTagParamDescription = -1;

// "type" of a description: "bool" for switches, "enum" for lists, "float" for the rest.
std::string_view ParamTypeName(ParamKind kind);

// "displayType" of a description: 0 for a linear shape, 1 for an exponential one.
int DisplayTypeForShape(ParamShape shape);

// The description of parameter `index`, members in the page's order, numbers with six decimals:
// {"id":..,"name":..,"type":..,"min":..,"max":..,"default":..,"step":..,"rate":"control",
//  "displayType":..,"label":..}. The label is empty while the current value has a display text.
std::string ParamDescriptionJson(const Param& param, int index);

// The script call "SCMFD(ctrlTag, msgTag, size, \"base64\")" carrying `bytes`.
std::string ControlMsgScript(int controlTag, int msgTag, std::span<const std::uint8_t> bytes);

} // namespace brelvo
