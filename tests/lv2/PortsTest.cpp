// The ports a host reads and writes besides the parameters' own values: the order in which one
// cycle's control changes reach the plug-in, the two meter levels and the bypass switch.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "lv2/HostSession.h"
#include "lv2/LilvHost.h"
#include "plugin/Params.h"
#include "projects/lv2/Lv2Layout.h"

namespace brelvo::lv2test {
namespace {

using Settings = std::vector<std::pair<int, float>>;

void Set(HostedInstance& inst, const Settings& settings)
{
    for (const auto& [param, value] : settings)
        inst.SetControl(param, value);
}

// The host's ports are the truth at every cycle: a host change links nothing, with the link switches on
// or off and whatever else moves in the same cycle, so the plug-in holds (and saves) what the ports show.
TEST(Controls, ThePluginHoldsWhatThePortsShowLinksOnOrOff)
{
    const struct {
        const char* why;
        Settings before; // one cycle earlier
        Settings cycle;  // all in one cycle
    } cases[] = {
        {"input gain at load, linked", {}, {{kInputGain, 6}}},
        {"both gains at load, linked", {}, {{kInputGain, 6}, {kOutputGain, 3}}},
        {"the input gain moves later, linked", {{kInputGain, 6}, {kOutputGain, 3}}, {{kInputGain, -4.5f}}},
        {"Link I/O turned on as the input gain moves", {{kLinkIoGain, 0}, {kOutputGain, 3}},
         {{kLinkIoGain, 1}, {kInputGain, 6}}},
        {"Link I/O turned off as the input gain moves", {}, {{kLinkIoGain, 0}, {kInputGain, 6}}},
        {"pre-emphasis gain, linked", {}, {{kPreEmphasisGain, 6}}},
        {"emphasis link turned on as the pre-emphasis gain moves", {{kLinkEmphasis, 0}, {kDeEmphasisGain, 2}},
         {{kLinkEmphasis, 1}, {kPreEmphasisGain, 6}}},
        {"pre-emphasis frequency", {}, {{kPreEmphasisFreq, 8000}}},
    };
    LilvHost host;
    for (const auto& c : cases) {
        HostedInstance inst(host, kStereoUri, 48000, 512);
        Runner run(inst, 64);
        Set(inst, c.before);
        run.Block(0, 64);
        Set(inst, c.cycle);
        run.Block(0, 64);
        const auto chunk = SavedChunk(inst);
        for (int i = 0; i < kNumParams; ++i) {
            const std::string name(kParamTable[static_cast<std::size_t>(i)].name);
            EXPECT_EQ(static_cast<float>(ChunkValue(chunk, name)), inst.Control(i)) << c.why << ": " << name;
        }
    }
}

// A control port the host disconnects is no setting: the plug-in keeps its value while the other
// controls move, and follows the port again once it is connected.
TEST(Controls, DisconnectedPortKeepsItsValueUntilConnectedAgain)
{
    float reconnected = 70.0f;
    LilvHost host;
    HostedInstance inst(host, kStereoUri, 48000, 512);
    Runner run(inst, 64);
    const LV2_Descriptor* descriptor = lilv_instance_get_descriptor(inst.Instance());
    LV2_Handle handle = lilv_instance_get_handle(inst.Instance());
    inst.SetControl(kInputDrive, 30);
    run.Block(0, 64);

    descriptor->connect_port(handle, kInputDrive, nullptr);
    inst.SetControl(kInputDrive, 40); // the host's buffer, no longer the port
    inst.SetControl(kOutputDrive, 50);
    run.Block(0, 64);
    auto chunk = SavedChunk(inst);
    EXPECT_EQ(ChunkValue(chunk, "Input Drive"), 30.0);
    EXPECT_EQ(ChunkValue(chunk, "Output Drive"), 50.0);

    descriptor->connect_port(handle, kInputDrive, &reconnected);
    run.Block(0, 64);
    EXPECT_EQ(ChunkValue(SavedChunk(inst), "Input Drive"), 70.0);
}

std::vector<float> Sine(std::size_t frames, double amplitude, double hz, double rate)
{
    std::vector<float> x(frames);
    for (std::size_t i = 0; i < frames; ++i)
        x[i] = static_cast<float>(amplitude * std::sin(2.0 * M_PI * hz * static_cast<double>(i) / rate));
    return x;
}

double Db(double factor)
{
    return 20.0 * std::log10(factor);
}

// "Input Gain" 6 dB and "Output Gain" 0 dB from the start, as a saved session holds them: the plug-in
// renders the +6 dB its controls show, with the link on or off. The converters, the stages' saturators
// and oversampling are off, so the gains are the only change of level.
TEST(Controls, GainsSetAtLoadRenderAsTheirPortsSay)
{
    constexpr double kRate = 48000;
    constexpr std::size_t kFrames = 24576;
    LilvHost host;
    for (const float link : {1.0f, 0.0f}) {
        HostedInstance inst(host, kStereoUri, kRate, 512);
        Set(inst, {{kAdcEnabled, 0},
                   {kDacEnabled, 0},
                   {kInputEnabled, 0},
                   {kOutputEnabled, 0},
                   {kOversampling, 0},
                   {kLinkIoGain, link},
                   {kInputGain, 6},
                   {kOutputGain, 0}});
        Runner run(inst, kFrames);
        for (int ch = 0; ch < inst.Channels(); ++ch)
            run.in[ch] = Sine(kFrames, 0.25, 750, kRate); // 64 frames per period, the crest on a frame
        for (std::size_t offset = 0; offset < kFrames; offset += 512)
            run.Block(offset, 512);
        for (int ch = 0; ch < inst.Channels(); ++ch) {
            float peak = 0;
            for (std::size_t i = kFrames / 2; i < kFrames; ++i)
                peak = std::max(peak, std::fabs(run.out[ch][i]));
            // Within 0.02 dB: the stages' DC blockers (near 10 Hz) shift the crest a little off its frame.
            EXPECT_NEAR(Db(peak / 0.25), 6.0, 0.02) << "link " << link << ", channel " << ch;
        }
    }
}

// The meters show each analog stage's peak after its gain, brought back to the input's scale: the
// input's peak times the input gain, and after the converters (off here) times the output gain. Both
// stages are switched to their linear path so the expected level is the textbook one.
TEST(MeterPorts, ShowTheStagesPeakLevels)
{
    constexpr double kRate = 48000;
    constexpr std::size_t kFrames = 24576;
    const Settings linear = {{kAdcEnabled, 0},    {kDacEnabled, 0},   {kInputEnabled, 0},
                             {kOutputEnabled, 0}, {kOversampling, 0}, {kLinkIoGain, 0}};
    const struct {
        const char* uri;
        double amplitude; // of a 750 Hz sine: 64 frames per period, the crest on a frame
        float inputGain, outputGain;
        bool leftOnly;
    } cases[] = {
        {kStereoUri, 0.5, 0, 0, false}, {kStereoUri, 0.5, 6, -3, false}, {kStereoUri, 0.25, -12, 9, false},
        {kMonoUri, 0.5, 3, 0, false},   {kStereoUri, 0.0, 0, 0, false}, // silence: the meters' floor
        {kStereoUri, 0.5, 0, 0, true},                                  // either channel moves both meters
    };
    LilvHost host;
    for (const auto& c : cases) {
        const std::string what = std::string(c.uri) + " amplitude " + std::to_string(c.amplitude) + " gains " +
                                 std::to_string(c.inputGain) + "/" + std::to_string(c.outputGain) +
                                 (c.leftOnly ? " left only" : "");
        HostedInstance inst(host, c.uri, kRate, 512);
        Set(inst, linear);
        inst.SetControl(kInputGain, c.inputGain);
        inst.SetControl(kOutputGain, c.outputGain);
        Runner run(inst, kFrames);
        for (int ch = 0; ch < inst.Channels(); ++ch)
            run.in[ch] = Sine(kFrames, c.leftOnly && ch == 1 ? 0.0 : c.amplitude, 750, kRate);
        for (std::size_t offset = 0; offset < kFrames; offset += 512)
            run.Block(offset, 512);

        const float inputLevel = inst.Port(lv2::InputLevelPort(inst.Channels()));
        const float outputLevel = inst.Port(lv2::OutputLevelPort(inst.Channels()));
        if (c.amplitude == 0.0) {
            EXPECT_EQ(inputLevel, -120.0f) << what;
            EXPECT_EQ(outputLevel, -120.0f) << what;
            continue;
        }
        // Within 0.02 dB: the stages' DC blockers (near 10 Hz) shift the crest a little off its frame.
        const double expectedInput = Db(c.amplitude) + c.inputGain;
        EXPECT_NEAR(inputLevel, expectedInput, 0.02) << what;
        EXPECT_NEAR(outputLevel, expectedInput + c.outputGain, 0.02) << what;
    }
}

// Each cycle's ports show the loudest peak of that cycle, wherever it fell: 1 ms bursts at -3 dBFS at
// frame 200 of 512-frame cycles lie in the second of the four slices a 4x block runs as, here in one
// channel at a time. The cycle after a burst shows only what that cycle held.
TEST(MeterPorts, ShowEveryCyclesLoudestPeakInAnyChannel)
{
    constexpr double kRate = 48000;
    constexpr std::size_t kCycle = 512;
    constexpr std::size_t kBurstAt = 200;
    constexpr std::size_t kBurstFrames = 48;
    const double amplitude = std::pow(10.0, -3.0 / 20);
    LilvHost host;
    for (const char* uri : {kStereoUri, kMonoUri}) {
        HostedInstance inst(host, uri, kRate, kCycle);
        inst.SetControl(kOversampling, 2); // "4X"
        for (int burstIn = 0; burstIn < inst.Channels(); ++burstIn) {
            const std::string what = std::string(uri) + ", burst in channel " + std::to_string(burstIn);
            Runner run(inst, 8 * kCycle);
            for (auto& channel : run.in)
                std::fill(channel.begin(), channel.end(), 0.0f);
            for (std::size_t i = 0; i < kBurstFrames; ++i)
                run.in[burstIn][4 * kCycle + kBurstAt + i] =
                    static_cast<float>(amplitude * std::sin(2 * M_PI * (double(i) + 0.5) / kBurstFrames));
            for (std::size_t offset = 0; offset < 8 * kCycle; offset += kCycle) {
                run.Block(offset, kCycle);
                const float input = inst.Port(lv2::InputLevelPort(inst.Channels()));
                const float output = inst.Port(lv2::OutputLevelPort(inst.Channels()));
                if (offset == 4 * kCycle) {
                    EXPECT_NEAR(input, -3.0, 0.5) << what;
                    EXPECT_NEAR(output, -3.0, 0.5) << what;
                } else if (offset == 5 * kCycle) {
                    // The converters' filters still ring from the burst for a few ms.
                    EXPECT_LT(input, -40.0) << what << ", cycle after the burst";
                    EXPECT_LT(output, -40.0) << what << ", cycle after the burst";
                } else {
                    EXPECT_LT(input, -60.0) << what << ", cycle at " << offset;
                    EXPECT_LT(output, -60.0) << what << ", cycle at " << offset;
                }
            }
        }
    }
}

// Input at +20 dBFS with every gain at +15 dB would read +35 dB: the ports keep inside the range they
// declare (hosts draw their meter scales from it), at its top, in every oversampling choice.
TEST(MeterPorts, StayInsideTheirDeclaredRangeUnderHotInput)
{
    constexpr double kRate = 48000;
    constexpr std::size_t kFrames = 8192;
    LilvHost host;
    for (const char* uri : {kStereoUri, kMonoUri}) {
        const LilvPlugin* plugin = host.Plugin(uri);
        ASSERT_NE(plugin, nullptr) << uri;
        std::vector<float> minimum(lilv_plugin_get_num_ports(plugin)), maximum(minimum.size());
        lilv_plugin_get_port_ranges_float(plugin, minimum.data(), maximum.data(), nullptr);
        for (const int choice : {0, 1, 2}) {
            const std::string what = std::string(uri) + ", oversampling choice " + std::to_string(choice);
            HostedInstance inst(host, uri, kRate, 512);
            inst.SetControl(kOversampling, static_cast<float>(choice));
            inst.SetControl(kLinkIoGain, 0);
            inst.SetControl(kInputGain, 15);
            inst.SetControl(kOutputGain, 15);
            inst.SetControl(kInputEnabled, 0);
            inst.SetControl(kOutputEnabled, 0);
            Runner run(inst, kFrames);
            for (int ch = 0; ch < inst.Channels(); ++ch)
                run.in[ch] = Sine(kFrames, 10.0, 750, kRate);
            for (std::size_t offset = 0; offset < kFrames; offset += 512) {
                run.Block(offset, 512);
                for (const int port : {lv2::InputLevelPort(inst.Channels()), lv2::OutputLevelPort(inst.Channels())}) {
                    const auto p = static_cast<std::size_t>(port);
                    ASSERT_GE(inst.Port(port), minimum[p]) << what << ", port " << port;
                    ASSERT_LE(inst.Port(port), maximum[p]) << what << ", port " << port;
                }
            }
            EXPECT_EQ(inst.Port(lv2::InputLevelPort(inst.Channels())), maximum[lv2::InputLevelPort(inst.Channels())])
                << what << ": a level above the range reads as its top";
        }
    }
}

// A window's peak and its largest step from one frame to the next.
struct Shape {
    double peak = 0;
    double step = 0;
};

Shape ShapeOf(const std::vector<float>& x, std::size_t from, std::size_t to)
{
    Shape s;
    for (std::size_t i = from; i < to; ++i) {
        s.peak = std::max(s.peak, std::fabs(double(x[i])));
        if (i > 0)
            s.step = std::max(s.step, std::fabs(double(x[i]) - double(x[i - 1])));
    }
    return s;
}

// lv2:enabled off: the input passes unchanged, delayed by the latency the host compensates; switching
// in and out fades over 10 ms, so the switch neither swells nor clicks: its peak and its largest step
// between frames stay within 1 dB of the steady signals on either side.
TEST(BypassPort, PassesTheDelayedInputAndSwitchesWithoutAClick)
{
    constexpr double kRate = 48000;
    constexpr std::uint32_t kBlock = 256;
    constexpr std::size_t kPhase = 48 * kBlock; // each state runs this long: 0.256 s
    constexpr std::size_t kFade = 480;
    const double within1Db = std::pow(10.0, 1.0 / 20.0);
    const struct {
        const char* why;
        const char* uri;
        Settings settings;
        double hz;
        float latency;
    } cases[] = {
        {"defaults, 4x oversampling", kStereoUri, {}, 1000, 5},
        {"no oversampling", kStereoUri, {{kOversampling, 0}}, 1000, 0},
        {"a high tone", kStereoUri, {{kOversampling, 0}}, 9000, 0},
        {"6 dB quieter processed: the fade, not the levels, keeps it smooth",
         kStereoUri,
         {{kLinkIoGain, 0}, {kOutputGain, -6}},
         1000,
         5},
        {"mono", kMonoUri, {{kOversampling, 2}}, 440, 5},
    };
    LilvHost host;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        HostedInstance inst(host, c.uri, kRate, 1024);
        Set(inst, c.settings);
        Runner run(inst, 3 * kPhase);
        for (int ch = 0; ch < inst.Channels(); ++ch)
            run.in[ch] = Sine(3 * kPhase, 0.5, c.hz * (ch + 1), kRate);
        const int enabled = lv2::EnabledPort(inst.Channels());
        ASSERT_EQ(inst.Port(enabled), 1.0f) << "on by default";
        for (std::size_t offset = 0; offset < 3 * kPhase; offset += kBlock) {
            if (offset == kPhase)
                inst.SetPort(enabled, 0);
            if (offset == 2 * kPhase)
                inst.SetPort(enabled, 1);
            run.Block(offset, kBlock);
        }
        ASSERT_EQ(inst.Latency(), c.latency);
        const auto delay = static_cast<std::size_t>(c.latency);
        for (int ch = 0; ch < inst.Channels(); ++ch) {
            SCOPED_TRACE("channel " + std::to_string(ch));
            const auto& in = run.in[ch];
            const auto& out = run.out[ch];
            std::size_t mismatches = 0;
            for (std::size_t i = kPhase + kFade; i < 2 * kPhase; ++i)
                mismatches += out[i] != in[i - delay];
            EXPECT_EQ(mismatches, 0u) << "bypassed: the input exactly, " << delay << " frames later";

            const Shape processed = ShapeOf(out, kPhase / 2, kPhase);
            const Shape bypassed = ShapeOf(out, kPhase + kFade, 2 * kPhase);
            for (const std::size_t at : {kPhase, 2 * kPhase}) {
                const Shape fade = ShapeOf(out, at, at + 2 * kFade);
                const char* which = at == kPhase ? "switching out" : "switching in";
                EXPECT_LE(fade.peak, std::max(processed.peak, bypassed.peak) * within1Db) << which;
                EXPECT_GE(fade.peak, std::min(processed.peak, bypassed.peak) / within1Db) << which;
                EXPECT_LE(fade.step, std::max(processed.step, bypassed.step) * within1Db) << which;
            }
            const Shape back = ShapeOf(out, 2 * kPhase + kFade, 3 * kPhase);
            EXPECT_NEAR(Db(back.peak), Db(processed.peak), 0.1) << "processing again";
        }
    }
}

// An instance the host loads bypassed (lv2:enabled 0 before its first cycle) gives the input delayed by
// the latency from its first frame, silence before it: no processed sound fading out first.
TEST(BypassPort, LoadedBypassedPassesTheDelayedInputFromTheFirstFrame)
{
    constexpr double kRate = 48000;
    constexpr std::uint32_t kBlock = 256;
    constexpr std::size_t kFrames = 8 * kBlock;
    const struct {
        const char* why;
        const char* uri;
        Settings settings;
        float latency;
    } cases[] = {
        {"defaults, 4x oversampling", kStereoUri, {}, 5},
        {"no oversampling", kStereoUri, {{kOversampling, 0}}, 0},
        {"mono", kMonoUri, {{kOversampling, 1}}, 5},
    };
    LilvHost host;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        HostedInstance inst(host, c.uri, kRate, 1024);
        Set(inst, c.settings);
        inst.SetPort(lv2::EnabledPort(inst.Channels()), 0);
        Runner run(inst, kFrames);
        for (int ch = 0; ch < inst.Channels(); ++ch)
            run.in[ch] = Sine(kFrames, 0.5, 1000.0 * (ch + 1), kRate);
        for (std::size_t offset = 0; offset < kFrames; offset += kBlock)
            run.Block(offset, kBlock);
        ASSERT_EQ(inst.Latency(), c.latency);
        const auto delay = static_cast<std::size_t>(c.latency);
        for (int ch = 0; ch < inst.Channels(); ++ch) {
            std::size_t mismatches = 0;
            for (std::size_t i = 0; i < kFrames; ++i)
                mismatches += run.out[ch][i] != (i < delay ? 0.0f : run.in[ch][i - delay]);
            EXPECT_EQ(mismatches, 0u) << "channel " << ch << ": the input exactly, " << delay
                                      << " frames later, from the first frame";
        }
    }
}

} // namespace
} // namespace brelvo::lv2test
