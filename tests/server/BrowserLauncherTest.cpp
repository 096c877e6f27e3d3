// The browser launcher against a stand-in xdg-open that records what it was given: what it inherits
// from us, how the forwarding file is made, and what the user is told when no browser opens.
#include "projects/server/BrowserLauncher.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <tuple>

// Every umask() of this program comes here: the launcher must not change the mask, which is every
// thread's.
namespace {
std::atomic<int> umaskCalls{0};
}
extern "C" mode_t umask(mode_t mask)
{
    ++umaskCalls;
    return static_cast<mode_t>(syscall(SYS_umask, mask));
}

namespace brelvo {
namespace {

namespace fs = std::filesystem;
const std::string kUrl = "http://127.0.0.1:1234/?token=0123456789abcdef0123456789abcdef";

std::string ReadFile(const fs::path& path)
{
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Polls until `path` holds text ending in a line break, for up to 20 s.
std::string WaitForFile(const fs::path& path)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < end) {
        const std::string text = ReadFile(path);
        if (!text.empty() && text.back() == '\n')
            return text;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return ReadFile(path);
}

// A folder first on the PATH, with an xdg-open that runs `script` (or none), and where the launcher
// makes its private folder; the environment is put back after.
class LauncherTest : public ::testing::Test {
protected:
    LauncherTest()
    {
        std::string pattern = (fs::temp_directory_path() / "brelvo-launcher-XXXXXX").string();
        folder = mkdtemp(pattern.data());
        for (auto& [name, value, had] : saved) {
            const char* old = getenv(name);
            had = old != nullptr;
            value = had ? old : "";
        }
        unsetenv("XDG_RUNTIME_DIR");
        setenv("TMPDIR", folder.c_str(), 1);
    }
    ~LauncherTest() override
    {
        for (const auto& [name, value, had] : saved) {
            if (had)
                setenv(name, value.c_str(), 1);
            else
                unsetenv(name);
        }
        fs::remove_all(folder);
    }

    void UseXdgOpen(const std::string& script, bool alone = false)
    {
        if (!script.empty()) {
            std::ofstream(folder / "xdg-open") << "#!/bin/sh\n" << script;
            fs::permissions(folder / "xdg-open", fs::perms::owner_all);
        }
        setenv("PATH", alone ? folder.c_str() : (folder.string() + ":" + std::get<1>(saved[0])).c_str(), 1);
    }

    // The launcher's private folder.
    fs::path LauncherFolder() const
    {
        for (const auto& entry : fs::directory_iterator(folder))
            if (entry.path().filename().string().rfind("brelvozilk-", 0) == 0)
                return entry.path();
        return {};
    }

    fs::path folder;
    std::tuple<const char*, std::string, bool> saved[3] = {
        {"PATH", {}, false}, {"XDG_RUNTIME_DIR", {}, false}, {"TMPDIR", {}, false}};
};

TEST_F(LauncherTest, TheBrowserGetsNoDescriptorSessionOrSignalStateOfOurs)
{
    // Record what the stand-in inherited; the report appears whole (renamed into place).
    UseXdgOpen("{ echo fds; for f in /proc/$$/fd/*; do readlink \"$f\"; done\n"
               "  echo session $(cut -d' ' -f6 /proc/$$/stat) pid $$\n"
               "  grep -E '^Sig(Blk|Ign):' /proc/$$/status; } > '" +
               (folder / "report.tmp").string() + "'\nmv '" + (folder / "report.tmp").string() + "' '" +
               (folder / "report").string() + "'\n");
    // A descriptor open without close-on-exec (as a host's audio device may be), a blocked and an
    // ignored signal.
    const fs::path marker = folder / "host-device";
    std::ofstream(marker) << "x";
    const int fd = open(marker.c_str(), O_RDONLY);
    ASSERT_GE(fd, 3);
    sigset_t blocked;
    sigemptyset(&blocked);
    sigaddset(&blocked, SIGUSR1);
    sigset_t oldMask;
    pthread_sigmask(SIG_BLOCK, &blocked, &oldMask);
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    struct sigaction oldAction {};
    sigaction(SIGUSR2, &ignore, &oldAction);

    BrowserLauncher launcher;
    std::string error;
    const bool opened = launcher.Open(kUrl, error);
    pthread_sigmask(SIG_SETMASK, &oldMask, nullptr);
    sigaction(SIGUSR2, &oldAction, nullptr);
    close(fd);
    ASSERT_TRUE(opened) << error;

    const std::string report = WaitForFile(folder / "report");
    EXPECT_EQ(report.find(marker.string()), std::string::npos) << report;
    int session = 0;
    int pid = 0;
    ASSERT_EQ(std::sscanf(report.c_str() + report.find("session"), "session %d pid %d", &session, &pid), 2) << report;
    EXPECT_EQ(session, pid) << "xdg-open leads a session of its own";
    EXPECT_NE(session, getsid(0));
    // The C library's own real-time signals (32 and up) are its business; ours are 1 to 31.
    const auto mask = [&](const char* field) {
        const auto at = report.find(field);
        return at == std::string::npos ? ~0ull : std::stoull(report.substr(at + std::strlen(field)), nullptr, 16);
    };
    EXPECT_EQ(mask("SigBlk:\t") & 0x7fffffffull, 0u) << report;
    EXPECT_EQ(mask("SigIgn:\t") & 0x7fffffffull, 0u) << report;
}

TEST_F(LauncherTest, TheForwardingFileIsTheOwnersAloneWithoutTouchingTheUmask)
{
    UseXdgOpen("cp \"$1\" '" + (folder / "forwarded").string() + "'\n");
    const int before = umaskCalls.load();
    BrowserLauncher launcher;
    std::string error;
    ASSERT_TRUE(launcher.Open(kUrl, error)) << error;
    EXPECT_EQ(umaskCalls.load(), before) << "the process's umask was changed";

    const std::string forwarded = WaitForFile(folder / "forwarded");
    EXPECT_NE(forwarded.find("location.replace(\"" + kUrl + "\")"), std::string::npos) << forwarded;
    const fs::path file = LauncherFolder() / "editor.html";
    EXPECT_EQ(ReadFile(file), forwarded);
    struct stat info {};
    ASSERT_EQ(stat(file.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    ASSERT_EQ(stat(file.parent_path().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
}

TEST_F(LauncherTest, EveryOpeningUsesOneFolderAndFileAndNoneIsLeftAfter)
{
    UseXdgOpen("exit 0\n");
    const std::string second = "http://127.0.0.1:1234/?token=fedcba9876543210fedcba9876543210";
    {
        BrowserLauncher launcher;
        std::string error;
        for (const std::string& url : {kUrl, kUrl, second})
            ASSERT_TRUE(launcher.Open(url, error)) << error;
        int folders = 0;
        for (const auto& entry : fs::directory_iterator(folder))
            folders += entry.path().filename().string().rfind("brelvozilk-", 0) == 0 ? 1 : 0;
        EXPECT_EQ(folders, 1);
        const fs::path file = LauncherFolder() / "editor.html";
        EXPECT_NE(ReadFile(file).find(second), std::string::npos) << "the last address";
        EXPECT_EQ(std::distance(fs::directory_iterator(file.parent_path()), fs::directory_iterator{}), 1);
        struct stat info {};
        ASSERT_EQ(stat(file.c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 0777, 0600u);
    }
    EXPECT_EQ(LauncherFolder(), fs::path()) << "the folder stays";
}

// What the user is told, by `Open`'s error or by a line on stderr once xdg-open gave up.
struct Told {
    bool opened;
    std::string text;
};

TEST_F(LauncherTest, WithoutABrowserTheUserIsPointedToTheFileNeverShownTheToken)
{
    const struct {
        const char* script; // empty: no xdg-open at all
        const char* why;
    } cases[] = {
        {"", "xdg-open missing"},
        {"exit 3\n", "xdg-open finds no browser"},
    };
    for (const auto& c : cases) {
        UseXdgOpen(c.script, true);
        // Our stderr goes to a file meanwhile.
        const fs::path log = folder / "stderr";
        fflush(stderr);
        const int savedStderr = dup(2);
        const int sink = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        dup2(sink, 2);
        close(sink);
        Told told{};
        BrowserLauncher launcher;
        std::string error;
        told.opened = launcher.Open(kUrl, error);
        told.text = told.opened ? WaitForFile(log) : error;
        fflush(stderr);
        dup2(savedStderr, 2);
        close(savedStderr);
        fs::remove(folder / "xdg-open");

        EXPECT_EQ(told.opened, *c.script != '\0') << c.why;
        EXPECT_EQ(told.text.find("0123456789abcdef"), std::string::npos) << c.why << ": " << told.text;
        EXPECT_NE(told.text.find("open " + (LauncherFolder() / "editor.html").string() + " in a web browser"),
                  std::string::npos)
            << c.why << ": " << told.text;
    }
}

} // namespace
} // namespace brelvo
