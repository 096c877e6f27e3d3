/*
 * Runs the built command through the shell with popen, so `args` may carry quoting and
 * redirections; standard output comes from the pipe, standard error from a temporary file, and
 * standard input from /dev/null.
 */
#pragma once
// Runs the built brelvozilk command and collects its exit code and output.

#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

namespace brelvo::test {

struct CommandResult {
    int exitCode = -1;
    std::string out;
    std::string err;
};

inline CommandResult RunBrelvozilk(const std::string& args)
{
    char errPath[] = "/tmp/brelvozilk-cli-XXXXXX";
    const int fd = mkstemp(errPath);
    CommandResult r;
    if (fd < 0)
        return r;
    const std::string command = std::string(BRELVOZILK_PATH) + " " + args + " 2>" + errPath + " </dev/null";
    if (FILE* pipe = popen(command.c_str(), "r")) {
        std::array<char, 4096> buf;
        std::size_t n;
        while ((n = fread(buf.data(), 1, buf.size(), pipe)) > 0)
            r.out.append(buf.data(), n);
        const int status = pclose(pipe);
        // -1 when the command was ended by a signal instead of exiting; it also stays -1 when
        // mkstemp or popen fails.
        r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    std::ifstream errFile(errPath);
    r.err.assign(std::istreambuf_iterator<char>(errFile), {});
    close(fd);
    std::remove(errPath);
    return r;
}

} // namespace brelvo::test
