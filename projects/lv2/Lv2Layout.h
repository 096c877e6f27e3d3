#pragma once
// What the bundle's metadata and the shared object must agree on: URIs, port order, file names.

#include <array>
#include <string_view>

#include "plugin/Params.h"

namespace brelvo::lv2 {

inline constexpr std::string_view kBundleName = "BrelvoZilk.lv2";
inline constexpr std::string_view kBinaryName = "BrelvoZilk.so";
inline constexpr std::string_view kPluginTtlName = "BrelvoZilk.ttl";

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
// inputs, then the audio outputs.
inline constexpr int kNumControlPorts = kNumParams;
inline constexpr int kLatencyPort = kNumControlPorts;
inline constexpr int kFirstAudioPort = kLatencyPort + 1;
constexpr int AudioInPort(int channel) { return kFirstAudioPort + channel; }
constexpr int AudioOutPort(int channels, int channel) { return kFirstAudioPort + channels + channel; }
constexpr int NumPorts(int channels) { return kFirstAudioPort + 2 * channels; }

// Largest latency the plug-in reports (oversampling on), for the latency port's range.
inline constexpr int kMaxLatency = 5;

// Block length prepared when the host names none; longer blocks are split.
inline constexpr int kDefaultMaxBlock = 4096;

}  // namespace brelvo::lv2
