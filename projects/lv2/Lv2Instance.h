#pragma once
// One LV2 plug-in instance: the BrelvoZilk object driven the way a VST3 host drives it, its
// ports, and the conversion between the host's 32-bit blocks and the plug-in's 64-bit ones.

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "framework/HostProfile.h"
#include "plugin/BrelvoZilk.h"
#include "projects/lv2/BypassFade.h"
#include "projects/lv2/HostFeatures.h"
#include "projects/lv2/Lv2Layout.h"

namespace brelvo::lv2 {

class Lv2Instance {
public:
    // Host thread (instantiate): creates the plug-in, passes the defaults through the change handler at
    // the host's rate and sizes every buffer for `features.maxBlockLength` frames. Throws on failure.
    Lv2Instance(int channels, double sampleRate, const HostFeatures& features);

    Lv2Instance(const Lv2Instance&) = delete;
    Lv2Instance& operator=(const Lv2Instance&) = delete;

    // Audio thread or host thread, never during Run.
    void ConnectPort(std::uint32_t port, void* data) noexcept;
    // Host thread: processing starts; the plug-in is reset for the host's rate and block length.
    void Activate();
    // Host thread: processing has stopped.
    void Deactivate();
    // Audio thread: one cycle of `nFrames` frames.
    void Run(std::uint32_t nFrames) noexcept;
    // Host thread, after a state restore (never during Run): the host has set, or will set, the control
    // ports to the values it saved with the state, so the next cycle makes the plug-in take every port
    // value that differs from what it holds.
    void FollowPortsAfterRestore() noexcept { followPorts.store(true, std::memory_order_release); }

    BrelvoZilk& Plugin() { return *plugin; }
    const HostFeatures& Features() const { return features; }
    int MaxBlock() const { return maxBlock; }

private:
    // Audio thread: every control port whose value differs from the last cycle (after a restore: from
    // the plug-in's value) becomes a host change, which links nothing.
    void ApplyControlChanges() noexcept;
    bool AnyControlMoved() const noexcept;
    void FindControlArray() noexcept;
    void ApplyMovedControls(bool afterRestore) noexcept;
    void ProcessSlice(std::uint32_t offset, int nFrames) noexcept;
    void WriteMeterPorts() noexcept;

    const int channels;
    const double sampleRate;
    const HostFeatures features;
    const int maxBlock;
    std::unique_ptr<BrelvoZilk> plugin;
    HostProfile profile;

    std::array<const float*, kNumControlPorts> controls{};
    std::array<float, kNumControlPorts> lastControls{};
    // What AnyControlMoved reads per port: the port, or its last value while it has no connection, so
    // the check needs no test per port.
    std::array<const float*, kNumControlPorts> watched{};
    // The control ports when the host keeps them side by side in port order, as many hosts do: then one
    // comparison of the whole array tells whether any moved. Null otherwise.
    const float* controlArray = nullptr;
    std::atomic<bool> followPorts{false};
    float* latency = nullptr;
    float* inputLevel = nullptr;
    float* outputLevel = nullptr;
    const float* enabled = nullptr;
    BypassFade bypass;
    std::array<const float*, 2> audioIn{};
    std::array<float*, 2> audioOut{};

    // The slice in 64-bit samples; the plug-in processes it in place (the bypass kept the dry input).
    std::array<std::vector<double>, 2> buffers;
    std::array<double*, 2> ptrs{};
};

} // namespace brelvo::lv2
