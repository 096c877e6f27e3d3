#pragma once
// A small LV2 host on lilv, the library real Linux hosts use: finds the bundle in the build tree,
// instantiates a plug-in with a URI map and a maximum block length, connects its ports, runs it,
// and saves and restores its state the way a host stores a session.

#include <lilv/lilv.h>
#include <lv2/options/options.h>
#include <lv2/urid/urid.h>

#include <array>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace brelvo::lv2test {

inline constexpr const char* kMonoUri = "urn:brelvo:BrelvoZilk:mono";
inline constexpr const char* kStereoUri = "urn:brelvo:BrelvoZilk:stereo";

// Points LV2_PATH at the bundle in the build tree (and the system's LV2 specifications).
void UseBuildTreeBundle();

// URI <-> URID, as a host provides them.
class UridMap {
public:
    UridMap();
    LV2_URID Map(const char* uri);
    const char* Unmap(LV2_URID urid) const;
    LV2_URID_Map* MapFeature() { return &map; }
    LV2_URID_Unmap* UnmapFeature() { return &unmap; }

private:
    std::map<std::string, LV2_URID> ids;
    std::deque<std::string> uris; // stable addresses for Unmap
    LV2_URID_Map map;
    LV2_URID_Unmap unmap;
};

class LilvHost {
public:
    LilvHost();
    ~LilvHost();
    LilvHost(const LilvHost&) = delete;
    LilvHost& operator=(const LilvHost&) = delete;

    LilvWorld* World() { return world; }
    UridMap& Urids() { return urids; }
    // The plug-in with this URI, or null when the world does not have it.
    const LilvPlugin* Plugin(const char* uri) const;

private:
    LilvWorld* world;
    UridMap urids;
};

// One instantiated and activated plug-in, with every control port on a value of its own. Controls are
// addressed by parameter index (the first input control ports), any port by its port index.
class HostedInstance {
public:
    HostedInstance(LilvHost& host, const char* uri, double rate, int maxBlockLength);
    ~HostedInstance();
    HostedInstance(const HostedInstance&) = delete;
    HostedInstance& operator=(const HostedInstance&) = delete;

    int Channels() const { return channels; }
    int NumControls() const { return static_cast<int>(controlIndex.size()); }
    float Control(int param) const { return portValues[static_cast<std::size_t>(controlIndex[param])]; }
    void SetControl(int param, float value) { portValues[static_cast<std::size_t>(controlIndex[param])] = value; }
    float Latency() const { return portValues[static_cast<std::size_t>(latencyIndex)]; }
    // A control port (input or output) by port index; output ports read -1 until the plug-in writes them.
    float Port(int index) const { return portValues[static_cast<std::size_t>(index)]; }
    void SetPort(int index, float value) { portValues[static_cast<std::size_t>(index)] = value; }
    // The control's port range from the bundle's metadata.
    float Minimum(int param) const;
    float Maximum(int param) const;

    // Audio thread: one cycle over the given channel buffers (input and output may be the same).
    void Run(const std::vector<const float*>& in, const std::vector<float*>& out, std::uint32_t frames);
    LilvInstance* Instance() { return instance; }

    // Saves through lilv (port values and the plug-in's own properties), written out as Turtle and
    // read back, so it passes the same path as a saved session.
    std::string SaveStateText();
    // Restores a state text: the plug-in's properties, then (unless told not to) the port values.
    void RestoreStateText(const std::string& text, bool withPortValues = true);

    // The plug-in's state interface called directly: every property it stores, and a restore that
    // offers exactly one property.
    struct StoredProperty {
        std::string key;
        std::string type;
        std::uint32_t flags = 0;
        std::vector<std::uint8_t> bytes;
    };
    int SaveProperties(std::vector<StoredProperty>& stored);
    int RestoreProperty(const StoredProperty& property);

private:
    static const void* GetPortValue(const char* symbol, void* self, std::uint32_t* size, std::uint32_t* type);
    static void SetPortValue(const char* symbol, void* self, const void* value, std::uint32_t size, std::uint32_t type);

    LilvHost& host;
    const LilvPlugin* plugin;
    LilvInstance* instance = nullptr;
    int channels = 0;
    std::vector<int> controlIndex; // parameter -> port index
    std::vector<int> outputControls;
    int latencyIndex = -1;
    std::vector<int> audioIn, audioOut;
    std::vector<float> portValues;
    std::vector<float> minimum, maximum;
    std::int32_t maxBlock;
    std::array<LV2_Options_Option, 2> options{};
    LV2_Feature mapFeature{}, unmapFeature{}, optionsFeature{};
    std::array<const LV2_Feature*, 4> features{};
};

} // namespace brelvo::lv2test
