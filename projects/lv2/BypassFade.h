#pragma once
// The host's bypass (the lv2:enabled port): bypassed, the output is the input delayed by the plug-in's
// latency, so the host's latency compensation stays right; switching fades between the two.

#include <array>
#include <vector>

namespace brelvo::lv2 {

class BypassFade {
public:
    // Host thread (instantiate): keeps up to `maxFrames` frames per slice and `maxLatency` frames of
    // history per channel; the fade takes `fadeFrames` frames.
    BypassFade(int channels, int maxFrames, int maxLatency, int fadeFrames);

    // Audio thread, once per cycle: whether the plug-in's output is wanted. A change while running fades
    // from where the mix stands; before the first slice there is nothing to fade from, so an instance
    // started bypassed passes the delayed input from its first frame.
    void SetEnabled(bool enabled) noexcept
    {
        target = enabled ? 1.0 : 0.0;
        if (!running)
            mix = target;
    }
    // Host thread, never during a cycle: processing starts afresh (activation), with no history.
    void Restart() noexcept;

    // Audio thread, before the plug-in processes a slice in place: every channel's host input, widened
    // into `slices` for the plug-in and kept as the dry signal as far as the mix needs it (while the
    // output is wholly the processed signal, only the history a later fade starts from).
    void TakeInput(const float* const* in, double* const* slices, int nFrames) noexcept;
    // Audio thread, after: channel c's output is the processed signal, the input delayed by `latency`
    // frames, or a fade between them; every channel of a slice takes the same fade.
    void Mix(const double* const* processed, float* const* out, int nFrames, int latency) noexcept;

private:
    // The output is wholly the processed signal and stays so for the cycle (SetEnabled comes first).
    bool SteadyWet() const noexcept { return mix == target && target == 1.0; }

    const int channels;
    const int history;
    const double step; // fade change per frame
    double mix = 1.0;  // 1 processed, 0 bypassed
    double target = 1.0;
    bool running = false; // a slice was mixed since the start
    // Per channel: `history` frames of earlier input, then the current slice's input.
    std::array<std::vector<double>, 2> lines;
};

} // namespace brelvo::lv2
