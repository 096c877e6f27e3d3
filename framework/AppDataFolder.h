#pragma once
// Where a plug-in keeps its own files for the user.

#include <string>
#include <string_view>

namespace brelvo {

// The user's application-data folder with the plug-in's name appended: $XDG_DATA_HOME, else
// ~/.local/share, then "/" and the name. A relative $XDG_DATA_HOME is ignored, as the XDG rules say.
// Empty when no absolute base folder is known. Any thread.
std::string AppDataFolder(std::string_view pluginName);

} // namespace brelvo
