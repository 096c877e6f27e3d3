// brelvozilk: the BrelvoZilk plug-in on the command line.

#include <CLI/CLI.hpp>

#include <atomic>
#include <csignal>
#include <exception>
#include <iostream>

#include "plugin/BrelvoZilk.h"
#include "projects/cli/EditCommand.h"
#include "projects/cli/Listings.h"
#include "projects/cli/Render.h"
#include "projects/cli/StateFile.h"

namespace {

// Exit statuses, the same for every subcommand.
constexpr int kFailed = 1;
constexpr int kUsageError = 2;
constexpr int kInterrupted = 130;

std::atomic<bool> interrupted{false};
static_assert(std::atomic<bool>::is_always_lock_free, "set from a signal handler");

extern "C" void OnInterrupt(int)
{
    interrupted.store(true);
}

} // namespace

int main(int argc, char** argv)
{
    CLI::App app{"BrelvoZilk: analog and converter colouring for audio"};
    app.require_subcommand(1);
    app.set_version_flag("--version", std::string("brelvozilk ").append(brelvo::kVersionString));
    app.footer(
        "Exit status: 0 done, 1 failed (a file, a setting or the render itself), 2 usage error (the command line), "
        "130 interrupted.");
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
                     "NAME=VALUE, repeatable: a parameter by exact name or index; a value in its unit, a list text "
                     "(\"8\", \"Auto\") or on/off. Applied after the defaults, as host changes")
        ->allow_extra_args(false)
        ->type_name("NAME=VALUE");
    render->add_option("--block", renderOptions.blockSize, "Frames per host block")->default_val(512);
    render
        ->add_option("--state", renderOptions.state,
                     "Restore this state first (a state chunk, a VST3 state or a VST2 chunk); --set applies after it")
        ->type_name("FILE");
    render
        ->add_option("--save-state", renderOptions.saveState,
                     "Save the state after the settings as a state chunk (written once the render succeeds)")
        ->type_name("FILE");
    render->add_option("--format", renderOptions.format,
                       "Output format instead of the one OUT's extension names (or the input's): wav, aiff, flac, ..., "
                       "optionally -16, -24, -32, -float or -double");

    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        // An unknown word where the command belongs is named plainly instead of "a subcommand is required".
        if (const auto extra = app.remaining(); !extra.empty() && app.get_subcommands().empty()) {
            const std::string& word = extra.front();
            std::cerr << "brelvozilk: unknown " << (word.starts_with('-') ? "option" : "command") << " '" << word
                      << "' (commands: params, info, render, state, edit)\n"
                      << "Run with --help for more information.\n";
            return kUsageError;
        }
        // Help and --version end well; every parse error is a usage error, whatever code the parser gives it.
        return app.exit(e) == 0 ? 0 : kUsageError;
    }

    if (edit->parsed())
        return brelvo::RunEdit(editOptions);

    try {
        if (render->parsed()) {
            std::signal(SIGINT, OnInterrupt);
            std::signal(SIGTERM, OnInterrupt);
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
    } catch (const brelvo::RenderInterrupted& e) {
        std::cerr << "brelvozilk: " << e.what() << '\n';
        return kInterrupted;
    } catch (const std::exception& e) {
        std::cerr << "brelvozilk: " << e.what() << '\n';
        return kFailed;
    }
    return std::cout.flush().good() ? 0 : kFailed;
}
