/*
 * Fills the configuration record the framework base is built from, taking names, codes, channel
 * layouts and editor size from the identity constants.
 */
#include "plugin/Identity.h"

#include "plugin/Params.h"

namespace brelvo {

PluginConfig MakeConfig()
{
    PluginConfig c;
    c.nParams = kNumParams;
    c.nPresets = 1;
    c.channelIO = kChannelIO;
    c.pluginName = kPluginName;
    c.productName = kProductName;
    c.makerName = kMakerName;
    c.version = kVersion;
    c.pluginCode = kPluginCode;
    c.makerCode = kMakerCode;
    c.latency = 0;
    c.midiIn = false;
    c.midiOut = false;
    c.mpe = false;
    c.stateChunks = true;
    c.pluginType = 0;
    c.hasEditor = true;
    c.editorWidth = kEditorWidth;
    c.editorHeight = kEditorHeight;
    // The host may resize the editor within 400 to 1600 wide and 300 to 1200 high, around the 800
    // by 600 start.
    c.minWidth = 400;
    c.maxWidth = 1600;
    c.minHeight = 300;
    c.maxHeight = 1200;
    c.hostResize = true;
    c.bundleId = ""; // only the macOS bundle carries one (kMacBundleId)
    return c;
}

} // namespace brelvo
