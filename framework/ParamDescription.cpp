/*
 * Builds the JSON description the editor page receives for a parameter, and wraps byte payloads in
 * the SCMFD script call. The description is assembled by hand so its members keep the page's
 * order. Names and text values go through the JSON library for escaping. Numbers are printed by
 * to_chars with six fixed decimals, independent of the locale.
 */
#include "framework/ParamDescription.h"

#include <charconv>
#include <nlohmann/json.hpp>

#include "framework/Base64.h"

namespace brelvo {

namespace {

void AppendFixed6(std::string& out, double value)
{
    // 400 characters hold the largest double's 309 integer digits plus sign, point and six
    // decimals.
    char buf[400]; // any double in fixed notation
    const auto result = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, 6);
    out.append(buf, result.ptr);
}

// A JSON string literal, escaped the way the JSON library prints strings.
std::string JsonString(std::string_view text)
{
    // Wrapping the text in a json value escapes quotes, backslashes and control characters.
    return nlohmann::json(std::string(text)).dump();
}

} // namespace

std::string_view ParamTypeName(ParamKind kind)
{
    switch (kind) {
    case ParamKind::Switch: return "bool";
    case ParamKind::List: return "enum";
    case ParamKind::Gain:
    case ParamKind::Frequency:
    case ParamKind::Percentage: return "float";
    }
    // Reached only for a value outside the named kinds, which is then described as a float.
    return "float";
}

int DisplayTypeForShape(ParamShape shape)
{
    return shape == ParamShape::Exponential ? 1 : 0;
}

std::string ParamDescriptionJson(const Param& param, int index)
{
    // Checked against the current value at the time of the call, not against the default.
    const bool hasDisplayText = !param.DisplayText(param.Value()).empty();
    std::string json = "{\"id\":" + std::to_string(index);
    json += ",\"name\":" + JsonString(param.Name());
    json += ",\"type\":" + JsonString(ParamTypeName(param.Kind()));
    // Each key carries its leading comma and the order is fixed. For example, a default of 0.5
    // prints as "default":0.500000.
    const std::pair<const char*, double> numbers[] = {
        {",\"min\":", param.Min()},
        {",\"max\":", param.Max()},
        {",\"default\":", param.Default()},
        {",\"step\":", param.Step()},
    };
    for (const auto& [key, value] : numbers) {
        json += key;
        AppendFixed6(json, value);
    }
    // Every parameter is described with control rate.
    json += ",\"rate\":\"control\"";
    json += ",\"displayType\":" + std::to_string(DisplayTypeForShape(param.Shape()));
    json += ",\"label\":" + JsonString(hasDisplayText ? std::string_view() : std::string_view(param.Label()));
    json += '}';
    return json;
}

// For example, control tag 3, message tag -1 and 5 bytes give SCMFD(3, -1, 5, "..."). The size is
// the byte count before Base64 encoding.
std::string ControlMsgScript(int controlTag, int msgTag, std::span<const std::uint8_t> bytes)
{
    std::string script = "SCMFD(" + std::to_string(controlTag) + ", " + std::to_string(msgTag) + ", " +
                         std::to_string(bytes.size()) + ", \"";
    script += Base64Encode(bytes);
    script += "\")";
    return script;
}

} // namespace brelvo
