#pragma once
// The configuration record a plug-in hands its framework base, and the instance description.

#include <cstdint>
#include <string>
#include <string_view>

namespace brelvo {

// Four characters packed into 32 bits, the first in the most significant byte.
constexpr std::uint32_t PackFourCC(std::string_view code)
{
    std::uint32_t packed = 0;
    for (std::size_t i = 0; i < 4; ++i)
        packed = (packed << 8) | static_cast<std::uint8_t>(i < code.size() ? code[i] : ' ');
    return packed;
}

struct PluginConfig {
    int nParams = 0;
    int nPresets = 0;
    std::string channelIO; // e.g. "1-1 2-2": inputs-outputs per layout, blank separated
    std::string pluginName;
    std::string productName;
    std::string makerName;
    int version = 0; // major x 65536 + minor x 256 + patch
    std::uint32_t pluginCode = 0;
    std::uint32_t makerCode = 0;
    int latency = 0;
    bool midiIn = false;
    bool midiOut = false;
    bool mpe = false;
    bool stateChunks = false;
    int pluginType = 0; // 0: effect
    bool hasEditor = false;
    int editorWidth = 0;
    int editorHeight = 0;
    int minWidth = 0;
    int maxWidth = 0;
    int minHeight = 0;
    int maxHeight = 0;
    bool hostResize = false;
    std::string bundleId;
};

// What the host side tells an instance when it creates it.
struct InstanceInfo {
    std::string hostName; // as the host reports it; may be empty
};

} // namespace brelvo
