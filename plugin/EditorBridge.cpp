// BrelvoZilk's editor overrides: the embedded page, what the page gets when it has loaded, the
// meters and the resize request. Everything here runs on the UI thread.
#include "plugin/EditorBridge.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>

#include "editor/EditorPage.h"
#include "framework/Base64.h"
#include "plugin/BrelvoZilk.h"
#include "plugin/ParamMath.h"

namespace brelvo {

namespace {

using nlohmann::json;

// A resize dimension as a 32-bit integer: numbers truncated towards zero, true and false as 1 and 0.
// Anything else, or a number beyond the 32-bit range, makes the request unusable.
std::optional<int> Dimension(const json& request, const char* key)
{
    const auto it = request.find(key);
    if (it == request.end())
        return std::nullopt;
    if (it->is_boolean())
        return it->get<bool>() ? 1 : 0;
    if (!it->is_number())
        return std::nullopt;
    const double v = std::trunc(it->get<double>());
    if (!(v >= std::numeric_limits<int>::min() && v <= std::numeric_limits<int>::max()))
        return std::nullopt;
    return static_cast<int>(v);
}

} // namespace

std::string BuildDate()
{
    // __DATE__ pads a one-digit day with a blank: "Jan  8 2024".
    std::string date = __DATE__;
    if (const auto pad = date.find("  "); pad != std::string::npos)
        date.erase(pad, 1);
    return date;
}

std::string PlugInfoJson()
{
    const json info = {
        {"buildDate", BuildDate()},   {"copyright", kCopyright}, {"height", kEditorHeight},
        {"manufacturer", kMakerName}, {"name", kPluginName},     {"version", kVersionString},
        {"width", kEditorWidth},
    };
    return info.dump();
}

void BrelvoZilk::LoadEditorPage()
{
    const auto page = Base64Decode(std::string_view(EditorPage::kBase64, EditorPage::kBase64Length));
    if (!page)
        return;
    // The page is a zero-terminated text: a zero byte would end it.
    const auto* text = reinterpret_cast<const char*>(page->data());
    LoadHtml(std::string_view(text, std::find(text, text + page->size(), '\0') - text));
}

void BrelvoZilk::SendEditorStartup()
{
    SendAllParameterValuesToPage();
    const std::string info = PlugInfoJson();
    SendArbitraryMsgToPage(kMsgTagPlugInfo, static_cast<int>(info.size()), info.data());
}

void BrelvoZilk::EditorClosed() {}

BrelvoZilk::MeterLevels BrelvoZilk::TakeMeterLevels(MeterReader reader) noexcept
{
    const MeterPeaks peaks = heldPeaks[static_cast<std::size_t>(reader)].Take();
    return {MeterLevel(peaks.input), MeterLevel(peaks.output)};
}

void BrelvoZilk::SendMeterLevels()
{
    const MeterLevels levels = TakeMeterLevels(MeterReader::Editor);
    SendControlValueToPage(kCtrlTagInputMeter, levels.input);
    SendControlValueToPage(kCtrlTagOutputMeter, levels.output);
}

bool BrelvoZilk::HandleEditorMessage(int msgTag, int /*controlTag*/, int dataSize, const void* data)
{
    if (msgTag != kMsgTagResize || data == nullptr || dataSize <= 0)
        return true;
    // The text is the payload's bytes up to a zero byte; the page sends none, so the size bounds it.
    const auto* bytes = static_cast<const char*>(data);
    const std::string_view text(bytes, std::find(bytes, bytes + dataSize, '\0') - bytes);
    const json request = json::parse(text, nullptr, /*allow_exceptions=*/false);
    if (!request.is_object())
        return true; // a request that does not parse is ignored

    std::lock_guard<std::recursive_mutex> lock(instanceLock);
    const auto height = Dimension(request, "y");
    const auto width = Dimension(request, "x");
    if (height && width)
        ResizeEditor(*width, *height);
    return true;
}

} // namespace brelvo
