#pragma once
// The system's colour scheme as the editor view's GTK will see it, read in the host's process without
// GTK, so the UI's window has the page's background from its first frame: the GTK_THEME variable,
// the theme name the X settings manager publishes (XSETTINGS), and GTK 3's settings.ini files.

#include <cstddef>
#include <string>
#include <string_view>

struct _XDisplay;

namespace brelvo::lv2 {

// What GTK's settings files say (empty name / false where they say nothing).
struct GtkFileSettings {
    std::string themeName;
    bool preferDark = false;
};

// The [Settings] group of a settings.ini text, over `settings` (a later file overrides an earlier).
void ReadGtkSettingsIni(std::string_view text, GtkFileSettings& settings);
// "Net/ThemeName" from the bytes of an _XSETTINGS_SETTINGS property; empty when absent or malformed.
std::string XSettingsThemeName(const unsigned char* data, std::size_t size);

// Whether the page will take the dark scheme, for `display`'s default screen.
bool SystemPrefersDark(_XDisplay* display);

} // namespace brelvo::lv2
