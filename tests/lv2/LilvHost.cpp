/*
 * A test host on lilv: LilvHost owns the world and a URI map, and points LV2_PATH at the build
 * tree before loading everything. HostedInstance finds a plug-in by URI, instantiates it with map,
 * unmap and a maxBlockLength option, and binds each control port once to its own float in
 * portValues, so SetControl, Latency and the plug-in all touch the same memory; audio buffers are
 * connected anew on each Run. State goes either through lilv's Turtle text, with static callbacks
 * reading and writing portValues by port symbol, or straight through the plug-in's state
 * interface, one property at a time.
 */
#include "lv2/LilvHost.h"

#include <lv2/atom/atom.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/state/state.h>

#include <cstdlib>
#include <cstring>
#include <stdexcept>

namespace brelvo::lv2test {

void UseBuildTreeBundle()
{
    // Overwrites any LV2_PATH, build tree first; it has to be set before lilv_world_load_all reads
    // it, hence the call at the top of the LilvHost constructor.
    setenv("LV2_PATH", BRELVO_LV2_DIR ":/usr/lib/lv2", 1);
}

UridMap::UridMap()
{
    // The C callbacks are captureless lambdas turned into function pointers; the handle is this,
    // so the map must not move while an instance holds these features.
    map.handle = this;
    map.map = [](LV2_URID_Map_Handle h, const char* uri) { return static_cast<UridMap*>(h)->Map(uri); };
    unmap.handle = this;
    unmap.unmap = [](LV2_URID_Unmap_Handle h, LV2_URID id) { return static_cast<UridMap*>(h)->Unmap(id); };
}

LV2_URID UridMap::Map(const char* uri)
{
    // Ids count up from 1 (first URI 1, second 2); a URI seen before gets its old id, and 0, which
    // LV2 reserves, is never given.
    auto [it, added] = ids.try_emplace(uri, static_cast<LV2_URID>(uris.size() + 1));
    // A deque keeps earlier strings in place as it grows, so pointers Unmap returned stay valid.
    if (added)
        uris.emplace_back(uri);
    return it->second;
}

const char* UridMap::Unmap(LV2_URID urid) const
{
    // Id n reads uris[n - 1]; 0 or an id never given returns null.
    return urid >= 1 && urid <= uris.size() ? uris[urid - 1].c_str() : nullptr;
}

LilvHost::LilvHost() : world(lilv_world_new())
{
    UseBuildTreeBundle();
    lilv_world_load_all(world);
}

LilvHost::~LilvHost()
{
    lilv_world_free(world);
}

const LilvPlugin* LilvHost::Plugin(const char* uri) const
{
    // The node is only a lookup key and is freed at once; the plug-in it finds belongs to the
    // world.
    LilvNode* node = lilv_new_uri(world, uri);
    const LilvPlugin* p = lilv_plugins_get_by_uri(lilv_world_get_all_plugins(world), node);
    lilv_node_free(node);
    return p;
}

HostedInstance::HostedInstance(LilvHost& host_, const char* uri, double rate, int maxBlockLength)
    : host(host_), plugin(host_.Plugin(uri)), maxBlock(maxBlockLength)
{
    if (plugin == nullptr)
        throw std::runtime_error(std::string("plug-in not found: ") + uri);
    LilvWorld* world = host.World();
    UridMap& urids = host.Urids();

    const std::uint32_t nPorts = lilv_plugin_get_num_ports(plugin);
    // One float for every port, audio ones included, so a port index addresses portValues
    // directly.
    portValues.assign(nPorts, 0.0f);
    minimum.assign(nPorts, 0.0f);
    maximum.assign(nPorts, 0.0f);
    std::vector<float> defaults(nPorts, 0.0f);
    lilv_plugin_get_port_ranges_float(plugin, minimum.data(), maximum.data(), defaults.data());

    LilvNode* inputClass = lilv_new_uri(world, LILV_URI_INPUT_PORT);
    LilvNode* controlClass = lilv_new_uri(world, LILV_URI_CONTROL_PORT);
    LilvNode* audioClass = lilv_new_uri(world, LILV_URI_AUDIO_PORT);
    for (std::uint32_t i = 0; i < nPorts; ++i) {
        const LilvPort* port = lilv_plugin_get_port_by_index(plugin, i);
        const bool input = lilv_port_is_a(plugin, port, inputClass);
        if (lilv_port_is_a(plugin, port, controlClass)) {
            if (input) {
                // In port order, so parameter k is the k-th input control port.
                controlIndex.push_back(static_cast<int>(i));
                portValues[i] = defaults[i];
            } else {
                outputControls.push_back(static_cast<int>(i));
                portValues[i] = -1.0f; // the plug-in must write it
            }
        } else if (lilv_port_is_a(plugin, port, audioClass)) {
            (input ? audioIn : audioOut).push_back(static_cast<int>(i));
        }
    }
    lilv_node_free(inputClass);
    lilv_node_free(controlClass);
    lilv_node_free(audioClass);
    // Channel count is the number of audio inputs; Run also uses it to index audioOut.
    channels = static_cast<int>(audioIn.size());
    // Found as hosts find it: by its designation (or the older port property).
    if (lilv_plugin_has_latency(plugin))
        latencyIndex = static_cast<int>(lilv_plugin_get_latency_port_index(plugin));

    // maxBlockLength as an atom Int pointing at the maxBlock member; options[1] is the all-zero
    // terminator.
    options[0] = {LV2_OPTIONS_INSTANCE,     0,        urids.Map(LV2_BUF_SIZE__maxBlockLength), sizeof(std::int32_t),
                  urids.Map(LV2_ATOM__Int), &maxBlock};
    options[1] = {LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr};
    mapFeature = {LV2_URID__map, urids.MapFeature()};
    unmapFeature = {LV2_URID__unmap, urids.UnmapFeature()};
    optionsFeature = {LV2_OPTIONS__options, options.data()};
    // When maxBlock is 0 or less the options slot is null, which also ends the list there.
    features = {&mapFeature, &unmapFeature, maxBlock > 0 ? &optionsFeature : nullptr, nullptr};

    // The features live in members because LV2 lets a plug-in keep feature pointers for its whole
    // life.
    instance = lilv_plugin_instantiate(plugin, rate, features.data());
    if (instance == nullptr)
        throw std::runtime_error("instantiation failed");
    // Control ports are connected once; portValues is never resized afterwards, so these addresses
    // hold.
    for (const auto* ports : {&controlIndex, &outputControls})
        for (int i : *ports)
            lilv_instance_connect_port(instance, static_cast<std::uint32_t>(i), &portValues[i]);
    lilv_instance_activate(instance);
}

HostedInstance::~HostedInstance()
{
    if (instance != nullptr) {
        // Deactivated before it is freed, pairing the activation in the constructor.
        lilv_instance_deactivate(instance);
        lilv_instance_free(instance);
    }
}

float HostedInstance::Minimum(int param) const
{
    // Parameter index to port index, then that port's metadata range.
    return minimum[static_cast<std::size_t>(controlIndex[param])];
}
float HostedInstance::Maximum(int param) const
{
    return maximum[static_cast<std::size_t>(controlIndex[param])];
}

void HostedInstance::Run(const std::vector<const float*>& in, const std::vector<float*>& out, std::uint32_t frames)
{
    // Buffers change between calls, so each cycle reconnects them; in and out need at least
    // Channels() entries.
    for (int c = 0; c < channels; ++c) {
        lilv_instance_connect_port(instance, static_cast<std::uint32_t>(audioIn[c]), const_cast<float*>(in[c]));
        lilv_instance_connect_port(instance, static_cast<std::uint32_t>(audioOut[c]), out[c]);
    }
    lilv_instance_run(instance, frames);
}

const void* HostedInstance::GetPortValue(const char* symbol, void* self, std::uint32_t* size, std::uint32_t* type)
{
    // Called by lilv for each port symbol while saving; it hands back the port's float in place as
    // a 4-byte atom Float.
    auto& me = *static_cast<HostedInstance*>(self);
    LilvNode* sym = lilv_new_string(me.host.World(), symbol);
    const LilvPort* port = lilv_plugin_get_port_by_symbol(me.plugin, sym);
    lilv_node_free(sym);
    // An unknown symbol returns null, and that port is left out of the state.
    if (port == nullptr)
        return nullptr;
    *size = sizeof(float);
    *type = me.host.Urids().Map(LV2_ATOM__Float);
    return &me.portValues[lilv_port_get_index(me.plugin, port)];
}

void HostedInstance::SetPortValue(const char* symbol, void* self, const void* value, std::uint32_t size,
                                  std::uint32_t type)
{
    auto& me = *static_cast<HostedInstance*>(self);
    // Anything other than a 4-byte Float is dropped, leaving the port's value as it was.
    if (size != sizeof(float) || type != me.host.Urids().Map(LV2_ATOM__Float))
        return;
    LilvNode* sym = lilv_new_string(me.host.World(), symbol);
    const LilvPort* port = lilv_plugin_get_port_by_symbol(me.plugin, sym);
    lilv_node_free(sym);
    if (port != nullptr)
        std::memcpy(&me.portValues[lilv_port_get_index(me.plugin, port)], value, sizeof(float));
}

std::string HostedInstance::SaveStateText()
{
    UridMap& urids = host.Urids();
    // GetPortValue gets this as its user data; the features are passed on so the plug-in's own
    // save sees the same map.
    LilvState* state = lilv_state_new_from_instance(plugin, instance, urids.MapFeature(), nullptr, nullptr, nullptr,
                                                    nullptr, GetPortValue, this, 0, features.data());
    if (state == nullptr)
        throw std::runtime_error("state save failed");
    // Written as Turtle under a fixed subject URI; the text is lilv's, so it is copied and then
    // given back with lilv_free.
    char* text = lilv_state_to_string(host.World(), urids.MapFeature(), urids.UnmapFeature(), state,
                                      "urn:brelvo:test:state", nullptr);
    lilv_state_free(state);
    if (text == nullptr)
        throw std::runtime_error("state serialisation failed");
    std::string result(text);
    lilv_free(text);
    return result;
}

void HostedInstance::RestoreStateText(const std::string& text, bool withPortValues)
{
    LilvState* state = lilv_state_new_from_string(host.World(), host.Urids().MapFeature(), text.c_str());
    if (state == nullptr)
        throw std::runtime_error("state text does not parse");
    // A null setter makes lilv restore only the plug-in's properties and leave the port values
    // alone.
    lilv_state_restore(state, instance, withPortValues ? SetPortValue : nullptr, this, 0, features.data());
    lilv_state_free(state);
}

namespace {

struct PropertyCollector {
    UridMap* urids;
    std::vector<HostedInstance::StoredProperty>* stored;
};

struct PropertyOffer {
    UridMap* urids;
    const HostedInstance::StoredProperty* property;
};

const LV2_State_Interface* StateInterface(LilvInstance* instance)
{
    const auto* iface =
        static_cast<const LV2_State_Interface*>(lilv_instance_get_extension_data(instance, LV2_STATE__interface));
    if (iface == nullptr)
        throw std::runtime_error("no state interface");
    return iface;
}

} // namespace

int HostedInstance::SaveProperties(std::vector<StoredProperty>& stored)
{
    PropertyCollector collector{&host.Urids(), &stored};
    // Key and type are unmapped back to URI strings and the bytes copied, so a StoredProperty
    // outlives the call; every store succeeds.
    const auto store = [](LV2_State_Handle h, std::uint32_t key, const void* value, std::size_t size,
                          std::uint32_t type, std::uint32_t flags) {
        auto& c = *static_cast<PropertyCollector*>(h);
        const auto* bytes = static_cast<const std::uint8_t*>(value);
        c.stored->push_back({c.urids->Unmap(key), c.urids->Unmap(type), flags, {bytes, bytes + size}});
        return LV2_STATE_SUCCESS;
    };
    return StateInterface(instance)->save(lilv_instance_get_handle(instance), store, &collector,
                                          LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE, features.data());
}

int HostedInstance::RestoreProperty(const StoredProperty& property)
{
    PropertyOffer offer{&host.Urids(), &property};
    const auto retrieve = [](LV2_State_Handle h, std::uint32_t key, std::size_t* size, std::uint32_t* type,
                             std::uint32_t* flags) -> const void* {
        auto& o = *static_cast<PropertyOffer*>(h);
        // Only the offered property's key is answered; any other key gets null, so the plug-in
        // sees exactly one stored property.
        if (key != o.urids->Map(o.property->key.c_str()))
            return nullptr;
        *size = o.property->bytes.size();
        *type = o.urids->Map(o.property->type.c_str());
        *flags = o.property->flags;
        return o.property->bytes.data();
    };
    return StateInterface(instance)->restore(lilv_instance_get_handle(instance), retrieve, &offer, 0, features.data());
}

} // namespace brelvo::lv2test
