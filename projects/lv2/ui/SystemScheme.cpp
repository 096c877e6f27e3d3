/*
 * Works out whether the page will take the dark scheme from three sources: GTK 3's settings.ini
 * files, the theme name a running XSETTINGS manager publishes for the default screen, and the
 * GTK_THEME variable. SystemPrefersDark reads the files in order into one GtkFileSettings, so
 * later files override earlier ones. It then prefers the manager's theme name over the files' name
 * and hands all three to IsDarkScheme. ReadGtkSettingsIni and XSettingsThemeName only parse the
 * text and bytes they are given, so they can be fed without a display.
 */
#include "projects/lv2/ui/SystemScheme.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <vector>

#include "editor/PageScheme.h"

namespace brelvo::lv2 {

namespace {

std::string_view Trimmed(std::string_view text)
{
    // Only spaces, tabs and carriage returns are stripped, so CRLF files parse too; a blank line
    // yields an empty view.
    const auto first = text.find_first_not_of(" \t\r");
    if (first == std::string_view::npos)
        return {};
    const auto last = text.find_last_not_of(" \t\r");
    return text.substr(first, last - first + 1);
}

bool IsTrue(std::string_view value)
{
    // Any other spelling, including "false", "0" or an empty value, reads as false, so a later
    // file can switch preferDark off.
    return value == "1" || value == "true" || value == "TRUE" || value == "True" || value == "yes";
}

// The files GTK 3 reads, weakest first: the system's, XDG_CONFIG_DIRS (first listed wins), the user's.
std::vector<std::string> SettingsFiles()
{
    std::vector<std::string> files{"/etc/gtk-3.0/settings.ini"};
    const char* dirs = std::getenv("XDG_CONFIG_DIRS");
    std::vector<std::string> listed;
    // Empty segments are skipped: "/a::/b" lists /a, then /b.
    std::stringstream split(dirs != nullptr && *dirs != '\0' ? dirs : "/etc/xdg");
    for (std::string dir; std::getline(split, dir, ':');)
        if (!dir.empty())
            listed.push_back(dir + "/gtk-3.0/settings.ini");
    // Reversed so the first-listed directory comes last and wins: for "/a:/b" the order is /etc,
    // /b, /a.
    files.insert(files.end(), listed.rbegin(), listed.rend());
    const char* config = std::getenv("XDG_CONFIG_HOME");
    const char* home = std::getenv("HOME");
    // A non-empty XDG_CONFIG_HOME replaces HOME/.config; with neither set, no user file is read.
    if (config != nullptr && *config != '\0')
        files.push_back(std::string(config) + "/gtk-3.0/settings.ini");
    else if (home != nullptr && *home != '\0')
        files.push_back(std::string(home) + "/.config/gtk-3.0/settings.ini");
    return files;
}

// The running settings manager's theme name for `display`'s default screen (empty without one).
std::string ManagerThemeName(Display* display)
{
    // The selection is per screen, e.g. _XSETTINGS_S0 for screen 0.
    const std::string selection = "_XSETTINGS_S" + std::to_string(DefaultScreen(display));
    const Window owner = XGetSelectionOwner(display, XInternAtom(display, selection.c_str(), False));
    if (owner == None)
        return {};
    const Atom settings = XInternAtom(display, "_XSETTINGS_SETTINGS", False);
    Atom type = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long left = 0;
    unsigned char* data = nullptr;
    // The owner may vanish meanwhile: the caller traps errors.
    if (XGetWindowProperty(display, owner, settings, 0, 64 * 1024, False, settings, &type, &format, &count, &left,
                           &data) != Success ||
        data == nullptr)
        return {};
    // Only 8-bit data is parsed as bytes; any other format gives an empty name.
    std::string name = format == 8 ? XSettingsThemeName(data, count) : std::string();
    XFree(data);
    return name;
}

} // namespace

void ReadGtkSettingsIni(std::string_view text, GtkFileSettings& settings)
{
    bool inSettings = false;
    while (!text.empty()) {
        const auto end = text.find('\n');
        const std::string_view line = Trimmed(text.substr(0, end));
        // A last line without a newline still counts, since npos consumes the rest.
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        if (!line.empty() && line.front() == '[') {
            // Any other header, even "[Settings] x", turns reading off until the next exact
            // [Settings].
            inSettings = line == "[Settings]";
            continue;
        }
        const auto equals = line.find('=');
        if (!inSettings || equals == std::string_view::npos)
            continue;
        const std::string_view key = Trimmed(line.substr(0, equals));
        const std::string_view value = Trimmed(line.substr(equals + 1));
        // Only keys present update `settings`, so values from earlier files survive when a later
        // file is silent.
        if (key == "gtk-theme-name")
            settings.themeName = std::string(value);
        else if (key == "gtk-application-prefer-dark-theme")
            settings.preferDark = IsTrue(value);
    }
}

std::string XSettingsThemeName(const unsigned char* data, std::size_t size)
{
    // byte order, 3 unused, serial, count; then per setting: type, unused, name length, name padded
    // to 4, last-change serial, and the value (integer: 4 bytes; string: length, bytes padded to 4;
    // colour: 8 bytes).
    if (size < 12)
        return {};
    // A nonzero first byte means the most significant byte comes first.
    const bool bigEndian = data[0] != 0;
    const auto card = [&](std::size_t at, int bytes) {
        std::uint32_t value = 0;
        for (int i = 0; i < bytes; ++i)
            value |= static_cast<std::uint32_t>(data[at + static_cast<std::size_t>(i)])
                     << (8 * (bigEndian ? bytes - 1 - i : i));
        return value;
    };
    // Rounds up to a multiple of 4: 5 becomes 8, and 8 stays 8.
    const auto padded = [](std::size_t n) { return (n + 3) & ~std::size_t{3}; };
    const std::uint32_t settings = card(8, 4);
    std::size_t at = 12;
    for (std::uint32_t i = 0; i < settings; ++i) {
        if (at + 4 > size)
            return {};
        const unsigned type = data[at];
        const std::size_t nameLength = card(at + 2, 2);
        const std::size_t nameAt = at + 4;
        // Skips the padded name and the 4-byte serial: a 13-byte name with at at 12 puts nameAt at
        // 16 and at at 16 + 16 + 4 = 36.
        at = nameAt + padded(nameLength) + 4;
        if (at > size)
            return {};
        const std::string_view name(reinterpret_cast<const char*>(data + nameAt), nameLength);
        switch (type) {
        case 0: at += 4; break;
        case 1: {
            if (at + 4 > size)
                return {};
            const std::size_t length = card(at, 4);
            // Compared by subtraction so a huge length cannot overflow; the check above keeps size
            // - at - 4 from wrapping.
            if (length > size - at - 4)
                return {};
            if (name == "Net/ThemeName")
                return std::string(reinterpret_cast<const char*>(data + at + 4), length);
            at += 4 + padded(length);
            break;
        }
        case 2: at += 8; break;
        // An unknown type has no known value length, so the rest cannot be walked.
        default: return {};
        }
        if (at > size)
            return {};
    }
    return {};
}

bool SystemPrefersDark(Display* display)
{
    GtkFileSettings files;
    for (const std::string& file : SettingsFiles()) {
        std::ifstream in(file);
        if (!in)
            continue;
        std::stringstream text;
        text << in.rdbuf();
        ReadGtkSettingsIni(text.str(), files);
    }
    // The manager's name overrides the files' name, but preferDark still comes only from the
    // files.
    std::string theme = ManagerThemeName(display);
    if (theme.empty())
        theme = files.themeName;
    const char* variable = std::getenv("GTK_THEME");
    return IsDarkScheme(variable != nullptr ? variable : "", theme, files.preferDark);
}

} // namespace brelvo::lv2
