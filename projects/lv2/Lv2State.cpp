/*
 * Saves and restores the plug-in's state as one atom:Chunk property, keyed by the URID of
 * kStateKeyUri. Both directions first map the key and the chunk type through the host's URID map.
 * If either function is missing, there is no map or a URID comes back 0, they report a missing
 * feature. Save serialises into a ByteChunk and hands its bytes to the host. Restore copies the
 * host's bytes into a ByteChunk and checks them with ParseStateText before ReadStateChunk changes
 * the plug-in, then marks the instance to follow its control ports.
 */
#include "projects/lv2/Lv2State.h"

#include <climits>
#include <exception>

#include <lv2/atom/atom.h>

#include "framework/ByteChunk.h"
#include "plugin/StateChunk.h"

namespace brelvo::lv2 {

namespace {

struct StateUrids {
    LV2_URID key = 0;
    LV2_URID chunk = 0;
};

bool MapUrids(const Lv2Instance& instance, StateUrids& urids)
{
    LV2_URID_Map* map = instance.Features().map;
    if (map == nullptr)
        return false;
    urids.key = map->map(map->handle, kStateKeyUri);
    urids.chunk = map->map(map->handle, LV2_ATOM__Chunk);
    // A URID of 0 means the host mapped nothing, so it cannot key a property.
    return urids.key != 0 && urids.chunk != 0;
}

} // namespace

LV2_State_Status SaveState(Lv2Instance& instance, LV2_State_Store_Function store, LV2_State_Handle handle) noexcept
{
    StateUrids urids;
    if (store == nullptr || !MapUrids(instance, urids))
        return LV2_STATE_ERR_NO_FEATURE;
    try {
        ByteChunk chunk;
        // An empty chunk counts as failure, so the host never stores a zero-length property.
        if (!instance.Plugin().WriteStateChunk(chunk) || chunk.Size() <= 0)
            return LV2_STATE_ERR_UNKNOWN;
        // POD and portable tell the host the bytes are plain data without pointers or
        // machine-specific content, so it may copy them and carry them to another machine.
        return store(handle, urids.key, chunk.Data(), static_cast<std::size_t>(chunk.Size()), urids.chunk,
                     LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE);
    } catch (const std::exception&) {
        return LV2_STATE_ERR_UNKNOWN;
    }
}

LV2_State_Status RestoreState(Lv2Instance& instance, LV2_State_Retrieve_Function retrieve,
                              LV2_State_Handle handle) noexcept
{
    StateUrids urids;
    if (retrieve == nullptr || !MapUrids(instance, urids))
        return LV2_STATE_ERR_NO_FEATURE;
    std::size_t size = 0;
    std::uint32_t type = 0;
    std::uint32_t flags = 0;
    const void* data = retrieve(handle, urids.key, &size, &type, &flags);
    if (data == nullptr)
        return LV2_STATE_ERR_NO_PROPERTY;
    if (type != urids.chunk)
        return LV2_STATE_ERR_BAD_TYPE;
    // PutBytes takes an int, so larger data is refused before the cast could wrap.
    if (size > static_cast<std::size_t>(INT_MAX))
        return LV2_STATE_ERR_UNKNOWN;
    try {
        ByteChunk chunk;
        chunk.PutBytes(data, static_cast<int>(size));
        // A chunk the plug-in would refuse is a failed restore, and nothing changes.
        if (!ParseStateText(LocateStateText(chunk, 0).text, instance.Plugin()))
            return LV2_STATE_ERR_UNKNOWN;
        instance.Plugin().ReadStateChunk(chunk, 0);
        // Set only after ReadStateChunk returned, so a restore that throws leaves the ports out of
        // it.
        instance.FollowPortsAfterRestore();
        return LV2_STATE_SUCCESS;
    } catch (const std::exception&) {
        return LV2_STATE_ERR_UNKNOWN;
    }
}

} // namespace brelvo::lv2
