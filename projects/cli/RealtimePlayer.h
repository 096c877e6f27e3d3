#pragma once
// Plays a loop source through the plug-in on an audio thread of its own, block by block at the pace
// of real time, the way a host's audio thread would. The output goes nowhere: the meters show it.

#include <atomic>
#include <thread>
#include <vector>

#include "framework/HostProfile.h"
#include "projects/cli/LoopSource.h"

namespace brelvo {

class RealtimePlayer {
public:
    // Host thread: the profile's instance must be set up for the source's rate and channels.
    RealtimePlayer(HostProfile& profile, PluginBase& plugin, const LoopSource& source, int blockSize);
    ~RealtimePlayer();

    // Host thread: the instance starts processing and the audio thread starts.
    void Start();
    // Host thread: the audio thread ends and the instance stops processing. Idempotent.
    void Stop();

private:
    void Run() noexcept; // audio thread

    HostProfile& profile;
    PluginBase& plugin;
    const LoopSource& source;
    const int blockSize;
    std::vector<std::vector<double>> inputs;
    std::vector<std::vector<double>> outputs;
    std::atomic<bool> running{false};
    std::thread thread;
};

} // namespace brelvo
