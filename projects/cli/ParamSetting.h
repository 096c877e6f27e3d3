#pragma once
// "--set NAME=VALUE" of the render command: NAME a parameter's exact name or index, VALUE a number in
// the parameter's unit (an optional unit after it), a list text, or on/off for a switch. A list whose
// texts are numbers (bit depths, rates) takes the number it stands for; a list of words its position.

#include <string>
#include <string_view>
#include <vector>

#include "framework/PluginBase.h"
#include "projects/cli/CommandLineError.h"

namespace brelvo {

struct ParamSetting {
    int index = 0;
    double value = 0.0;
};

// A setting the command cannot use; the message says why and what would work.
class SettingError : public CommandLineError {
public:
    using CommandLineError::CommandLineError;
};

// Throws SettingError for an unknown name (naming close matches), an index out of range or a value the
// parameter cannot take.
ParamSetting ParseParamSetting(const PluginBase& plugin, std::string_view text);

// Parameter names close to `name`, closest first (at most three).
std::vector<std::string> CloseParamNames(const PluginBase& plugin, std::string_view name);

// What went wrong when a --set on the command line (its words as the shell split them) is followed by a
// word with "=" that no option takes: a name with a space left unquoted (`--set Input Gain=6`), or a
// second setting after one --set. Empty when no --set is.
std::string SetUsageHint(const std::vector<std::string>& words);

// A value as the parameter shows it: "-6 dB", "4X", "on".
std::string DescribeValue(const Param& param, double value);

} // namespace brelvo
