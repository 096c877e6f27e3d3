// Writes the parameter names of kParamTable, in index order, as a JSON array of strings: the page
// build binds each control to its parameter by name and stamps the index from this list.
// Usage: brelvo_param_names OUT.json

#include <array>
#include <cstdio>
#include <fstream>
#include <string>
#include <string_view>

#include "plugin/Params.h"

namespace {

std::string JsonString(std::string_view text)
{
    std::string out = "\"";
    for (const char c : text) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (static_cast<unsigned char>(c) < 0x20) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", static_cast<unsigned>(c));
            out += escaped;
        } else {
            out += c;
        }
    }
    return out + '"';
}

// Taken at compile time, so the tool needs nothing of the table but its names (its rows may refer
// to code of the plug-in that this tool does not link).
constexpr auto kNames = [] {
    std::array<std::string_view, brelvo::kParamTable.size()> names{};
    for (std::size_t i = 0; i < names.size(); ++i)
        names[i] = brelvo::kParamTable[i].name;
    return names;
}();

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUT.json\n", argv[0]);
        return 2;
    }
    std::string json = "[\n";
    for (std::size_t i = 0; i < kNames.size(); ++i) {
        json += "  " + JsonString(kNames[i]) + (i + 1 < kNames.size() ? ",\n" : "\n");
    }
    json += "]\n";

    std::ofstream out(argv[1], std::ios::binary | std::ios::trunc);
    out << json;
    out.close();
    if (!out) {
        std::fprintf(stderr, "%s: cannot write %s\n", argv[0], argv[1]);
        return 1;
    }
    return 0;
}
