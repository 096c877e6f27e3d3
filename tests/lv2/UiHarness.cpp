/*
 * Hosts one LV2 UI for tests by finding its binary through lilv, loading it with dlopen, picking
 * its descriptor by URI and instantiating it. Run, on a thread of its own, repeats a loop: it runs
 * tasks queued by OnUiThread, echoes the UI's writes back as port events, then calls idle, every 5
 * ms. Show, Hide and PortEvents queue work on that thread and block until it has run. Write and
 * TouchPort record under the mutex, then call the user callback after the lock is released. A
 * callback that called Show, Hide or PortEvents would wait on the very thread that is running it.
 */
#include "lv2/UiHarness.h"

#include <dlfcn.h>
#include <lilv/lilv.h>
#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <sstream>
#include <stdexcept>

#include "lv2/LilvHost.h"

namespace brelvo::lv2test {

namespace fs = std::filesystem;

FakeBrowser::FakeBrowser()
{
    // mkdtemp rewrites the XXXXXX in place, so the string's own buffer is passed and then kept as
    // the folder.
    std::string pattern = (fs::temp_directory_path() / "brelvo-browser-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr)
        throw std::runtime_error("cannot create a folder for the fake browser");
    folder = pattern;
    const fs::path script = fs::path(folder) / "xdg-open";
    {
        // The launcher hands over a private forwarding page; the address is inside it.
        std::ofstream out(script);
        // The script takes the argument of location.replace("...") out of the page file given as
        // $1 and appends it to "opened", one line per opening.
        out << "#!/bin/sh\n"
            << "sed -n 's/.*location.replace(\"\\(.*\\)\").*/\\1/p' \"$1\" >> '" << folder << "/opened'\n";
    }
    // The script must be executable before anything on the new PATH can run it.
    fs::permissions(script, fs::perms::owner_all);
    const char* path = getenv("PATH");
    oldPath = path != nullptr ? path : "";
    // Prepending puts this xdg-open ahead of any system one; an unset PATH is treated as empty.
    setenv("PATH", (folder + ":" + oldPath).c_str(), 1);
}

FakeBrowser::~FakeBrowser()
{
    // PATH is restored before the folder goes, so no lookup is pointed at a folder that no longer
    // exists.
    setenv("PATH", oldPath.c_str(), 1);
    std::error_code ignored;
    fs::remove_all(folder, ignored);
}

std::vector<std::string> FakeBrowser::Opened() const
{
    std::vector<std::string> urls;
    // The file is read afresh on each call; before any opening it does not exist and the list is
    // empty.
    std::ifstream in(fs::path(folder) / "opened");
    for (std::string line; std::getline(in, line);)
        if (!line.empty())
            urls.push_back(line);
    return urls;
}

namespace {

// The UI binary lilv finds for the plug-in: UI `uiUri`, or where that is empty the one declaring the
// show interface (then `uiUri` becomes its URI).
std::string UiBinaryPath(const std::string& pluginUri, std::string& uiUri)
{
    // This must come before lilv_world_load_all so the world includes the build-tree bundle.
    UseBuildTreeBundle();
    LilvWorld* world = lilv_world_new();
    lilv_world_load_all(world);
    LilvNode* uri = lilv_new_uri(world, pluginUri.c_str());
    LilvNode* extensionData = lilv_new_uri(world, LV2_CORE__extensionData);
    LilvNode* showInterface = lilv_new_uri(world, LV2_UI__showInterface);
    std::string path;
    if (const LilvPlugin* plugin = lilv_plugins_get_by_uri(lilv_world_get_all_plugins(world), uri)) {
        LilvUIs* uis = lilv_plugin_get_uis(plugin);
        LILV_FOREACH(uis, i, uis)
        {
            const LilvUI* ui = lilv_uis_get(uis, i);
            // With no URI asked for, the first UI whose URI has lv2:extensionData ui:showInterface
            // is chosen; otherwise only an exact URI match counts. The first match ends the
            // search.
            const bool chosen = uiUri.empty() ? lilv_world_ask(world, lilv_ui_get_uri(ui), extensionData, showInterface)
                                              : uiUri == lilv_node_as_uri(lilv_ui_get_uri(ui));
            if (!chosen)
                continue;
            char* file = lilv_file_uri_parse(lilv_node_as_uri(lilv_ui_get_binary_uri(ui)), nullptr);
            path = file;
            lilv_free(file);
            // The chosen URI is written back so that LoadDescriptor looks for the same UI.
            uiUri = lilv_node_as_uri(lilv_ui_get_uri(ui));
            break;
        }
        lilv_uis_free(uis);
    }
    lilv_node_free(showInterface);
    lilv_node_free(extensionData);
    lilv_node_free(uri);
    lilv_world_free(world);
    // An unknown plug-in and a plug-in with no matching UI both end here.
    if (path.empty())
        throw std::runtime_error("the bundle declares no such UI for " + pluginUri);
    return path;
}

// Loads `binary` into `library` and finds UI `uiUri` in it.
const LV2UI_Descriptor* LoadDescriptor(const std::string& binary, const std::string& uiUri, void*& library)
{
    // RTLD_NOW makes an unresolved symbol fail here instead of at a later call; RTLD_LOCAL keeps
    // the UI's symbols out of the global namespace.
    library = dlopen(binary.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr)
        throw std::runtime_error(std::string("cannot load the UI: ") + dlerror());
    const auto entry = reinterpret_cast<LV2UI_DescriptorFunction>(dlsym(library, "lv2ui_descriptor"));
    if (entry == nullptr)
        throw std::runtime_error("the UI exports no lv2ui_descriptor");
    const LV2UI_Descriptor* descriptor = nullptr;
    // Descriptors are numbered from 0; the first null ends the list.
    for (uint32_t i = 0; (descriptor = entry(i)) != nullptr; ++i)
        if (uiUri == descriptor->URI)
            return descriptor;
    throw std::runtime_error("the UI binary has no descriptor for " + uiUri);
}

} // namespace

const LV2UI_Descriptor& UiDescriptor(const std::string& pluginUri, const std::string& uiUri)
{
    std::string uri = uiUri;
    void* library = nullptr;
    // The library handle is dropped without dlclose, which keeps the binary loaded so the returned
    // descriptor stays valid.
    return *LoadDescriptor(UiBinaryPath(pluginUri, uri), uri, library);
}

UiHarness::UiHarness(const std::string& pluginUri, UiChoice choice)
{
    std::string uiUri = choice.uiUri;
    const std::string binary = UiBinaryPath(pluginUri, uiUri);
    descriptor = LoadDescriptor(binary, uiUri, library);

    show = static_cast<const LV2UI_Show_Interface*>(descriptor->extension_data(LV2_UI__showInterface));
    idle = static_cast<const LV2UI_Idle_Interface*>(descriptor->extension_data(LV2_UI__idleInterface));
    // Only a UI chosen by URI may lack show; every UI must offer idle, because Run calls it.
    if ((show == nullptr && choice.uiUri.empty()) || idle == nullptr)
        throw std::runtime_error("the UI lacks the show or idle interface");

    // The idle feature carries no data; it tells the UI that the host will call idle.
    const LV2_Feature idleFeature = {LV2_UI__idleInterface, nullptr};
    const LV2_Feature touch = {LV2_UI__touch, &touchFeature};
    // The array points at locals of this constructor and at the by-value choice, which outlive the
    // instantiate call; touchFeature is a member and lasts as long as the harness.
    std::vector<const LV2_Feature*> features{&idleFeature};
    if (choice.offerTouch)
        features.push_back(&touch);
    for (const LV2_Feature& feature : choice.features)
        features.push_back(&feature);
    features.push_back(nullptr);
    // A bundle path taken from the binary ends with a slash.
    const std::string bundle =
        choice.bundlePath.empty() ? fs::path(binary).parent_path().string() + "/" : choice.bundlePath;
    instantiateStart = std::chrono::steady_clock::now();
    handle =
        descriptor->instantiate(descriptor, pluginUri.c_str(), bundle.c_str(), Write, this, &widget, features.data());
    instantiateEnd = std::chrono::steady_clock::now();
    if (handle == nullptr)
        throw std::runtime_error("the UI did not instantiate");
    // The thread starts only once handle is set, because Run passes handle to idle and port_event.
    thread = std::thread([this] { Run(); });
}

UiHarness::~UiHarness()
{
    // Stopping and joining before cleanup ensures no idle or port_event call overlaps the UI's
    // cleanup.
    stopping = true;
    thread.join();
    descriptor->cleanup(handle);
    // The UI links with nodelete, so this only drops our reference.
    dlclose(library);
}

void UiHarness::OnWrite(std::function<void(PortWrite)> callback)
{
    std::lock_guard<std::mutex> lock(mutex);
    onWrite = std::move(callback);
}

void UiHarness::OnTouch(std::function<void(Touch)> callback)
{
    std::lock_guard<std::mutex> lock(mutex);
    onTouch = std::move(callback);
}

void UiHarness::TouchPort(LV2UI_Feature_Handle handle, uint32_t port, bool grabbed)
{
    auto& self = *static_cast<UiHarness*>(handle);
    std::function<void(Touch)> callback;
    Touch touch{};
    {
        std::lock_guard<std::mutex> lock(self.mutex);
        // afterWrites is the count of writes recorded before this touch, e.g. 3 when a grab
        // follows three writes.
        touch = {port, grabbed, self.writes.size()};
        self.touches.push_back(touch);
        // The callback is copied under the lock and called after its release, so it may call
        // Writes or Touches without deadlocking on the non-recursive mutex.
        callback = self.onTouch;
    }
    if (callback)
        callback(touch);
}

void UiHarness::Write(LV2UI_Controller controller, uint32_t port, uint32_t size, uint32_t protocol, const void* buffer)
{
    auto& self = *static_cast<UiHarness*>(const_cast<void*>(controller));
    if (size != sizeof(float) || protocol != 0)
        throw std::logic_error("a write that is not one float");
    const PortWrite write{port, *static_cast<const float*>(buffer)};
    std::function<void(PortWrite)> callback;
    {
        std::lock_guard<std::mutex> lock(self.mutex);
        self.writes.push_back(write);
        callback = self.onWrite;
    }
    // echoes is only touched on the UI thread, where the UI calls Write, so it needs no lock; the
    // echo goes out on Run's next pass.
    self.echoes.push_back(write);
    if (callback)
        callback(write);
}

void UiHarness::OnUiThread(std::function<void()> task)
{
    std::promise<void> finished;
    auto result = finished.get_future();
    {
        std::lock_guard<std::mutex> lock(mutex);
        // Capturing task and finished by reference works because result.get keeps this frame alive
        // until set_value has run.
        tasks.push_back([&] {
            task();
            finished.set_value();
        });
    }
    result.get();
}

int UiHarness::Show()
{
    if (show == nullptr)
        throw std::logic_error("the UI has no show interface");
    int status = 0;
    OnUiThread([&] {
        status = show->show(handle);
        // Clearing closed lets Run resume idling a UI that had reported itself closed.
        closed = false;
    });
    return status;
}

int UiHarness::Hide()
{
    if (show == nullptr)
        throw std::logic_error("the UI has no show interface");
    int status = 0;
    OnUiThread([&] { status = show->hide(handle); });
    return status;
}

void UiHarness::PortEvents(const std::vector<PortWrite>& events)
{
    OnUiThread([&] {
        for (const PortWrite& e : events)
            descriptor->port_event(handle, e.port, sizeof(float), 0, &e.value);
    });
}

std::vector<PortWrite> UiHarness::Writes() const
{
    std::lock_guard<std::mutex> lock(mutex);
    return writes;
}

std::vector<Touch> UiHarness::Touches() const
{
    std::lock_guard<std::mutex> lock(mutex);
    return touches;
}

std::vector<float> UiHarness::WritesTo(std::uint32_t port) const
{
    std::vector<float> values;
    // Filters a copied snapshot, so the lock is not held while filtering.
    for (const PortWrite& w : Writes())
        if (w.port == port)
            values.push_back(w.value);
    return values;
}

void UiHarness::Run()
{
    while (!stopping) {
        std::deque<std::function<void()>> now;
        {
            std::lock_guard<std::mutex> lock(mutex);
            // Swapping takes the whole queue at once, so tasks run without the lock and later
            // queueing does not wait on them.
            now.swap(tasks);
        }
        for (auto& task : now)
            task();
        // What the UI wrote comes back as the host's port value, as in hosts that echo.
        for (const PortWrite& e : std::exchange(echoes, {}))
            descriptor->port_event(handle, e.port, sizeof(float), 0, &e.value);
        // A host stops idling a UI that reported itself closed.
        if (!closed && !idlePaused) {
            // closed stays set until the next Show, and idles counts only calls actually made,
            // none while paused or closed.
            closed = idle->idle(handle) != 0;
            ++idles;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

} // namespace brelvo::lv2test
