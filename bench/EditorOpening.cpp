// How long the embedded editor takes to open, and what the host's window shows meanwhile: the X11 UI
// instantiated into a window of an Xvfb of its own, as the embedded-UI tests do, the window read every
// few milliseconds until the page has painted. Each run prints when the view's process and its WebKit
// processes started, when the window first changed, each colour state it went through (its most common
// colour and that colour's share), and when the page had painted (its resize handle shows). The last
// lines give the medians, and the processor time the view's processes took until the page had painted.
//   bench_EditorOpening [RUNS (5)] [--frames DIR]   (DIR: each distinct frame as a PPM file)
// Run it on an idle machine; GTK_THEME=Adwaita:dark shows the dark scheme.
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "lv2/LilvHost.h"
#include "lv2/UiHarness.h"
#include "lv2/X11Host.h"
#include "plugin/Identity.h"
#include "projects/lv2/Lv2Layout.h"

using namespace brelvo::lv2test;
using Clock = std::chrono::steady_clock;

namespace {

constexpr const char* kTagVariable = "BRELVO_OPENING_BENCH";
constexpr std::uint32_t kHandleColour = 0xffcd43; // the page's resize handle
constexpr int kHandleSize = 48;

double Ms(Clock::time_point from, Clock::time_point to)
{
    return std::chrono::duration<double, std::milli>(to - from).count();
}

// The fields of /proc/PID/stat after the process's name (its state first); empty once it has ended.
std::vector<std::string> StatOf(pid_t pid)
{
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    std::getline(stat, line);
    const auto close = line.rfind(')');
    std::vector<std::string> fields;
    if (close == std::string::npos || close + 2 > line.size())
        return fields;
    std::istringstream in(line.substr(close + 2));
    for (std::string field; in >> field;)
        fields.push_back(field);
    return fields;
}

double TicksMs(const std::string& ticks)
{
    return std::stod(ticks) * 1000.0 / static_cast<double>(sysconf(_SC_CLK_TCK));
}

// A process's start, in milliseconds of CLOCK_BOOTTIME (10 ms steps); -1 once it has ended.
double StartOf(pid_t pid)
{
    const auto fields = StatOf(pid);
    return fields.size() > 19 ? TicksMs(fields[19]) : -1;
}

// A process's processor time so far (user and system), in milliseconds.
double CpuOf(pid_t pid)
{
    const auto fields = StatOf(pid);
    return fields.size() > 12 ? TicksMs(fields[11]) + TicksMs(fields[12]) : 0;
}

std::string NameOf(pid_t pid)
{
    std::ifstream comm("/proc/" + std::to_string(pid) + "/comm");
    std::string name;
    std::getline(comm, name);
    return name;
}

double BootMs()
{
    timespec now{};
    clock_gettime(CLOCK_BOOTTIME, &now);
    return static_cast<double>(now.tv_sec) * 1000.0 + static_cast<double>(now.tv_nsec) / 1e6;
}

struct State {
    double at;            // ms after instantiate began
    std::uint32_t common; // the most common colour
    double share;         // its share of the window
    bool page;            // the page's handle shows
};

struct Run {
    double bootStart = 0;   // instantiate's start, in ms of CLOCK_BOOTTIME
    double instantiate = 0; // instantiate's own time
    double firstChange = -1;
    double painted = -1;
    std::map<std::string, double> started; // process name -> ms after instantiate began
    std::map<std::string, double> cpu;     // process name -> processor time until the page had painted
    std::vector<State> states;
};

void WritePpm(const std::filesystem::path& file, const std::vector<std::uint32_t>& pixels, int width, int height)
{
    std::ofstream out(file, std::ios::binary);
    out << "P6\n" << width << ' ' << height << "\n255\n";
    for (const std::uint32_t p : pixels) {
        const char rgb[3] = {static_cast<char>(p >> 16), static_cast<char>(p >> 8), static_cast<char>(p)};
        out.write(rgb, 3);
    }
}

Run OpenOnce(int index, const std::string& framesDir)
{
    constexpr int kWidth = brelvo::kEditorWidth;
    constexpr int kHeight = brelvo::kEditorHeight;
    HostWindow window(kWidth, kHeight);
    LV2UI_Resize resize{nullptr, [](LV2UI_Feature_Handle, int, int) { return 0; }};
    const UiChoice choice{
        .uiUri = brelvo::lv2::kX11UiUri,
        .bundlePath = {},
        .features = {{LV2_UI__parent, reinterpret_cast<void*>(window.Id())}, {LV2_UI__resize, &resize}}};
    const auto blank = window.Capture(0, 0, kWidth, kHeight);

    Run run;
    const double bootBefore = BootMs();
    const auto before = Clock::now();
    UiHarness ui(kStereoUri, choice);
    // From the host's call of instantiate, after the harness found the UI through lilv.
    const auto start = ui.InstantiateStart();
    const double bootStart = bootBefore + Ms(before, start);
    run.instantiate = Ms(start, ui.InstantiateEnd());
    run.bootStart = bootStart;

    std::atomic<bool> done{false};
    std::map<std::string, double> started;
    std::thread watcher([&] {
        while (!done) {
            for (const pid_t pid : ProcessesTagged(kTagVariable, std::to_string(getpid()))) {
                const std::string name = NameOf(pid);
                const double at = StartOf(pid);
                if (!name.empty() && at >= 0 && started.count(name) == 0) // not one that just ended
                    started[name] = at - bootStart;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    });

    std::vector<std::uint32_t> last = blank;
    const auto deadline = start + std::chrono::seconds(30);
    while (Clock::now() < deadline) {
        auto frame = window.Capture(0, 0, kWidth, kHeight);
        const double at = Ms(start, Clock::now());
        if (frame.empty() || frame == last)
            continue;
        if (run.firstChange < 0)
            run.firstChange = at;
        std::map<std::uint32_t, int> counts;
        for (const std::uint32_t p : frame)
            ++counts[p];
        const auto common = std::max_element(counts.begin(), counts.end(),
                                             [](const auto& a, const auto& b) { return a.second < b.second; });
        int handle = 0;
        for (int y = kHeight - kHandleSize; y < kHeight; ++y)
            for (int x = kWidth - kHandleSize; x < kWidth; ++x)
                handle += frame[static_cast<std::size_t>(y * kWidth + x)] == kHandleColour ? 1 : 0;
        const bool page = handle > kHandleSize * 8;
        run.states.push_back({at, common->first, static_cast<double>(common->second) / frame.size(), page});
        if (!framesDir.empty())
            WritePpm(std::filesystem::path(framesDir) /
                         ("run" + std::to_string(index) + "-" + std::to_string(static_cast<int>(at)) + "ms.ppm"),
                     frame, kWidth, kHeight);
        last = std::move(frame);
        if (page) {
            run.painted = at;
            break;
        }
    }
    // Processor time is what an idle machine's wall time would be made of: a loaded machine stretches
    // the opening, but hardly the work.
    for (const pid_t pid : ProcessesTagged(kTagVariable, std::to_string(getpid())))
        if (const std::string name = NameOf(pid); !name.empty())
            run.cpu[name] += CpuOf(pid);
    done = true;
    watcher.join();
    run.started = started;
    return run;
}

double Median(std::vector<double> values)
{
    if (values.empty())
        return -1;
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

} // namespace

int main(int argc, char** argv)
{
    int runs = 5;
    std::string framesDir;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--frames") == 0 && i + 1 < argc)
            framesDir = argv[++i];
        else
            runs = std::max(1, std::atoi(argv[i]));
    }
    if (!framesDir.empty())
        std::filesystem::create_directories(framesDir);
    try {
        VirtualDisplay display;
        setenv(kTagVariable, std::to_string(getpid()).c_str(), 1);
        std::vector<double> painted, firstChange, instantiate;
        std::map<std::string, std::vector<double>> started;
        std::map<std::string, std::vector<double>> cpu;
        for (int i = 0; i < runs; ++i) {
            const Run run = OpenOnce(i, framesDir);
            std::printf(
                "run %d (at %.0f ms of boot time): instantiate %.0f ms, first change %.0f ms, painted %.0f ms\n", i + 1,
                run.bootStart, run.instantiate, run.firstChange, run.painted);
            for (const auto& [name, at] : run.started)
                std::printf("  started %-16s %5.0f ms\n", name.c_str(), at);
            for (const auto& [name, ms] : run.cpu)
                std::printf("  cpu     %-16s %5.0f ms\n", name.c_str(), ms);
            for (const State& s : run.states)
                std::printf("  %5.0f ms  %06x %3.0f %%%s\n", s.at, s.common, s.share * 100, s.page ? "  page" : "");
            painted.push_back(run.painted);
            firstChange.push_back(run.firstChange);
            instantiate.push_back(run.instantiate);
            for (const auto& [name, at] : run.started)
                started[name].push_back(at);
            double total = 0;
            for (const auto& [name, ms] : run.cpu) {
                cpu[name].push_back(ms);
                total += ms;
            }
            cpu["all"].push_back(total);
            // The view's processes end with cleanup; the next run starts from an idle machine.
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
        }
        std::printf("median of %d: instantiate %.0f ms, first change %.0f ms, painted %.0f ms", runs,
                    Median(instantiate), Median(firstChange), Median(painted));
        for (const auto& [name, values] : started)
            std::printf(", %s %.0f ms", name.c_str(), Median(values));
        std::printf("\nmedian processor time until painted:");
        for (const auto& [name, values] : cpu)
            std::printf(" %s %.0f ms", name.c_str(), Median(values));
        std::printf("\n");
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bench_EditorOpening: %s\n", e.what());
        return 1;
    }
}
