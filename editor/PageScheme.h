#pragma once
// The page follows the system's colour scheme, light or dark, as GTK's settings give it to the web
// view. Whatever shows in the editor's window before the page has painted uses the page's own
// colours for the same scheme, so opening shows no box or flash of another colour.

#include <cstdint>
#include <string_view>

namespace brelvo {

struct PageColours {
    std::uint32_t background; // 0xRRGGBB: the page's body
    std::uint32_t text;
};

inline constexpr PageColours kLightPage{0xffffff, 0x212529};
inline constexpr PageColours kDarkPage{0x212529, 0xadb5bd};

// Whether GTK's settings ask for the dark scheme, read as WebKitGTK reads them: the GTK_THEME
// variable's ":dark" variant, a theme named "...-dark", or gtk-application-prefer-dark-theme.
inline bool IsDarkScheme(std::string_view gtkThemeVariable, std::string_view themeName, bool preferDark)
{
    const auto endsWith = [](std::string_view text, std::string_view end) {
        return text.size() >= end.size() && text.substr(text.size() - end.size()) == end;
    };
    if (preferDark || endsWith(themeName, "-dark") || endsWith(themeName, "-Dark"))
        return true;
    return endsWith(gtkThemeVariable, ":dark");
}

inline const PageColours& PageColoursFor(bool dark)
{
    return dark ? kDarkPage : kLightPage;
}

} // namespace brelvo
