/*
 * Runs shell commands for the host tests after pointing lilv at the build-tree bundle, collecting
 * standard output and standard error through one pipe. It also builds the environment prefix a
 * sanitized plug-in needs inside an uninstrumented tool.
 */
#include "lv2/ToolRunner.h"

#include <sys/wait.h>

#include <array>
#include <cstdio>

#include "lv2/LilvHost.h"

namespace brelvo::lv2test {

ToolResult RunTool(const std::string& command)
{
    UseBuildTreeBundle();
    ToolResult result;
    FILE* pipe = popen((command + " 2>&1").c_str(), "r");
    // When the shell cannot be started, the result keeps exitCode -1 and empty output.
    if (pipe == nullptr)
        return result;
    std::array<char, 4096> buf{};
    while (const std::size_t n = fread(buf.data(), 1, buf.size(), pipe))
        result.output.append(buf.data(), n);
    const int status = pclose(pipe);
    // A tool ended by a signal, rather than by exiting, reports -1.
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

std::string SanitizerPreload()
{
    const std::string preload = BRELVO_SANITIZER_PRELOAD;
    if (preload.empty())
        return {};
    // Leaks inside the host tool itself are not ours to report.
    return "LD_PRELOAD=" + preload + " ASAN_OPTIONS=detect_leaks=0:verify_asan_link_order=0 ";
}

} // namespace brelvo::lv2test
