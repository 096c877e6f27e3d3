// The LV2 entry point: the one symbol this shared object exports, and the C callbacks behind it.

#include <cstdint>
#include <memory>
#include <string_view>

#include <lv2/core/lv2.h>
#include <lv2/state/state.h>

#include "projects/lv2/HostFeatures.h"
#include "projects/lv2/Lv2Instance.h"
#include "projects/lv2/Lv2Layout.h"
#include "projects/lv2/Lv2State.h"

namespace brelvo::lv2 {
namespace {

Lv2Instance& Self(LV2_Handle handle)
{
    return *static_cast<Lv2Instance*>(handle);
}

// Host thread. No exception may reach the host: a failure is a null instance.
template <int Channels>
LV2_Handle Instantiate(const LV2_Descriptor*, double rate, const char*, const LV2_Feature* const* features)
{
    try {
        return new Lv2Instance(Channels, rate, ReadHostFeatures(features));
    } catch (...) {
        return nullptr;
    }
}

// Audio thread (or the host's, never during Run).
void ConnectPort(LV2_Handle handle, uint32_t port, void* data)
{
    Self(handle).ConnectPort(port, data);
}

// Host thread.
void Activate(LV2_Handle handle)
{
    try {
        Self(handle).Activate();
    } catch (...) {
        // Set-up failed (memory): the instance keeps its previous set-up and stays usable.
    }
}

// Audio thread.
void Run(LV2_Handle handle, uint32_t nFrames)
{
    Self(handle).Run(nFrames);
}

// Host thread.
void Deactivate(LV2_Handle handle)
{
    Self(handle).Deactivate();
}

// Host thread.
void Cleanup(LV2_Handle handle)
{
    delete static_cast<Lv2Instance*>(handle);
}

// Any thread but an instantiation one; may overlap Run.
LV2_State_Status Save(LV2_Handle handle, LV2_State_Store_Function store, LV2_State_Handle stateHandle, uint32_t,
                      const LV2_Feature* const*)
{
    return SaveState(Self(handle), store, stateHandle);
}

// Host thread, never during Run.
LV2_State_Status Restore(LV2_Handle handle, LV2_State_Retrieve_Function retrieve, LV2_State_Handle stateHandle,
                         uint32_t, const LV2_Feature* const*)
{
    return RestoreState(Self(handle), retrieve, stateHandle);
}

const LV2_State_Interface kStateInterface = {Save, Restore};

// Any thread.
const void* ExtensionData(const char* uri)
{
    if (uri != nullptr && std::string_view(uri) == LV2_STATE__interface)
        return &kStateInterface;
    return nullptr;
}

const LV2_Descriptor kDescriptors[] = {
    {kVariants[0].uri, Instantiate<1>, ConnectPort, Activate, Run, Deactivate, Cleanup, ExtensionData},
    {kVariants[1].uri, Instantiate<2>, ConnectPort, Activate, Run, Deactivate, Cleanup, ExtensionData},
};
static_assert(kVariants[0].channels == 1 && kVariants[1].channels == 2);

} // namespace
} // namespace brelvo::lv2

// Discovery: any thread.
extern "C" LV2_SYMBOL_EXPORT const LV2_Descriptor* lv2_descriptor(uint32_t index)
{
    constexpr auto count = sizeof(brelvo::lv2::kDescriptors) / sizeof(brelvo::lv2::kDescriptors[0]);
    return index < count ? &brelvo::lv2::kDescriptors[index] : nullptr;
}
