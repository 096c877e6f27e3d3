/*
 * Tests how AppDataFolder picks a folder. It uses XDG_DATA_HOME when that is an absolute path,
 * otherwise .local/share under HOME, otherwise .local/share under the account's home folder, and
 * appends the application name. ScopedEnv sets or unsets each variable for one loop pass and
 * restores its earlier state when it is destroyed.
 */
#include "framework/AppDataFolder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

namespace brelvo {
namespace {

// Sets or unsets an environment variable for one scope.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const char* value) : name(name)
    {
        // The earlier value is saved before it is changed so the destructor can put it back; a
        // variable that was absent is unset again.
        if (const char* old = std::getenv(name))
            saved = old;
        if (value != nullptr) {
            setenv(name, value, 1);
        } else {
            unsetenv(name);
        }
    }
    ~ScopedEnv()
    {
        if (saved) {
            setenv(name, saved->c_str(), 1);
        } else {
            unsetenv(name);
        }
    }

private:
    // Only the pointer is kept, so the name must outlive the object; string literals are passed
    // here.
    const char* name;
    std::optional<std::string> saved;
};

TEST(AppDataFolder, XdgDataHomeElseLocalShareUnderHome)
{
    struct Case {
        const char* xdg;
        const char* home;
        const char* expected;
    };
    const Case cases[] = {
        {"/data/me", "/home/me", "/data/me/BrelvoZilk"},
        {"/data/me/", "/home/me", "/data/me/BrelvoZilk"},
        {nullptr, "/home/me", "/home/me/.local/share/BrelvoZilk"},
        {"", "/home/me", "/home/me/.local/share/BrelvoZilk"},
        {"relative/path", "/home/me", "/home/me/.local/share/BrelvoZilk"},
        {"/", "/home/me", "/BrelvoZilk"},
    };
    for (const Case& c : cases) {
        // Declared inside the loop so both variables are restored at the end of each pass, with
        // HOME restored first.
        ScopedEnv xdg("XDG_DATA_HOME", c.xdg);
        ScopedEnv home("HOME", c.home);
        EXPECT_EQ(AppDataFolder("BrelvoZilk"), c.expected) << (c.xdg ? c.xdg : "(unset)");
    }
}

TEST(AppDataFolder, WithoutHomeTheAccountsFolderIsUsed)
{
    ScopedEnv xdg("XDG_DATA_HOME", nullptr);
    ScopedEnv home("HOME", nullptr);
    const std::string folder = AppDataFolder("BrelvoZilk");
    // Every account has an absolute home folder in the password database (root's is /root).
    ASSERT_FALSE(folder.empty());
    EXPECT_EQ(folder.front(), '/');
    EXPECT_TRUE(folder.ends_with("/.local/share/BrelvoZilk")) << folder;
}

} // namespace
} // namespace brelvo
