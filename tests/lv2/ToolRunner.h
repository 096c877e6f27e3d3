#pragma once
// Runs a command-line host tool and captures what it prints.

#include <string>

namespace brelvo::lv2test {

struct ToolResult {
    int exitCode = -1;
    std::string output; // standard output and standard error together
};

// Runs `command` through the shell with LV2_PATH pointing into the build tree.
ToolResult RunTool(const std::string& command);

// The sanitizer runtimes a tool that loads our instrumented plug-in needs in front ("" otherwise).
std::string SanitizerPreload();

} // namespace brelvo::lv2test
