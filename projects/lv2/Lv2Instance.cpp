#include "projects/lv2/Lv2Instance.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <stdexcept>

#include "plugin/EditorBridge.h"

namespace brelvo::lv2 {

namespace {

// Longest slice prepared at once; a host promising more still gets everything, in slices.
constexpr int kLargestPreparedBlock = BrelvoZilk::kMaxBlockFrames;

int PreparedBlock(int hostMax)
{
    return hostMax > 0 ? std::min(hostMax, kLargestPreparedBlock) : kDefaultMaxBlock;
}

// The bypass fades over 10 ms: short enough to follow the host's switch at once, long enough not to click.
constexpr double kBypassFadeSeconds = 0.01;

// A meter level inside the range the ports declare, which hosts draw their scales from: a level above
// the top reads as the top, and one that is no number (no level to show) as the floor.
float PortLevel(double dB) noexcept
{
    if (!(dB >= kMeterFloor))
        return static_cast<float>(kMeterFloor);
    return static_cast<float>(std::min(dB, kLevelPortMaximum));
}

int CheckedChannels(int channels)
{
    if (channels < 1 || channels > 2)
        throw std::invalid_argument("channel count must be 1 or 2");
    return channels;
}

double CheckedRate(double rate)
{
    if (!(rate > 0.0) || !std::isfinite(rate))
        throw std::invalid_argument("sample rate must be positive");
    return rate;
}

} // namespace

Lv2Instance::Lv2Instance(int channels_, double sampleRate_, const HostFeatures& features_)
    : channels(CheckedChannels(channels_)), sampleRate(CheckedRate(sampleRate_)), features(features_),
      maxBlock(PreparedBlock(features_.maxBlockLength)), plugin(CreatePluginInstance({})),
      profile(*plugin, HostFormat::Vst3),
      bypass(channels, maxBlock, kMaxLatency, static_cast<int>(std::min(sampleRate * kBypassFadeSeconds, 1e6)))
{
    for (int c = 0; c < channels; ++c) {
        buffers[c].assign(static_cast<std::size_t>(maxBlock), 0.0);
        ptrs[c] = buffers[c].data();
    }
    // The ports are the truth at every cycle: a link never moves a value behind the host's back.
    plugin->SetLinksFollow(BrelvoZilk::LinksFollow::EditorAlone);
    profile.SetChannelConnections(channels, channels);
    // The host's rate is known here already: "Auto" is chosen for it, not for the start-up rate.
    profile.InitialiseAtRate(sampleRate);
    // The ports start at the defaults the initialisation just applied.
    for (int i = 0; i < kNumControlPorts; ++i) {
        lastControls[i] = static_cast<float>(plugin->GetParam(i).Value());
        watched[i] = &lastControls[i];
    }
}

void Lv2Instance::ConnectPort(std::uint32_t port, void* data) noexcept
{
    if (port < static_cast<std::uint32_t>(kNumControlPorts)) {
        controls[port] = static_cast<const float*>(data);
        watched[port] = data != nullptr ? controls[port] : &lastControls[port];
        FindControlArray();
    } else if (port == static_cast<std::uint32_t>(kLatencyPort)) {
        latency = static_cast<float*>(data);
    } else if (port == static_cast<std::uint32_t>(InputLevelPort(channels))) {
        inputLevel = static_cast<float*>(data);
    } else if (port == static_cast<std::uint32_t>(OutputLevelPort(channels))) {
        outputLevel = static_cast<float*>(data);
    } else if (port == static_cast<std::uint32_t>(EnabledPort(channels))) {
        enabled = static_cast<const float*>(data);
    } else if (port < static_cast<std::uint32_t>(InputLevelPort(channels))) {
        const int p = static_cast<int>(port) - kFirstAudioPort;
        if (p < channels) {
            audioIn[p] = static_cast<const float*>(data);
        } else {
            audioOut[p - channels] = static_cast<float*>(data);
        }
    }
}

// The reset for the host's rate and block length, as a VST3 host sets it up before processing; the
// plug-in and the bypass start clean. From here on re-designs wait for the audio thread (a restore
// included).
void Lv2Instance::Activate()
{
    profile.SetSampleRateAndBlockSize(sampleRate, maxBlock);
    bypass.Restart();
    profile.SetProcessing(true);
}

// What was left for the audio thread is applied now.
void Lv2Instance::Deactivate()
{
    profile.SetProcessing(false);
}

void Lv2Instance::ApplyControlChanges() noexcept
{
    // A restore is rare: a plain load first, so an ordinary cycle pays no locked exchange.
    const bool afterRestore =
        followPorts.load(std::memory_order_acquire) && followPorts.exchange(false, std::memory_order_acq_rel);
    if (afterRestore || AnyControlMoved())
        ApplyMovedControls(afterRestore);
    // lv2:enabled: above 0 processes, 0 or below bypasses; no number keeps the last state.
    if (enabled != nullptr && !std::isnan(*enabled))
        bypass.SetEnabled(*enabled > 0.0f);
}

// Most cycles move no control: one pass over the bits tells. Bits that differ for equal values (0
// and -0) only cost a pass that changes nothing, and a NaN would be skipped there anyway. A port
// without a connection reads its own last value, which never moves.
bool Lv2Instance::AnyControlMoved() const noexcept
{
    if (controlArray != nullptr)
        return std::memcmp(controlArray, lastControls.data(), sizeof(lastControls)) != 0;
    std::uint32_t differing = 0;
    for (int i = 0; i < kNumControlPorts; ++i)
        differing |= std::bit_cast<std::uint32_t>(*watched[i]) ^ std::bit_cast<std::uint32_t>(lastControls[i]);
    return differing != 0;
}

void Lv2Instance::FindControlArray() noexcept
{
    const auto first = reinterpret_cast<std::uintptr_t>(controls[0]);
    bool sideBySide = first != 0;
    for (int i = 1; i < kNumControlPorts && sideBySide; ++i)
        sideBySide = reinterpret_cast<std::uintptr_t>(controls[i]) == first + i * sizeof(float);
    controlArray = sideBySide ? controls[0] : nullptr;
}

void Lv2Instance::ApplyMovedControls(bool afterRestore) noexcept
{
    for (int i = 0; i < kNumControlPorts; ++i) {
        if (controls[i] == nullptr)
            continue;
        const float v = *controls[i];
        // A value that is no number at all is not a setting; the last one stays.
        if (!std::isfinite(v))
            continue;
        const float last = lastControls[i];
        lastControls[i] = v;
        if (afterRestore) {
            // After a restore the port is the truth, whatever it held before. A port that already shows the
            // plug-in's value leaves that value exact (it may have more digits than a port holds).
            if (v == static_cast<float>(plugin->GetParam(i).Value()))
                continue;
        } else if (v == last) {
            continue;
        }
        // The host's plain value, stored as such (a round trip through 0..1 could move it off a whole Hz).
        profile.SetParamValueFromHost(i, static_cast<double>(v), 0);
    }
}

void Lv2Instance::Run(std::uint32_t nFrames) noexcept
{
    if (nFrames == 0)
        return;
    ApplyControlChanges();
    bool connected = true;
    for (int c = 0; c < channels; ++c)
        connected = connected && audioIn[c] != nullptr && audioOut[c] != nullptr;
    if (connected) {
        for (std::uint32_t offset = 0; offset < nFrames;) {
            const int n =
                static_cast<int>(std::min<std::uint32_t>(nFrames - offset, static_cast<std::uint32_t>(maxBlock)));
            ProcessSlice(offset, n);
            offset += static_cast<std::uint32_t>(n);
        }
    }
    if (latency != nullptr)
        *latency = static_cast<float>(plugin->GetLatency());
    WriteMeterPorts();
}

void Lv2Instance::ProcessSlice(std::uint32_t offset, int nFrames) noexcept
{
    std::array<const float*, 2> in{};
    std::array<float*, 2> out{};
    for (int c = 0; c < channels; ++c) {
        in[c] = audioIn[c] + offset;
        out[c] = audioOut[c] + offset;
    }
    bypass.TakeInput(in.data(), ptrs.data(), nFrames);
    // Bypassed, the plug-in still runs, so its filters are settled when the host switches it back in.
    profile.ProcessBlock(ptrs.data(), ptrs.data(), nFrames);
    bypass.Mix(ptrs.data(), out.data(), nFrames, plugin->GetLatency());
}

// The meters' levels over this cycle's blocks, within the ports' range. Taken whether or not a port
// is connected, so a port connected later starts from its own cycle.
void Lv2Instance::WriteMeterPorts() noexcept
{
    const BrelvoZilk::MeterLevels levels = plugin->TakeMeterLevels(BrelvoZilk::MeterReader::Host);
    if (inputLevel != nullptr)
        *inputLevel = PortLevel(levels.input);
    if (outputLevel != nullptr)
        *outputLevel = PortLevel(levels.output);
}

} // namespace brelvo::lv2
