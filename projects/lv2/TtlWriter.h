#pragma once
// Writes the bundle's metadata (manifest.ttl and the plug-ins' .ttl) from the parameter table.

#include <string>
#include <string_view>

namespace brelvo::lv2 {

// A port symbol from a parameter name: lower case, every run of other characters one "_",
// none at either end ("Link I/O gain" -> "link_i_o_gain").
std::string PortSymbol(std::string_view name);

// Turtle texts of the two files; both plug-ins are described in the one plug-in file.
std::string ManifestTtl();
std::string PluginTtl();

} // namespace brelvo::lv2
