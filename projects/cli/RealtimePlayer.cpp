/*
 * Runs a loop source through a host profile on a thread of its own. Start marks the plug-in as
 * processing and launches Run, which fills each block from the looping samples, processes it and
 * sleeps until the block's real-time deadline. Stop, which the destructor also calls, clears the
 * flag, joins the thread and only then ends processing.
 */
#include "projects/cli/RealtimePlayer.h"

#include <chrono>

namespace brelvo {

RealtimePlayer::RealtimePlayer(HostProfile& profile_, PluginBase& plugin_, const LoopSource& source_, int blockSize_)
    : profile(profile_), plugin(plugin_), source(source_), blockSize(blockSize_),
      inputs(static_cast<std::size_t>(source_.channels), std::vector<double>(static_cast<std::size_t>(blockSize_))),
      outputs(inputs)
{
}

RealtimePlayer::~RealtimePlayer()
{
    Stop();
}

void RealtimePlayer::Start()
{
    if (thread.joinable())
        return;
    plugin.SetProcessing(true);
    running.store(true);
    thread = std::thread([this] { Run(); });
}

void RealtimePlayer::Stop()
{
    running.store(false);
    if (!thread.joinable())
        return;
    thread.join();
    plugin.SetProcessing(false);
}

void RealtimePlayer::Run() noexcept
{
    using Clock = std::chrono::steady_clock;
    const auto blockTime = std::chrono::duration_cast<Clock::duration>(
        std::chrono::duration<double>(static_cast<double>(blockSize) / source.sampleRate));
    const int channels = source.channels;
    const int frames = source.Frames();
    // For mono both pointers name the one buffer; for stereo they name the first and second
    // buffers.
    double* in[2] = {inputs[0].data(), inputs[channels - 1].data()};
    double* out[2] = {outputs[0].data(), outputs[channels - 1].data()};

    int position = 0;
    auto due = Clock::now();
    while (running.load(std::memory_order_relaxed)) {
        for (int i = 0; i < blockSize; ++i) {
            const float* frame =
                &source.samples[static_cast<std::size_t>(position) * static_cast<std::size_t>(channels)];
            for (int c = 0; c < channels; ++c)
                in[c][i] = frame[c];
            // The read position wraps to the first frame, so the source plays as an endless loop.
            if (++position == frames)
                position = 0;
        }
        profile.ProcessBlock(in, out, blockSize);

        // Deadlines step by whole block times from one fixed start, so a late wake-up shortens the
        // next sleep instead of adding drift. For example, 512 frames at 48000 Hz are about 10.7
        // ms.
        due += blockTime;
        const auto now = Clock::now();
        if (due + std::chrono::seconds(1) < now)
            due = now; // fell far behind: go on from here, no burst
        std::this_thread::sleep_until(due);
    }
}

} // namespace brelvo
