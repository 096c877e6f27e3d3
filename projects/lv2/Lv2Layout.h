#pragma once
// What the bundle's metadata and the shared object must agree on: URIs, port order, file names.

#include <array>
#include <string_view>

#include "dsp/oversampling/OversampleChain.h"
#include "plugin/Params.h"

namespace brelvo::lv2 {

inline constexpr std::string_view kBundleName = "BrelvoZilk.lv2";
inline constexpr std::string_view kBinaryName = "BrelvoZilk.so";
inline constexpr std::string_view kPluginTtlName = "BrelvoZilk.ttl";
inline constexpr std::string_view kUiBinaryName = "BrelvoZilk_ui.so";

// The editor UIs, shared by both variants: the page in the user's browser (show and idle interfaces),
// and the page inside the host's plug-in window (an X11 UI), shown by the editor view program.
inline constexpr const char* kUiUri = "urn:brelvo:BrelvoZilk:ui";
inline constexpr const char* kX11UiUri = "urn:brelvo:BrelvoZilk:ui-x11";
inline constexpr std::string_view kEditorViewName = "brelvozilk-editor-view";

// The key under which the state extension stores the state chunk.
inline constexpr const char* kStateKeyUri = "urn:brelvo:BrelvoZilk:state";

// One plug-in per channel layout of "1-1 2-2".
struct Variant {
    const char* uri;
    std::string_view name;
    int channels;
};

inline constexpr std::array<Variant, 2> kVariants = {{
    {"urn:brelvo:BrelvoZilk:mono", "BrelvoZilk Mono", 1},
    {"urn:brelvo:BrelvoZilk:stereo", "BrelvoZilk Stereo", 2},
}};

// Ports: the 26 controls at their parameter indices, then the latency output, then the audio
// inputs, then the audio outputs; after them, appended so that the earlier indices stay, the two meter
// levels and the host's bypass switch.
inline constexpr int kNumControlPorts = kNumParams;
inline constexpr int kLatencyPort = kNumControlPorts;
inline constexpr int kFirstAudioPort = kLatencyPort + 1;
constexpr int AudioInPort(int channel)
{
    return kFirstAudioPort + channel;
}
constexpr int AudioOutPort(int channels, int channel)
{
    return kFirstAudioPort + channels + channel;
}
constexpr int InputLevelPort(int channels)
{
    return kFirstAudioPort + 2 * channels;
}
constexpr int OutputLevelPort(int channels)
{
    return InputLevelPort(channels) + 1;
}
constexpr int EnabledPort(int channels)
{
    return InputLevelPort(channels) + 2;
}
constexpr int NumPorts(int channels)
{
    return EnabledPort(channels) + 1;
}

// Top of the meter levels' range in dBFS (the bottom is the meters' floor): room above full scale
// for hot signals.
inline constexpr double kLevelPortMaximum = 24.0;

// Largest latency the plug-in reports (oversampling on), for the latency port's range.
inline constexpr int kMaxLatency = OversampleChain::kMaxLatency;

// Block length prepared when the host names none; longer blocks are split.
inline constexpr int kDefaultMaxBlock = 4096;

} // namespace brelvo::lv2
