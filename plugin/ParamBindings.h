#pragma once
// How each parameter's value reaches the processing objects: one row per parameter, in index order
// beside kParamTable. The constructor, the change handler and the reset are loops over these rows.

#include <array>
#include <span>

#include "plugin/ChannelStrip.h"
#include "plugin/EmphasisPair.h"
#include "plugin/Params.h"

namespace brelvo {

class PluginBase;

// What a row's setter reads and writes.
struct BindingTarget {
    const PluginBase& plugin;       // any parameter's current value
    std::span<ChannelStrip> strips; // every channel's, connected or not
    EmphasisPair& emphasis;
    int rate;                        // the processing rate (the framework's rate at construction)
    double value;                    // the row's own parameter value
    std::span<const int> listValues; // the row's list values, if any

    double Value(int index) const noexcept;
    double Normalised(int index) const noexcept;
    bool On(int index) const noexcept;
    // The list value at the row's value truncated to a position; 0 outside the list.
    int ListValue() const noexcept;
};

// Runs on the thread the row's `when` names; may raise what the emphasis bands' set-ups raise.
using Setter = void (*)(const BindingTarget&);

// When a row's setter runs.
enum BindingWhen : unsigned {
    kAtCreation = 1u, // the constructor, after the parts' start settings
    kAtChange = 2u,   // every change of the parameter
    kAtReset = 4u,    // every reset, after the parts are prepared and before they forget what they heard
    // With kAtChange: the setter re-designs, so a change is left to the start of the next block while the
    // instance is processing (at once while it is not), and the setter then reads the value of that moment.
    kRedesign = 8u,
};

// A parameter a change of this one sets through the framework, which tells the host and applies it
// like any change: while switch `by` is on, parameter `to` takes the position of parameter `from`
// (mirrored: 1 minus it, the negated value of a gain spanning a range symmetric around 0).
struct ParamLink {
    int from = -1;
    int to = -1;
    int by = -1;
    bool mirrored = false;
    bool editorOnly = false; // only changes from the page carry it over
};

struct ParamBinding {
    int index;
    unsigned when = 0;
    Setter set = nullptr;
    std::span<const int> listValues{};
    ParamLink link{};
};

// The oversampling choice is no setting of the parts: the instance chooses the factor, reports the
// latency and restarts the chain (BrelvoZilk::ApplyOversamplingChoice), so its row binds nothing.
extern const std::array<ParamBinding, kNumParams> kParamBindings;

} // namespace brelvo
