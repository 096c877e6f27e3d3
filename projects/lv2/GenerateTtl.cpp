// brelvo_lv2_ttl OUTDIR: writes manifest.ttl and the plug-ins' .ttl into the bundle folder at build
// time, so the metadata always matches the parameter table compiled into the plug-in.

#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>

#include "projects/lv2/Lv2Layout.h"
#include "projects/lv2/TtlWriter.h"

namespace {

// Writes beside the target and renames, so a failed build never leaves a half-written file.
void WriteFile(const std::filesystem::path& path, const std::string& text)
{
    const std::filesystem::path temp = path.string() + ".tmp";
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        out << text;
        out.close();
        if (!out)
            throw std::runtime_error("cannot write " + temp.string());
    }
    std::filesystem::rename(temp, path);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::cerr << "usage: brelvo_lv2_ttl BUNDLE_DIR\n";
        return 2;
    }
    try {
        const std::filesystem::path dir = argv[1];
        std::filesystem::create_directories(dir);
        WriteFile(dir / "manifest.ttl", brelvo::lv2::ManifestTtl());
        WriteFile(dir / std::string(brelvo::lv2::kPluginTtlName), brelvo::lv2::PluginTtl());
    } catch (const std::exception& e) {
        std::cerr << "brelvo_lv2_ttl: " << e.what() << '\n';
        return 1;
    }
    return 0;
}
