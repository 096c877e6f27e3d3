#pragma once
// The LV2 state extension: the plug-in's state chunk stored as one property.

#include <lv2/state/state.h>

#include "projects/lv2/Lv2Instance.h"

namespace brelvo::lv2 {

// Any thread but an instantiation one; may run alongside Run. Stores the chunk under kStateKeyUri
// as an atom:Chunk.
LV2_State_Status SaveState(Lv2Instance& instance, LV2_State_Store_Function store, LV2_State_Handle handle) noexcept;

// Host thread, never during Run (instantiation class). Hands the stored chunk to ReadStateChunk; a chunk
// the plug-in refuses is an error and changes nothing. After a restore the next cycle makes the plug-in
// follow the control ports, which the host restores from its own copy.
LV2_State_Status RestoreState(Lv2Instance& instance, LV2_State_Retrieve_Function retrieve,
                              LV2_State_Handle handle) noexcept;

} // namespace brelvo::lv2
