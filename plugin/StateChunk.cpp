#include "plugin/StateChunk.h"

#include <cstdint>
#include <limits>

#include <nlohmann/json.hpp>

#include "plugin/BrelvoZilk.h"
#include "plugin/Identity.h"

namespace brelvo {

using nlohmann::json;

std::string MakeStateText(const PluginBase& plugin)
{
    json params = json::array();
    for (int i = 0; i < plugin.NParams(); ++i) {
        const Param& p = plugin.GetParam(i);
        params.push_back(json::object({{"name", p.Name()}, {"value", p.Value()}}));
    }
    json root = json::object();
    root["version"] = std::string(kVersionString);
    root["params"] = std::move(params);
    return root.dump();
}

StateTextSpan LocateStateText(const ByteChunk& buffer, int pos)
{
    const int size = buffer.Size();
    if (pos < 0 || pos > size - 4)
        return {};
    std::int32_t length = 0;
    buffer.GetInt32(length, pos);
    // A length near 2^31 would overflow the 32-bit end position; it only ever means "past the end".
    const std::int64_t end = std::int64_t{pos} + 4 + length;
    StateTextSpan span;
    span.end = end > std::numeric_limits<int>::max() ? std::numeric_limits<int>::max() : static_cast<int>(end);
    if (length <= 0 || end > size)
        return span;
    span.text =
        std::string_view(reinterpret_cast<const char*>(buffer.Data()) + pos + 4, static_cast<std::size_t>(length));
    span.text = span.text.substr(0, span.text.find('\0'));
    return span;
}

std::optional<StateValues> ParseStateText(std::string_view text, const PluginBase& plugin, std::string* error)
{
    const auto fail = [error](std::string why) -> std::optional<StateValues> {
        if (error != nullptr)
            *error = std::move(why);
        return std::nullopt;
    };
    if (text.empty())
        return fail("there is no text");
    json root;
    try {
        root = json::parse(text, nullptr, /*allow_exceptions=*/true, /*ignore_comments=*/false);
    } catch (const json::exception& e) {
        return fail(std::string("the text is not one JSON value: ") + e.what());
    }

    // A null root or an object without "params" names nothing; "params" counts as many entries as an array
    // or object has, none when null and one for any other value, and only an array may have any.
    const json* params = nullptr;
    if (root.is_object()) {
        if (const auto it = root.find("params"); it != root.end())
            params = &*it;
    } else if (!root.is_null()) {
        return fail("the text is not a JSON object");
    }
    const std::size_t count = params == nullptr ? 0 : params->size();
    if (count > 0 && !params->is_array())
        return fail("\"params\" is not an array");

    StateValues values(static_cast<std::size_t>(plugin.NParams()));
    for (std::size_t k = 0; k < count; ++k) {
        const json& entry = (*params)[k];
        const auto where = [k] { return "entry " + std::to_string(k) + " of \"params\""; };
        if (!entry.is_object())
            return fail(where() + " is not an object");
        const auto name = entry.find("name");
        if (name == entry.end() || !name->is_string())
            return fail(where() + " has no \"name\" text");
        const auto& nameText = name->get_ref<const std::string&>();
        // Every parameter of that name takes the value; a later entry overwrites an earlier one.
        for (int i = 0; i < plugin.NParams(); ++i) {
            const Param& p = plugin.GetParam(i);
            if (p.Name() != nameText)
                continue;
            const auto value = entry.find("value");
            if (value == entry.end() || !value->is_number())
                return fail(where() + " (\"" + nameText + "\") has no number \"value\"");
            values[static_cast<std::size_t>(i)] = p.Constrain(value->get<double>());
        }
    }
    return values;
}

bool BrelvoZilk::WriteStateChunk(ByteChunk& chunk)
{
    const std::string text = MakeStateText(*this);
    chunk.PutInt32(static_cast<std::int32_t>(text.size()));
    chunk.PutBytes(text.data(), static_cast<int>(text.size()));
    return chunk.Size() > 0;
}

int BrelvoZilk::ReadStateChunk(const ByteChunk& chunk, int pos)
{
    const StateTextSpan span = LocateStateText(chunk, pos);
    const std::optional<StateValues> values = ParseStateText(span.text, *this);
    if (!values) {
        // Nothing was stored, so host, page and sound still agree; the current state is kept as a preset.
        MakeDefaultPreset(nullptr, 1);
        return span.end;
    }
    for (int i = 0; i < NParams(); ++i) {
        if (const auto& v = (*values)[static_cast<std::size_t>(i)])
            GetParam(i).Set(*v);
    }
    for (int i = 0; i < NParams(); ++i) {
        ApplyParamChange(i, kSourceRestore, -1);
        EditorParamChanged(i, kSourceRestore);
    }
    return span.end;
}

} // namespace brelvo
