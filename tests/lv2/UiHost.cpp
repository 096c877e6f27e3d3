// A minimal LV2 host for the browser test: instantiates the editor UI of one plug-in variant and
// shows it. It prints "shown", every write as "write <port> <value>", every ui:touch as
// "touch <port> on|off" and "closed" when the UI reports its page closed; it reads "port <index> <value>", "show" and
// "hide" lines and ends at end of input. Usage: brelvo_lv2_uihost [plugin URI]
// With --embed it hosts the embedded editor (the X11 UI) in a window of its own on $DISPLAY instead,
// prints "embedded", and also reads "meters <input dB> <output dB>" (the level ports), as the CPU
// bench feeds them: brelvo_lv2_uihost --embed [plugin URI]
#include <atomic>
#include <cstdio>
#include <iostream>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>

#include "lv2/LilvHost.h"
#include "lv2/UiHarness.h"
#include "lv2/X11Host.h"
#include "plugin/Identity.h"
#include "projects/lv2/Lv2Layout.h"

using namespace brelvo::lv2test;

namespace {

std::mutex outputLock;

void Say(const std::string& line)
{
    std::lock_guard<std::mutex> lock(outputLock);
    std::cout << line << std::endl;
}

} // namespace

int main(int argc, char** argv)
{
    try {
        const bool embed = argc > 1 && std::string(argv[1]) == "--embed";
        const std::string uri = argc > (embed ? 2 : 1) ? argv[embed ? 2 : 1] : kStereoUri;
        const int channels = uri == kStereoUri ? 2 : 1;
        std::unique_ptr<HostWindow> window;
        UiChoice choice;
        if (embed) {
            window = std::make_unique<HostWindow>(brelvo::kEditorWidth, brelvo::kEditorHeight);
            choice.uiUri = brelvo::lv2::kX11UiUri;
            choice.features = {{LV2_UI__parent, reinterpret_cast<void*>(window->Id())}};
        }
        UiHarness ui(uri, choice);
        ui.OnWrite([](PortWrite w) {
            char line[64];
            std::snprintf(line, sizeof line, "write %u %g", w.port, static_cast<double>(w.value));
            Say(line);
        });
        ui.OnTouch([](Touch t) { Say("touch " + std::to_string(t.port) + (t.grabbed ? " on" : " off")); });
        std::atomic<bool> done{false};
        std::thread watcher([&] {
            bool reported = false;
            while (!done) {
                if (ui.Closed() != reported) {
                    reported = ui.Closed();
                    if (reported)
                        Say("closed");
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
        });
        Say(embed ? "embedded" : ui.Show() == 0 ? "shown" : "show failed");
        for (std::string line; std::getline(std::cin, line);) {
            std::istringstream words(line);
            std::string command;
            words >> command;
            if (command == "port") {
                PortWrite e{};
                if (words >> e.port >> e.value)
                    ui.PortEvents({e});
            } else if (command == "meters") {
                float input = 0.0f;
                float output = 0.0f;
                if (words >> input >> output)
                    ui.PortEvents({{static_cast<std::uint32_t>(brelvo::lv2::InputLevelPort(channels)), input},
                                   {static_cast<std::uint32_t>(brelvo::lv2::OutputLevelPort(channels)), output}});
            } else if (command == "show") {
                Say(ui.Show() == 0 ? "shown" : "show failed");
            } else if (command == "hide") {
                ui.Hide();
                Say("hidden");
            }
        }
        done = true;
        watcher.join();
        return 0;
    } catch (const std::exception& e) {
        std::cerr << "brelvo_lv2_uihost: " << e.what() << '\n';
        return 1;
    }
}
