// Settings files: text files in the plug-in's own folder under the user's application-data folder.

#include <dirent.h>
#include <sys/stat.h>

#include <cerrno>
#include <fstream>
#include <memory>

#include <nlohmann/json.hpp>

#include "framework/AppDataFolder.h"
#include "plugin/BrelvoZilk.h"

namespace brelvo {

namespace {

// A caller's name must stay one entry inside the folder: no separator, no "..", no zero byte that would
// cut the name short.
bool IsSafeFileName(std::string_view name)
{
    return !name.empty() && name != "." && name.find('/') == std::string_view::npos &&
           name.find("..") == std::string_view::npos && name.find('\0') == std::string_view::npos;
}

// Creates the folder and any missing parent, each readable, writable and searchable by its owner only.
void CreateFolderForOwner(const std::string& folder)
{
    for (std::size_t slash = folder.find('/', 1);; slash = folder.find('/', slash + 1)) {
        const std::string part = folder.substr(0, slash);
        if (mkdir(part.c_str(), S_IRWXU) != 0 && errno != EEXIST)
            return;
        if (slash == std::string::npos)
            return;
    }
}

bool IsRegularFile(const std::string& path)
{
    struct stat st {};
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

constexpr std::string_view kSettingsSuffix = ".settings";

} // namespace

void BrelvoZilk::WriteSettingsFile(std::string content, std::string name, std::string extension)
{
    const std::string folder = AppDataFolder(Config().pluginName);
    const std::string fileName = name + "." + extension;
    if (folder.empty() || !IsSafeFileName(fileName))
        return;
    // Without the folder the file does not open and nothing is written.
    std::ofstream file(folder + "/" + fileName, std::ios::binary | std::ios::trunc);
    if (file)
        file.write(content.data(), static_cast<std::streamsize>(content.size()));
}

void BrelvoZilk::ReadSettingsFiles()
{
    const std::string folder = AppDataFolder(Config().pluginName);
    if (folder.empty())
        return;
    struct stat st {};
    if (stat(folder.c_str(), &st) != 0)
        CreateFolderForOwner(folder);

    const std::unique_ptr<DIR, int (*)(DIR*)> listing(opendir(folder.c_str()), closedir);
    if (!listing)
        return;
    while (const dirent* entry = readdir(listing.get())) {
        const std::string_view name = entry->d_name;
        if (!name.ends_with(kSettingsSuffix))
            continue;
        const std::string path = folder + "/" + std::string(name);
        // Only a regular file is opened (a named pipe would block here for good); anything else reads as
        // empty input, which the parser refuses like an unreadable file.
        std::ifstream file;
        if (IsRegularFile(path))
            file.open(path, std::ios::binary);
        // What a settings file holds is not used yet; a file that is not one JSON value raises the parse error.
        [[maybe_unused]] const nlohmann::json settings = nlohmann::json::parse(file);
    }
}

} // namespace brelvo
