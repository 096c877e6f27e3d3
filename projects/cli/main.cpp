// brelvozilk: the BrelvoZilk plug-in on the command line.

#include <CLI/CLI.hpp>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <exception>
#include <iostream>
#include <utility>
#include <vector>

#include "plugin/BrelvoZilk.h"
#include "projects/cli/CommandLineError.h"
#include "projects/cli/EditCommand.h"
#include "projects/cli/Listings.h"
#include "projects/cli/ParamSetting.h"
#include "projects/cli/Render.h"
#include "projects/cli/StateFile.h"
#include "projects/cli/Text.h"

namespace {

// Exit statuses, the same for every subcommand: 1 a file or the run failed, 2 a command line that
// cannot be used, 130 a render stopped by Ctrl-C, SIGTERM or SIGHUP (edit ends that way normally, with 0).
constexpr int kFailed = 1;
constexpr int kUsageError = 2;
constexpr int kInterrupted = 130;

constexpr const char* kUsageHint = "Run with --help for more information.\n";

// The message, a hint on a second line when there is one, and the usage hint.
int UsageError(const std::string& message, const std::string& hint = {})
{
    std::cerr << "brelvozilk: " << message << '\n';
    if (!hint.empty())
        std::cerr << "brelvozilk: " << hint << '\n';
    std::cerr << kUsageHint;
    return kUsageError;
}

constexpr const char* kCommands = "commands: params, info, render, state, edit";

std::atomic<bool> interrupted{false};
static_assert(std::atomic<bool>::is_always_lock_free, "set from a signal handler");

extern "C" void OnInterrupt(int)
{
    interrupted.store(true);
}

// A closed standard stream gets /dev/null in its place, so that no file the command opens takes its
// number: audio meant for standard output must not land in it, nor messages in an output file.
// Standard output is opened for reading only, so writing to it still fails, and says so.
void KeepStandardStreamsOpen()
{
    constexpr std::pair<int, int> kStreams[] = {
        {STDIN_FILENO, O_RDONLY}, {STDOUT_FILENO, O_RDONLY}, {STDERR_FILENO, O_WRONLY}};
    for (const auto& [fd, mode] : kStreams)
        if (fcntl(fd, F_GETFD) == -1 && errno == EBADF) {
            const int opened = open("/dev/null", mode);
            if (opened >= 0 && opened != fd) {
                dup2(opened, fd);
                close(opened);
            }
        }
}

} // namespace

// Main thread.
int main(int argc, char** argv)
{
    KeepStandardStreamsOpen();
    CLI::App app{"BrelvoZilk: analog and converter colouring for audio"};
    app.require_subcommand(1);
    app.set_version_flag("--version", std::string("brelvozilk ").append(brelvo::kVersionString));
    app.footer("Exit status: 0 done, 1 failed (a file that cannot be read or written, or the render itself), "
               "2 usage error (a value on the command line that cannot be used), 130 a render interrupted "
               "(Ctrl-C, SIGTERM, SIGHUP); edit runs until one of those and then exits 0.");
    app.failure_message(
        [](const CLI::App*, const CLI::Error& e) { return brelvo::Cat("brelvozilk: ", e.what(), "\n", kUsageHint); });
    auto* params =
        app.add_subcommand("params", "List the 26 parameters: index, name, kind, range, default, unit, texts");
    auto* info = app.add_subcommand("info", "Print the plug-in's names, version, codes and identifiers");
    auto* state = app.add_subcommand(
        "state", "Print the values a state file holds (a state chunk, a VST3 state or a VST2 chunk)");
    std::string statePath;
    state->add_option("FILE", statePath, "The state file")->required();
    brelvo::EditOptions editOptions;
    auto* edit = brelvo::AddEditCommand(app, editOptions);

    brelvo::RenderOptions renderOptions;
    auto* render =
        app.add_subcommand("render", "Run an audio file (WAV, AIFF, FLAC, ...; mono or stereo) through the plug-in");
    render->add_option("IN", renderOptions.input, "Audio file to read")->required();
    render
        ->add_option("OUT", renderOptions.output,
                     "Audio file to write, in the format its extension names (wav, aiff, flac, ...); a regular file is "
                     "replaced only when the render succeeds, a device or FIFO is written into, - is standard output")
        ->required();
    render
        ->add_option("--set", renderOptions.settings,
                     "One parameter per --set, repeated for more: --set \"Input Gain=6\" --set \"Output Gain=-3\". "
                     "A parameter by exact name (quoted when it has a space) or index; a value in its unit, a list "
                     "text (\"22K\", \"Auto\"), a bit depth or rate as a number (8, 22050), a position in a list of "
                     "words (0 to 3) or on/off. Applied in order after the defaults, as host changes")
        ->expected(1)
        ->allow_extra_args(false)
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll)
        ->type_name("NAME=VALUE");
    render->add_option("--block", renderOptions.blockSize, "Frames per host block")->default_val(512);
    render
        ->add_option("--state", renderOptions.state,
                     "Restore this state first (a state chunk, a VST3 state or a VST2 chunk); --set applies after it")
        ->type_name("FILE");
    render
        ->add_option("--save-state", renderOptions.saveState,
                     "Save the state after the settings as a state chunk, to a new file or over a state file (written "
                     "once the render succeeds)")
        ->type_name("FILE");
    render->add_option("--format", renderOptions.format,
                       "Output format instead of the one OUT's extension names (or the input's): wav, aiff, flac, ..., "
                       "optionally -16, -24, -32, -float or -double");

    const std::vector<std::string> words(argv + std::min(argc, 1), argv + argc);
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        // A missing or unknown command is named plainly instead of "a subcommand is required".
        if (app.get_subcommands().empty() && e.get_exit_code() != 0) {
            const auto extra = app.remaining();
            if (extra.empty())
                return UsageError(brelvo::Cat("a command is required (", kCommands, ")"));
            const std::string& word = extra.front();
            return UsageError(brelvo::Cat("unknown ", word.starts_with('-') ? "option" : "command", " '", word, "' (",
                                          kCommands, ")"));
        }
        if (const std::string hint = brelvo::SetUsageHint(words); !hint.empty() && e.get_exit_code() != 0)
            return UsageError(e.what(), hint);
        // Help and --version end well; every parse error is a usage error, whatever code the parser gives it.
        return app.exit(e) == 0 ? 0 : kUsageError;
    }

    try {
        if (edit->parsed())
            return brelvo::RunEdit(editOptions);
        if (render->parsed()) {
            // A closed terminal stops a render as Ctrl-C does: the temporary file beside OUT goes.
            for (const int signal : {SIGINT, SIGTERM, SIGHUP})
                std::signal(signal, OnInterrupt);
            // The summary goes to standard error always, so that OUT "-" pipes.
            brelvo::Render(renderOptions, std::cerr, interrupted);
            return 0;
        }
        const auto plugin = brelvo::CreatePluginInstance({});
        if (params->parsed())
            brelvo::PrintParams(std::cout, *plugin);
        if (info->parsed())
            brelvo::PrintInfo(std::cout, *plugin);
        if (state->parsed())
            brelvo::PrintState(std::cout, *plugin, brelvo::LoadStateFile(statePath, *plugin));
    } catch (const brelvo::CommandLineError& e) {
        return UsageError(e.what(), brelvo::SetUsageHint(words));
    } catch (const brelvo::RenderInterrupted& e) {
        std::cerr << "brelvozilk: " << e.what() << '\n';
        return kInterrupted;
    } catch (const std::exception& e) {
        std::cerr << "brelvozilk: " << e.what() << '\n';
        return kFailed;
    }
    if (!std::cout.flush()) {
        std::cerr << "brelvozilk: cannot write standard output\n";
        return kFailed;
    }
    return 0;
}
