// The colour scheme the UI's window takes before the page paints must be the one the page's web view
// will take: the same settings, read without GTK.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "editor/PageScheme.h"
#include "projects/lv2/ui/SystemScheme.h"

namespace brelvo::lv2 {
namespace {

// The cases show the rule: GTK_THEME's ":dark" variant, a theme name ending in "-dark" in either
// case ("Yaru-Dark"), or the preference makes the scheme dark. A name merely beginning with "dark"
// ("darkly"), "Adwaita" or empty values do not.
TEST(SystemSchemeTest, DarkIsTheDarkVariantATwoToneThemeNameOrThePreference)
{
    // variable stands for GTK_THEME's value, theme for the settings' theme name, preferDark for
    // the preference, and dark for the expected answer.
    struct Case {
        const char* variable;
        const char* theme;
        bool preferDark;
        bool dark;
    };
    const Case cases[] = {
        {"", "Adwaita", false, false},     {"", "", false, false},
        {"Adwaita:dark", "", false, true}, {"Adwaita", "Adwaita", false, false},
        {"", "Adwaita-dark", false, true}, {"", "Yaru-Dark", false, true},
        {"", "Adwaita", true, true},       {"", "darkly", false, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsDarkScheme(c.variable, c.theme, c.preferDark), c.dark)
            << "GTK_THEME=" << c.variable << " theme " << c.theme << " prefer " << c.preferDark;
}

TEST(SystemSchemeTest, SettingsIniIsReadFromItsSettingsGroupALaterFileOverriding)
{
    GtkFileSettings settings;
    // Spaces around "=" are allowed, and "true" sets the preference.
    ReadGtkSettingsIni("[Settings]\ngtk-theme-name = Adwaita-dark\ngtk-application-prefer-dark-theme=true\n", settings);
    EXPECT_EQ(settings.themeName, "Adwaita-dark");
    EXPECT_TRUE(settings.preferDark);
    // The same settings object is read again, standing for a later file: CRLF endings and "0" turn
    // the preference off, and a key the file leaves out keeps its earlier value.
    ReadGtkSettingsIni("[Settings]\r\ngtk-application-prefer-dark-theme = 0\r\n", settings);
    EXPECT_EQ(settings.themeName, "Adwaita-dark") << "a key the later file leaves out stays";
    EXPECT_FALSE(settings.preferDark);
    // Keys count only inside [Settings], and "1" reads as true even on a final line with no
    // newline.
    ReadGtkSettingsIni("[Other]\ngtk-theme-name=Other-dark\n[Settings]\ngtk-application-prefer-dark-theme=1", settings);
    EXPECT_EQ(settings.themeName, "Adwaita-dark") << "another group's keys are not GTK's";
    EXPECT_TRUE(settings.preferDark) << "a last line without a newline";
}

// An _XSETTINGS_SETTINGS property as a settings manager writes it.
class XSettingsBytes {
public:
    // Starts with the byte-order byte (1 big, 0 little) and three padding bytes; the serial and
    // the setting count go in later, in Bytes, once the count is known.
    explicit XSettingsBytes(bool bigEndian) : big(bigEndian)
    {
        bytes = {static_cast<std::uint8_t>(big ? 1 : 0), 0, 0, 0};
    }
    XSettingsBytes& Integer(const std::string& name, std::uint32_t value)
    {
        // Type 0 is an integer: a header followed by one CARD32.
        Header(0, name);
        Card(value, 4);
        return *this;
    }
    XSettingsBytes& String(const std::string& name, const std::string& value)
    {
        // Type 1 is a string: its length as a CARD32, then its bytes padded to four.
        Header(1, name);
        Card(static_cast<std::uint32_t>(value.size()), 4);
        Text(value);
        return *this;
    }
    XSettingsBytes& Colour(const std::string& name)
    {
        // Type 2 is a colour: four 16-bit channels, written here as two zero CARD32s, i.e. 8 bytes
        // the reader must skip.
        Header(2, name);
        Card(0, 4);
        Card(0, 4);
        return *this;
    }
    std::vector<std::uint8_t> Bytes() const
    {
        std::vector<std::uint8_t> all = bytes;
        // A builder of the same byte order emits the two CARD32s; clearing its four header bytes
        // first leaves only those 8 bytes, which go in at offset 4.
        XSettingsBytes counts(big);
        counts.bytes.clear();
        counts.Card(7, 4); // serial
        counts.Card(settings, 4);
        all.insert(all.begin() + 4, counts.bytes.begin(), counts.bytes.end());
        return all;
    }

private:
    void Header(std::uint8_t type, const std::string& name)
    {
        // Each header counts one setting, so the count Bytes writes always matches the entries.
        ++settings;
        bytes.push_back(type);
        bytes.push_back(0);
        // Type, padding byte and 16-bit name length make 4 bytes, so the name starts on a 4-byte
        // boundary.
        Card(static_cast<std::uint32_t>(name.size()), 2);
        Text(name);
        Card(1, 4); // last change
    }
    void Card(std::uint32_t value, int size)
    {
        // Writes the low `size` bytes of value: 0x01020304 with size 4 gives 01 02 03 04
        // big-endian and 04 03 02 01 little-endian.
        for (int i = 0; i < size; ++i)
            bytes.push_back(static_cast<std::uint8_t>(value >> (8 * (big ? size - 1 - i : i))));
    }
    void Text(const std::string& text)
    {
        bytes.insert(bytes.end(), text.begin(), text.end());
        // Padding goes by the whole buffer's length, which is aligned wherever Text is called.
        while (bytes.size() % 4 != 0)
            bytes.push_back(0);
    }
    bool big;
    std::uint32_t settings = 0;
    std::vector<std::uint8_t> bytes;
};

TEST(SystemSchemeTest, TheSettingsManagersThemeNameIsFoundInEitherByteOrderAndNeverReadPastTheEnd)
{
    for (const bool big : {false, true}) {
        // The integer and the colour come first, and the icon theme string comes before the theme
        // name, so the reader must skip each kind and match the name exactly.
        const auto bytes = XSettingsBytes(big)
                               .Integer("Net/DoubleClickTime", 400)
                               .Colour("Gtk/Colour")
                               .String("Net/IconThemeName", "Adwaita")
                               .String("Net/ThemeName", "Adwaita-dark")
                               .Bytes();
        EXPECT_EQ(XSettingsThemeName(bytes.data(), bytes.size()), "Adwaita-dark") << "big endian " << big;
        // Cut anywhere, the property gives no name or the whole one.
        for (std::size_t size = 0; size < bytes.size(); ++size) {
            const std::vector<std::uint8_t> cut(bytes.begin(), bytes.begin() + static_cast<long>(size));
            const std::string name = XSettingsThemeName(cut.data(), cut.size());
            EXPECT_TRUE(name.empty() || name == "Adwaita-dark") << "cut at " << size << ": " << name;
        }
    }
    // A property without Net/ThemeName gives an empty name.
    const auto none = XSettingsBytes(false).Integer("Net/CursorBlink", 1).Bytes();
    EXPECT_EQ(XSettingsThemeName(none.data(), none.size()), "");
}

} // namespace
} // namespace brelvo::lv2
