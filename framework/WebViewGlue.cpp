/*
 * Connects the plug-in to its editor's web page. When the page loads, it sends a JSON description
 * of each parameter and then the editor startup. On every idle tick, it flushes the queued values
 * and the meters. OnMessageFromPage parses the page's JSON without exceptions and checks each
 * member's type and range before calling into the plug-in. Anything malformed gets false instead
 * of a call.
 */
#include "framework/WebViewGlue.h"

#include <cmath>
#include <limits>
#include <nlohmann/json.hpp>
#include <optional>

#include "framework/Base64.h"
#include "framework/ParamDescription.h"

namespace brelvo {

namespace {

using nlohmann::json;

// A member that is a JSON integer within the 32-bit range; anything else is malformed.
std::optional<int> IntMember(const json& message, const char* key)
{
    // is_number_integer refuses floats, so 3.0 is malformed even though it is whole.
    const auto it = message.find(key);
    if (it == message.end() || !it->is_number_integer())
        return std::nullopt;
    // The parser holds non-negative integers as unsigned, so these are range-checked as 64-bit
    // unsigned. For example, 3000000000 is refused and 7 gives 7.
    if (it->is_number_unsigned()) {
        const auto v = it->get<std::uint64_t>();
        if (v > static_cast<std::uint64_t>(std::numeric_limits<int>::max()))
            return std::nullopt;
        return static_cast<int>(v);
    }
    const auto v = it->get<std::int64_t>();
    if (v < std::numeric_limits<int>::min() || v > std::numeric_limits<int>::max())
        return std::nullopt;
    return static_cast<int>(v);
}

} // namespace

void WebViewGlue::OnPageLoaded()
{
    for (int i = 0; i < plugin.NParams(); ++i) {
        const std::string description = ParamDescriptionJson(plugin.GetParam(i), i);
        // The description's characters go out as raw bytes in one control message per parameter,
        // all under the description message tag.
        plugin.EvaluateScript(
            ControlMsgScript(i, kMsgTagParamDescription,
                             std::span(reinterpret_cast<const std::uint8_t*>(description.data()), description.size())));
    }
    plugin.SendEditorStartup();
}

void WebViewGlue::OnIdleTick()
{
    plugin.SendQueuedParamValuesToPage();
    plugin.SendMeterLevels();
}

bool WebViewGlue::OnMessageFromPage(std::string_view text)
{
    // With exceptions off, unparsable text yields a discarded value, which is not an object, so
    // the check below refuses it.
    const json message = json::parse(text, nullptr, /*allow_exceptions=*/false);
    if (!message.is_object())
        return false;
    const auto name = message.find("msg");
    if (name == message.end() || !name->is_string())
        return false;
    const std::string& msg = name->get_ref<const std::string&>();

    // Shared by SPVFUI and the gesture messages: a missing, non-integer, negative or too-large
    // index (NParams or above) gives nullopt.
    const auto paramIndex = [&]() -> std::optional<int> {
        const auto index = IntMember(message, "paramIdx");
        if (!index || *index < 0 || *index >= plugin.NParams())
            return std::nullopt;
        return index;
    };

    if (msg == "SPVFUI") {
        const auto index = paramIndex();
        const auto value = message.find("value");
        if (!index || value == message.end() || !value->is_number())
            return false;
        const double normalised = value->get<double>();
        // NaN and infinities are refused here. Any finite value goes on to SetParamFromEditor
        // unchanged.
        if (!std::isfinite(normalised))
            return false;
        plugin.SetParamFromEditor(*index, normalised);
        return true;
    }
    if (msg == "SAMFUI") {
        const auto msgTag = IntMember(message, "msgTag");
        const auto controlTag = IntMember(message, "ctrlTag");
        const auto data = message.find("data");
        if (!msgTag || !controlTag || data == message.end() || !data->is_string())
            return false;
        const auto bytes = Base64Decode(data->get_ref<const std::string&>());
        // Refused when the data is not valid base64, or when it is too long for the int size
        // HandleEditorMessage takes.
        if (!bytes || bytes->size() > static_cast<std::size_t>(std::numeric_limits<int>::max()))
            return false;
        plugin.HandleEditorMessage(*msgTag, *controlTag, static_cast<int>(bytes->size()), bytes->data());
        return true;
    }
    if (msg == "BPCFUI" || msg == "EPCFUI") {
        const auto index = paramIndex();
        if (!index)
            return false;
        if (msg == "BPCFUI") {
            plugin.BeginParamGesture(*index);
        } else {
            plugin.EndParamGesture(*index);
        }
        return true;
    }
    // SMMFUI and SSMFUI: the plug-in takes no MIDI or sysex. Anything else is not ours.
    return false;
}

} // namespace brelvo
