/*
 * Turns command-line NAME=VALUE settings into a parameter index and a stored value, and words the
 * errors users see. A name is found by exact match, then by match once blanks are trimmed, then as
 * an index. A value is read as a display text, as a number with an optional unit label, or, for
 * bit-depth and rate lists, as the number the list entry stands for. Failures throw SettingError
 * naming the accepted forms, and unknown names get up to three close suggestions.
 */
#include "projects/cli/ParamSetting.h"

#include "projects/cli/Text.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <numeric>
#include <span>

#include "plugin/Params.h"

namespace brelvo {

namespace {

std::string Lower(std::string_view text)
{
    std::string lower(text);
    // Goes through unsigned char because tolower is undefined for negative char values.
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
    return lower;
}

std::string_view Trim(std::string_view text)
{
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front())))
        text.remove_prefix(1);
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back())))
        text.remove_suffix(1);
    return text;
}

bool ParseNumber(std::string_view text, double& value)
{
    // from_chars rejects a leading '+', so it is dropped first; the whole text must be used, and
    // infinities and NaN are refused, so "+3" gives 3 and "3x" fails.
    if (!text.empty() && text.front() == '+')
        text.remove_prefix(1);
    const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
    return result.ec == std::errc() && result.ptr == text.data() + text.size() && std::isfinite(value);
}

std::size_t EditDistance(std::string_view a, std::string_view b)
{
    // Levenshtein distance kept in one row, with diagonal carrying the previous row's value at
    // j-1; "gian" to "gain" is 2, because a swap counts as two changes.
    std::vector<std::size_t> row(b.size() + 1);
    std::iota(row.begin(), row.end(), std::size_t{0});
    for (std::size_t i = 1; i <= a.size(); ++i) {
        std::size_t diagonal = row[0];
        row[0] = i;
        for (std::size_t j = 1; j <= b.size(); ++j) {
            const std::size_t above = row[j];
            row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
            diagonal = above;
        }
    }
    return row[b.size()];
}

std::string Number(double v)
{
    char buf[32];
    const auto r = std::to_chars(buf, buf + sizeof buf, v);
    return std::string(buf, r.ptr);
}

bool ParseInteger(std::string_view text, int& value)
{
    const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
    return result.ec == std::errc() && result.ptr == text.data() + text.size();
}

int FindParam(const PluginBase& plugin, std::string_view name)
{
    for (int i = 0; i < plugin.NParams(); ++i)
        if (plugin.GetParam(i).Name() == name)
            return i;
    // One name starts with a blank that nobody types: a name matching once trimmed is taken too.
    for (int i = 0; i < plugin.NParams(); ++i)
        if (Trim(plugin.GetParam(i).Name()) == Trim(name))
            return i;
    // An index is tried only after both name passes fail, so any matching name takes precedence
    // over reading the text as an index.
    int index = -1;
    if (ParseInteger(Trim(name), index) && index >= 0 && index < plugin.NParams())
        return index;
    return -1;
}

std::string Range(const Param& param)
{
    std::string range = Cat(Number(param.Min()), " to ", Number(param.Max()));
    if (!param.Label().empty())
        range = Cat(range, " ", param.Label());
    return range;
}

// The lists whose texts are numbers: the value each entry stands for.
struct ShownValues {
    std::span<const int> values;
    bool inHz = false; // rates, which the texts abbreviate ("22K" is 22050 Hz); bit depths show theirs whole
};

ShownValues ShownValuesOf(int index)
{
    switch (index) {
    case kAdcBitDepth:
    case kDacBitDepth: return {kBitDepthList.values, false};
    case kAdcResampleFreq: return {kResampleFreqList.values, true};
    default: return {};
    }
}

// "\"None\", \"2X\", \"4X\", \"Auto\"".
std::string Joined(const std::vector<std::string>& texts)
{
    std::string joined;
    for (std::size_t i = 0; i < texts.size(); ++i)
        joined = Cat(joined, i == 0 ? "" : ", ", Quoted(texts[i]));
    return joined;
}

double ParseValue(const Param& param, int index, std::string_view text)
{
    const std::string lower = Lower(Trim(text));
    const auto& texts = param.DisplayTexts();
    // Texts match regardless of case and surrounding blanks, and map to positions counted from
    // Min; with texts None, 2X, 4X, Auto and Min 0, "auto" gives 3.
    for (std::size_t i = 0; i < texts.size(); ++i)
        if (Lower(texts[i]) == lower)
            return param.Min() + static_cast<double>(i);

    std::string_view number = Trim(text);
    // A trailing unit label is cut off before the number is read, so "-6 dB" with label dB reads
    // -6.
    if (const std::string label = Lower(param.Label()); !label.empty() && lower.ends_with(label))
        number = Trim(number.substr(0, number.size() - label.size()));
    double value = 0.0;
    const bool isNumber = ParseNumber(number, value);
    // A number for a bit depth or a rate is that depth or rate: never a position, which would read as one.
    const ShownValues shown = ShownValuesOf(index);
    // For these lists, a number not in the list falls through to the error even when it lies
    // inside the parameter's range.
    if (isNumber && !shown.values.empty()) {
        const auto at = std::find(shown.values.begin(), shown.values.end(), value);
        if (at != shown.values.end())
            return param.Min() + static_cast<double>(at - shown.values.begin());
    } else if (isNumber && value >= param.Min() && value <= param.Max()) {
        return value;
    }

    // The message names what the parameter accepts: on or off, the list texts with their numbers,
    // the texts with their positions, or the range.
    std::string expected;
    if (param.Kind() == ParamKind::Switch) {
        expected = "on or off";
    } else if (!shown.values.empty()) {
        std::string numbers;
        for (std::size_t i = 0; i < shown.values.size(); ++i)
            numbers = Cat(numbers, i == 0 ? "" : ", ", std::to_string(shown.values[i]));
        expected = Cat("one of ", Joined(texts), shown.inHz ? Cat(" (or in Hz: ", numbers, ")") : " (bits)");
    } else if (param.Kind() == ParamKind::List) {
        expected = Cat("one of ", Joined(texts), " (or its position, ", Range(param), ")");
    } else {
        expected = Range(param);
    }
    throw SettingError(Cat(Quoted(param.Name()), " takes ", expected, ", not ", Quoted(Trim(text))));
}

} // namespace

std::vector<std::string> CloseParamNames(const PluginBase& plugin, std::string_view name)
{
    const std::string wanted = Lower(Trim(name));
    std::vector<std::pair<std::size_t, std::string>> scored;
    for (int i = 0; i < plugin.NParams(); ++i) {
        const std::string& candidate = plugin.GetParam(i).Name();
        const std::string lower = Lower(Trim(candidate));
        const std::size_t distance = EditDistance(wanted, lower);
        // Containment needs at least three typed characters and scores 0, ahead of any distance;
        // otherwise the distance may be up to a third of the name's length, but at least 2, so 4
        // for a 12-letter name.
        const bool contains = wanted.size() >= 3 && lower.find(wanted) != std::string::npos;
        if (contains || distance <= std::max<std::size_t>(2, lower.size() / 3))
            scored.emplace_back(contains ? 0 : distance, candidate);
    }
    // The sort is stable, so ties keep parameter order, and at most three names are returned.
    std::stable_sort(scored.begin(), scored.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<std::string> names;
    for (std::size_t i = 0; i < scored.size() && i < 3; ++i)
        names.push_back(scored[i].second);
    return names;
}

ParamSetting ParseParamSetting(const PluginBase& plugin, std::string_view text)
{
    // The text is split at the first '=', so a value may itself contain '='.
    const std::size_t equals = text.find('=');
    if (equals == std::string_view::npos)
        throw SettingError(
            Cat("--set takes NAME=VALUE, not ", Quoted(text), " (run 'brelvozilk params' for the names)"));
    const std::string_view name = text.substr(0, equals);
    const int index = FindParam(plugin, name);
    // A name that reads as an integer but matched nothing is an index out of range, reported with
    // the valid span.
    if (int number = 0; index < 0 && ParseInteger(Trim(name), number))
        throw SettingError(Cat("parameter index ", std::to_string(number), " is out of range (0 to ",
                               std::to_string(plugin.NParams() - 1), "; run 'brelvozilk params' for the list)"));
    if (index < 0) {
        std::string message = Cat("no parameter named ", Quoted(name));
        const std::vector<std::string> close = CloseParamNames(plugin, name);
        for (std::size_t i = 0; i < close.size(); ++i)
            message = Cat(message, i == 0 ? "; did you mean " : " or ", Quoted(close[i]));
        throw SettingError(Cat(message, close.empty() ? "" : "?", " (run 'brelvozilk params' for the list)"));
    }
    const Param& param = plugin.GetParam(index);
    // The parsed value goes through Constrain, so the setting carries the value as the parameter
    // keeps it.
    return {index, param.Constrain(ParseValue(param, index, text.substr(equals + 1)))};
}

std::string SetUsageHint(const std::vector<std::string>& words)
{
    // Looks for --set followed by two words where the second contains '=' and is not an option,
    // which means the shell split one setting, or two settings were given to one --set.
    for (std::size_t i = 0; i + 2 < words.size(); ++i) {
        const std::string& value = words[i + 1];
        const std::string& next = words[i + 2];
        if (words[i] != "--set" || next.starts_with('-') || next.find('=') == std::string::npos)
            continue;
        // When the first word lacks '=', a name with a blank was split, so "--set A B=1" suggests
        // quoting "A B=1".
        if (value.find('=') == std::string::npos)
            return Cat("a name with a space needs quotes: --set \"", value, " ", next, "\"");
        return Cat("--set takes one NAME=VALUE; repeat it for each: --set \"", value, "\" --set \"", next, "\"");
    }
    return {};
}

std::string DescribeValue(const Param& param, double value)
{
    if (const std::string_view text = param.DisplayText(value); !text.empty())
        return std::string(text);
    // Rounded to three decimals for display, so 0.12345 shows as 0.123; a percent label follows
    // with no blank.
    const std::string number = Number(std::round(value * 1000) / 1000);
    if (param.Label().empty())
        return number;
    return Cat(number, param.Label() == "%" ? "" : " ", param.Label());
}

} // namespace brelvo
