/*
 * Tests the plug-in's settings folder, $XDG_DATA_HOME/BrelvoZilk, each test in a fresh temporary
 * root. ReadSettingsFiles creates the folder, and any missing parent, with owner-only permissions.
 * It then parses each entry whose name ends in ".settings" as one JSON value, throwing nlohmann's
 * parse_error at the first that fails. WriteSettingsFile(text, name, extension) writes
 * name.extension there only once the folder exists, and refuses names that would point outside it.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "plugin/BrelvoZilk.h"

namespace brelvo {
namespace {

namespace fs = std::filesystem;

// A temporary home for one test: $XDG_DATA_HOME points into it, and it is removed afterwards.
class SettingsFiles : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (const char* old = std::getenv("XDG_DATA_HOME"))
            savedXdg = old;
        // mkdtemp replaces the Xs in place, so pattern holds the new folder's path afterwards.
        char pattern[] = "/tmp/brelvozilk-settings-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        root = pattern;
        // The plugin member is built before SetUp runs, so these tests rely on the folder being
        // looked up when reading or writing, not at construction.
        setenv("XDG_DATA_HOME", (root / "data").c_str(), 1);
        folder = root / "data" / "BrelvoZilk";
    }
    void TearDown() override
    {
        if (savedXdg) {
            setenv("XDG_DATA_HOME", savedXdg->c_str(), 1);
        } else {
            unsetenv("XDG_DATA_HOME");
        }
        std::error_code ec;
        // The error_code overload keeps a failed removal from throwing during TearDown.
        fs::remove_all(root, ec);
    }
    void Put(const std::string& name, const std::string& text)
    {
        fs::create_directories(folder);
        // Binary mode writes the text byte for byte, line feeds included.
        std::ofstream(folder / name, std::ios::binary) << text;
    }
    static std::string Read(const fs::path& path)
    {
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }

    fs::path root;
    fs::path folder;
    std::optional<std::string> savedXdg;
    BrelvoZilk plugin{{}};
};

TEST_F(SettingsFiles, NothingIsWrittenUntilReadingHasMadeTheFolder)
{
    // Before any read, writing does nothing at all.
    plugin.WriteSettingsFile("{}", "defaults", "settings");
    EXPECT_FALSE(fs::exists(folder)) << "writing does not create the folder";
    EXPECT_FALSE(fs::exists(root / "data")) << "nor its parent";

    plugin.ReadSettingsFiles();
    ASSERT_TRUE(fs::is_directory(folder)) << "reading creates it, and the missing parent with it";
    struct stat st {};
    ASSERT_EQ(stat(folder.c_str(), &st), 0);
    // Only the permission bits are compared, masked with 0777.
    EXPECT_EQ(st.st_mode & 0777, 0700u) << "owner-only";
    ASSERT_EQ(stat((root / "data").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u) << "the created parent too";

    plugin.WriteSettingsFile("{\"a\":\n1}", "defaults", "settings");
    EXPECT_EQ(Read(folder / "defaults.settings"), "{\"a\":\n1}") << "bytes as given, line feeds kept";
    plugin.WriteSettingsFile("[]", "defaults", "settings");
    // "[]" is shorter than the previous text, so any leftover bytes from the earlier write would
    // show here.
    EXPECT_EQ(Read(folder / "defaults.settings"), "[]") << "an existing file is emptied first";
}

TEST_F(SettingsFiles, AnExistingFolderKeepsItsPermissions)
{
    fs::create_directories(folder);
    // 0750: an existing folder is not tightened to owner-only.
    fs::permissions(folder, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
    plugin.ReadSettingsFiles();
    EXPECT_EQ(fs::status(folder).permissions() & fs::perms::all,
              fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
}

TEST_F(SettingsFiles, OnlyNamesEndingInDotSettingsAreParsed)
{
    Put("a.settings", R"({"x":1})");
    Put("notes.txt", "not json");
    Put("a.settings.bak", "not json");
    // The suffix match is case-sensitive and must end the name.
    Put("a.SETTINGS", "not json");
    Put("settings", "not json");
    fs::create_directories(folder / "sub.d");
    EXPECT_NO_THROW(plugin.ReadSettingsFiles());
    EXPECT_EQ(Read(folder / "a.settings"), R"({"x":1})") << "reading changes nothing";
}

TEST_F(SettingsFiles, AFileThatIsNotOneJsonValueEndsTheScanWithTheParseError)
{
    // A bare ".settings" still qualifies, while an empty file and a leading comment both fail to
    // parse.
    const std::pair<const char*, const char*> cases[] = {
        {"b.settings", "not json"},
        {".settings", "{} {}"}, // exactly 9 characters still counts
        {"c.settings", ""},
        {"d.settings", "// comment\n{}"},
    };
    for (const auto& [name, text] : cases) {
        // Each case runs alone, since the first failing file ends the scan.
        fs::remove_all(folder);
        Put(name, text);
        EXPECT_THROW(plugin.ReadSettingsFiles(), nlohmann::json::parse_error) << name;
    }
}

TEST_F(SettingsFiles, EntriesThatAreNotRegularFilesReadAsEmptyWithoutBlocking)
{
    fs::create_directories(folder / "dir.settings");
    // A directory with the suffix reads as empty text, which fails to parse.
    EXPECT_THROW(plugin.ReadSettingsFiles(), nlohmann::json::parse_error) << "a folder cannot be read";
    fs::remove_all(folder / "dir.settings");

    // Opening a named pipe for reading would wait for a writer forever.
    ASSERT_EQ(mkfifo((folder / "pipe.txt").c_str(), 0600), 0);
    EXPECT_NO_THROW(plugin.ReadSettingsFiles());
    ASSERT_EQ(mkfifo((folder / "pipe.settings").c_str(), 0600), 0);
    // The pipe with the suffix is read as empty rather than opened and waited on, so the scan ends
    // in a parse error instead of hanging.
    EXPECT_THROW(plugin.ReadSettingsFiles(), nlohmann::json::parse_error);
}

TEST_F(SettingsFiles, NamesThatWouldLeaveTheFolderAreRefused)
{
    plugin.ReadSettingsFiles();
    const std::tuple<const char*, std::string, std::string> cases[] = {
        {"a separator in the name", "../escape", "settings"},
        {"a separator deeper down", "sub/x", "settings"},
        {"a separator in the extension", "x", "settings/../../escape"},
        {"a name that becomes ..", ".", ""},
        {"a name that becomes ..", "", "."},
        {"dots in the name", "..", "settings"},
        {"a zero byte", std::string("x\0/../../y", 10), "settings"},
    };
    for (const auto& [why, name, extension] : cases) {
        plugin.WriteSettingsFile("owned", name, extension);
        EXPECT_TRUE(fs::is_empty(folder)) << why;
    }
    EXPECT_FALSE(fs::exists(root / "data" / "escape.settings"));
    EXPECT_FALSE(fs::exists(root / "escape"));

    plugin.WriteSettingsFile("ok", "", "settings");
    EXPECT_EQ(Read(folder / ".settings"), "ok") << "an empty name is still one entry inside the folder";
    plugin.WriteSettingsFile("ok", "a.b", "c");
    EXPECT_EQ(Read(folder / "a.b.c"), "ok");
}

} // namespace
} // namespace brelvo
