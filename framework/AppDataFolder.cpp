/*
 * Builds a plug-in's per-user data folder from $XDG_DATA_HOME or from the home folder. The home
 * folder comes from $HOME or, failing that, from the password database entry of the current user.
 */
#include "framework/AppDataFolder.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

namespace brelvo {

namespace {

bool IsAbsolute(const char* path)
{
    return path != nullptr && path[0] == '/';
}

std::string HomeFolder()
{
    if (const char* home = std::getenv("HOME"); IsAbsolute(home))
        return home;
    // No usable $HOME (a service account, a stripped environment): the password database knows it.
    long size = sysconf(_SC_GETPW_R_SIZE_MAX);
    // sysconf returns -1 when no limit is defined, so a 16384-byte buffer is used instead.
    std::vector<char> buf(static_cast<std::size_t>(size > 0 ? size : 16384));
    passwd entry{};
    passwd* found = nullptr;
    if (getpwuid_r(getuid(), &entry, buf.data(), buf.size(), &found) == 0 && found != nullptr &&
        IsAbsolute(found->pw_dir))
        return found->pw_dir;
    return {};
}

} // namespace

std::string AppDataFolder(std::string_view pluginName)
{
    std::string base;
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); IsAbsolute(xdg)) {
        base = xdg;
    } else if (std::string home = HomeFolder(); !home.empty()) {
        base = home + "/.local/share";
    } else {
        return {};
    }
    // Trailing slashes are trimmed so exactly one separator precedes the name: "/data/" yields
    // "/data/" + name, and a bare "/" gets no second slash.
    while (base.size() > 1 && base.back() == '/')
        base.pop_back();
    if (base != "/")
        base += '/';
    base += pluginName;
    return base;
}

} // namespace brelvo
