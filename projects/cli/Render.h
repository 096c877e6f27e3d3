#pragma once
// "brelvozilk render IN OUT": an audio file through one plug-in instance, as a VST3 host drives it.

#include <atomic>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "projects/cli/CommandLineError.h"

namespace brelvo {

// The sample rates a render takes; edit's loop source takes the same.
inline constexpr int kMinRenderRate = 8000;
inline constexpr int kMaxRenderRate = 384000;

struct RenderOptions {
    std::string input;
    std::string output;
    std::vector<std::string> settings; // NAME=VALUE, applied as host changes after the defaults
    int blockSize = 512;
    std::string format;    // empty: the input's
    std::string state;     // a state file restored before the settings; empty: none
    std::string saveState; // where the state after the settings is saved as a bare chunk; empty: nowhere
};

// A render the command cannot finish (an input it cannot take); the message says why. Values on the
// command line that cannot be used throw CommandLineError instead.
class RenderError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Set from a signal handler: the render stops, leaving no output behind.
class RenderInterrupted : public RenderError {
public:
    RenderInterrupted() : RenderError("interrupted; nothing written") {}
};

// Renders and prints a summary (settings, oversampling, clipped samples, meter peaks) to `out`; a
// progress bar goes to standard error when it is a terminal and the file is longer than a few
// seconds. OUT "-" is standard output. Every output is checked before the render starts; on any error
// it throws, leaving a regular OUT and the state file as they were.
void Render(const RenderOptions& options, std::ostream& out, const std::atomic<bool>& stop);

} // namespace brelvo
