// The LV2 UI's entry point: the one symbol this shared object exports, and the C callbacks behind it.
// The host calls all of them on its UI thread.

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include <lv2/ui/ui.h>

#include "projects/lv2/Lv2Layout.h"
#include "projects/lv2/ui/EditorUi.h"
#include "projects/lv2/ui/X11Ui.h"

namespace brelvo::lv2 {
namespace {

EditorUi& Self(LV2UI_Handle handle)
{
    return *static_cast<EditorUi*>(handle);
}

int ChannelsOf(const char* pluginUri)
{
    for (const Variant& variant : kVariants)
        if (pluginUri != nullptr && std::strcmp(pluginUri, variant.uri) == 0)
            return variant.channels;
    return 0;
}

// No exception may reach the host: a failure is a null UI.
// The host's ui:touch, when it offers one.
const LV2UI_Touch* TouchFeature(const LV2_Feature* const* features)
{
    for (auto f = features; f != nullptr && *f != nullptr; ++f)
        if ((*f)->URI != nullptr && std::strcmp((*f)->URI, LV2_UI__touch) == 0 && (*f)->data != nullptr)
            return static_cast<const LV2UI_Touch*>((*f)->data);
    return nullptr;
}

LV2UI_Handle Instantiate(const LV2UI_Descriptor*, const char* pluginUri, const char*, LV2UI_Write_Function write,
                         LV2UI_Controller controller, LV2UI_Widget* widget, const LV2_Feature* const* features)
{
    const int channels = ChannelsOf(pluginUri);
    if (channels == 0 || write == nullptr)
        return nullptr;
    try {
        if (widget != nullptr)
            *widget = nullptr; // the page lives in the browser, not in a host window
        return new EditorUi(channels, write, controller, TouchFeature(features));
    } catch (...) {
        return nullptr;
    }
}

void Cleanup(LV2UI_Handle handle)
{
    delete static_cast<EditorUi*>(handle);
}

// Control ports arrive as one float each (format 0); nothing else is subscribed.
bool ControlValue(uint32_t bufferSize, uint32_t format, const void* buffer, float& value)
{
    if (format != 0 || bufferSize != sizeof(float) || buffer == nullptr)
        return false;
    std::memcpy(&value, buffer, sizeof value);
    return true;
}

// Hosts have called port_event and idle after cleanup with the handle nulled: every callback ignores a
// null handle, idle and show answering that there is no UI.

void PortEvent(LV2UI_Handle handle, uint32_t port, uint32_t bufferSize, uint32_t format, const void* buffer)
{
    if (handle == nullptr)
        return;
    if (float value = 0.0f; ControlValue(bufferSize, format, buffer, value))
        Self(handle).PortEvent(port, value);
}

int Show(LV2UI_Handle handle)
{
    return handle == nullptr ? 1 : Self(handle).Show();
}
int Hide(LV2UI_Handle handle)
{
    return handle == nullptr ? 0 : Self(handle).Hide();
}

int Idle(LV2UI_Handle handle)
{
    if (handle == nullptr)
        return 1;
    try {
        return Self(handle).Idle();
    } catch (...) {
        return 0; // the failed step is retried at the next idle
    }
}

const LV2UI_Show_Interface kShowInterface = {Show, Hide};
const LV2UI_Idle_Interface kIdleInterface = {Idle};

const void* ExtensionData(const char* uri)
{
    if (uri == nullptr)
        return nullptr;
    const std::string_view name(uri);
    if (name == LV2_UI__showInterface)
        return &kShowInterface;
    if (name == LV2_UI__idleInterface)
        return &kIdleInterface;
    return nullptr;
}

const LV2UI_Descriptor kDescriptor = {kUiUri, Instantiate, Cleanup, PortEvent, ExtensionData};

// The embedded editor: the same callbacks over an X11Ui.

X11Ui& X11Self(LV2UI_Handle handle)
{
    return *static_cast<X11Ui*>(handle);
}

const void* FeatureData(const LV2_Feature* const* features, const char* uri)
{
    for (; features != nullptr && *features != nullptr; ++features)
        if (std::strcmp((*features)->URI, uri) == 0)
            return (*features)->data;
    return nullptr;
}

LV2UI_Handle InstantiateX11(const LV2UI_Descriptor*, const char* pluginUri, const char* bundlePath,
                            LV2UI_Write_Function write, LV2UI_Controller controller, LV2UI_Widget* widget,
                            const LV2_Feature* const* features)
{
    const int channels = ChannelsOf(pluginUri);
    const void* parent = FeatureData(features, LV2_UI__parent);
    if (channels == 0 || write == nullptr || parent == nullptr || widget == nullptr || bundlePath == nullptr)
        return nullptr;
    try {
        std::string program(bundlePath);
        if (!program.empty() && program.back() != '/')
            program += '/';
        program += kEditorViewName;
        auto* ui = new X11Ui(channels, write, controller, reinterpret_cast<XID>(parent),
                             static_cast<const LV2UI_Resize*>(FeatureData(features, LV2_UI__resize)),
                             TouchFeature(features), program);
        *widget = reinterpret_cast<LV2UI_Widget>(ui->Widget());
        return ui;
    } catch (...) {
        return nullptr; // no X display: the host shows its own controls
    }
}

void CleanupX11(LV2UI_Handle handle)
{
    delete static_cast<X11Ui*>(handle);
}

void PortEventX11(LV2UI_Handle handle, uint32_t port, uint32_t bufferSize, uint32_t format, const void* buffer)
{
    if (handle == nullptr)
        return;
    if (float value = 0.0f; ControlValue(bufferSize, format, buffer, value))
        X11Self(handle).PortEvent(port, value);
}

int IdleX11(LV2UI_Handle handle)
{
    if (handle == nullptr)
        return 1;
    try {
        return X11Self(handle).Idle();
    } catch (...) {
        return 0;
    }
}

const LV2UI_Idle_Interface kX11IdleInterface = {IdleX11};

const void* ExtensionDataX11(const char* uri)
{
    return uri != nullptr && std::string_view(uri) == LV2_UI__idleInterface ? &kX11IdleInterface : nullptr;
}

const LV2UI_Descriptor kX11Descriptor = {kX11UiUri, InstantiateX11, CleanupX11, PortEventX11, ExtensionDataX11};

} // namespace
} // namespace brelvo::lv2

// Discovery: any thread.
extern "C" LV2_SYMBOL_EXPORT const LV2UI_Descriptor* lv2ui_descriptor(uint32_t index)
{
    switch (index) {
    case 0: return &brelvo::lv2::kDescriptor;
    case 1: return &brelvo::lv2::kX11Descriptor;
    default: return nullptr;
    }
}
