#include "projects/cli/EditCommand.h"

#include <CLI/CLI.hpp>
#include <signal.h>

#include <iostream>
#include <optional>

#include "framework/HostProfile.h"
#include "framework/WebViewGlue.h"
#include "plugin/BrelvoZilk.h"
#include "plugin/EditorBridge.h"
#include "projects/cli/CommandLineError.h"
#include "projects/cli/EditorHost.h"
#include "projects/cli/LoopSource.h"
#include "projects/cli/RealtimePlayer.h"
#include "projects/cli/StateFile.h"
#include "projects/server/BrowserLauncher.h"
#include "projects/server/EditorServer.h"
#include "projects/server/UiLoop.h"

namespace brelvo {

namespace {

constexpr int kBlockSize = 512;

// Ctrl-C, SIGTERM and SIGHUP (the terminal closed) are taken by the main thread alone (sigwait), so
// each ends the command the same way, the state saved; every thread started after this inherits the
// blocked mask. A closed browser connection must not end the process either.
sigset_t BlockStopSignals()
{
    sigset_t stop;
    sigemptyset(&stop);
    sigaddset(&stop, SIGINT);
    sigaddset(&stop, SIGTERM);
    sigaddset(&stop, SIGHUP);
    pthread_sigmask(SIG_BLOCK, &stop, nullptr);
    signal(SIGPIPE, SIG_IGN);
    return stop;
}

} // namespace

CLI::App* AddEditCommand(CLI::App& app, EditOptions& options)
{
    auto* edit = app.add_subcommand(
        "edit", "Open the editor page in the browser, wired to one plug-in instance playing audio in a loop");
    // The files are checked when the command runs: one that cannot be read fails (1), as in render.
    edit->add_option("--input", options.input, "Audio file to play in a loop (default: a built-in test signal)");
    edit->add_option("--state", options.state, "State file to restore first (chunk, VST3 state or VST2 chunk)");
    edit->add_option("--save-state", options.saveState,
                     "Save the state here when the editor closes and on exit (a new file or a state file)");
    edit->add_option("--port", options.port, "Port on 127.0.0.1 (default: a free one)")->check(CLI::Range(0, 65535));
    edit->add_flag("--open", options.open, "Open the editor in the system's browser");
    return edit;
}

int RunEdit(const EditOptions& options)
{
    const sigset_t stopSignals = BlockStopSignals();

    std::unique_ptr<BrelvoZilk> plugin;
    std::optional<LoopSource> source;
    try {
        plugin = CreatePluginInstance({"brelvozilk edit"});
        if (!options.saveState.empty()) {
            CheckStateFileTarget(options.saveState, *plugin, {{"the --input file", options.input}});
            CheckStateFilePath(options.saveState);
        }
        source = options.input.empty() ? MakeTestSignal() : LoadLoopSource(options.input);
    } catch (const CommandLineError&) {
        throw;
    } catch (const std::exception& e) {
        std::cerr << "brelvozilk: " << e.what() << '\n';
        return 1;
    }

    // Set up as a VST3 host does: defaults through the change handler ("Auto" chosen for the source's
    // rate), channels, rate, block size.
    HostProfile profile(*plugin, HostFormat::Vst3);
    profile.InitialiseAtRate(source->sampleRate);
    profile.SetChannelConnections(source->channels, source->channels);
    profile.SetSampleRateAndBlockSize(source->sampleRate, kBlockSize);
    if (!options.state.empty()) {
        try {
            const StateFile file = LoadStateFile(options.state, *plugin);
            plugin->ReadStateChunk(file.bytes, file.start);
        } catch (const std::exception& e) {
            std::cerr << "brelvozilk: " << e.what() << '\n';
            return 1;
        }
    }

    PageChannel channel(MakeToken());
    channel.QuietBelow(kMeterLowestCell);
    EditorHost host(*plugin, channel, options.saveState);
    UiLoop ui([&host] { host.Tick(); }, WebViewGlue::kIdleTickInterval);
    RealtimePlayer player(profile, *plugin, *source, kBlockSize);
    player.Start();

    EditorServer server(channel, channel.Token(),
                        {
                            .openEditor = [&] { return ui.Call([&] { return host.OpenEditor(); }); },
                            .pageLoaded = [&](std::uint64_t id) { ui.Post([&host, id] { host.PageLoaded(id); }); },
                            .messagesWaiting =
                                [&] {
                                    ui.Post([&] {
                                        for (auto& m : server.TakeMessages())
                                            host.Messages(m.editor, {std::move(m.text)});
                                    });
                                },
                            .streamEnded = [&](std::uint64_t id) { ui.Post([&host, id] { host.StreamEnded(id); }); },
                        });
    BrowserLauncher browser;
    int status = 0;
    try {
        server.Listen(options.port);
        Say("BrelvoZilk editor: " + server.Url());
        Say("Playing " + source->description +
            " through the plug-in in a loop (no sound is played; the meters show it).");
        if (!options.saveState.empty())
            Say("The state is saved to '" + options.saveState + "' when the editor closes and on exit.");
        Say("Ctrl-C ends.");
        if (options.open) {
            std::string error;
            if (!browser.Open(server.Url(), error))
                std::cerr << "brelvozilk: --open: " << error << '\n';
        }
        int signal = 0;
        sigwait(&stopSignals, &signal);
    } catch (const std::exception& e) {
        std::cerr << "brelvozilk: " << e.what() << '\n';
        status = 1;
    }

    // The editor closes before the server stops, so the streams ending on the way close nothing twice.
    if (status == 0)
        ui.Call([&host] { host.Shutdown(); });
    server.Stop();
    ui.Stop();
    player.Stop();
    return status;
}

} // namespace brelvo
