#include "projects/server/BrowserLauncher.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <thread>

extern char** environ;

namespace brelvo {

namespace {

std::string TempRoot()
{
    for (const char* name : {"XDG_RUNTIME_DIR", "TMPDIR"})
        if (const char* dir = std::getenv(name); dir != nullptr && *dir == '/')
            return dir;
    return "/tmp";
}

std::string SystemError(int code)
{
    return std::strerror(code);
}

// Creates `path` owner-only from the start (no umask, which is every thread's) and writes `text`;
// a name that exists already, or a link put in its place, is refused.
bool WritePrivateFile(const std::string& path, const std::string& text, std::string& error)
{
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        error = "cannot create " + path + ": " + SystemError(errno);
        return false;
    }
    std::size_t at = 0;
    while (at < text.size()) {
        const ssize_t n = write(fd, text.data() + at, text.size() - at);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            error = "cannot write " + path + ": " + SystemError(errno);
            close(fd);
            return false;
        }
        at += static_cast<std::size_t>(n);
    }
    if (close(fd) != 0) {
        error = "cannot write " + path + ": " + SystemError(errno);
        return false;
    }
    return true;
}

// Starts xdg-open on `file` as a process of its own: none of our descriptors, its own session (a
// Ctrl-C meant for us does not reach the browser), no blocked or ignored signals of ours.
int SpawnOpener(const std::string& file, pid_t& pid)
{
    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attributes);
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    sigset_t none;
    sigset_t all;
    sigemptyset(&none);
    sigfillset(&all);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &all);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    const char* argv[] = {"xdg-open", file.c_str(), nullptr};
    const int failed = posix_spawnp(&pid, "xdg-open", &actions, &attributes, const_cast<char**>(argv), environ);
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    return failed;
}

} // namespace

BrowserLauncher::~BrowserLauncher()
{
    if (folder.empty())
        return;
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
}

bool BrowserLauncher::Open(const std::string& url, std::string& error)
{
    if (folder.empty()) {
        std::string pattern = TempRoot() + "/brelvozilk-XXXXXX";
        if (mkdtemp(pattern.data()) == nullptr) { // created with mode 0700
            error = "cannot create a private folder: " + SystemError(errno);
            return false;
        }
        folder = pattern;
    }
    // Every opening uses the one file: written aside and renamed over it, so a browser still reading
    // the last one never sees half a file.
    const std::string page = folder + "/editor.html";
    const std::string next = folder + "/editor.html.new";
    unlink(next.c_str());
    if (!WritePrivateFile(next,
                          "<!DOCTYPE html><meta charset=\"utf-8\"><title>BrelvoZilk</title>"
                          "<script>location.replace(\"" +
                              url + "\");</script>\n",
                          error))
        return false;
    if (rename(next.c_str(), page.c_str()) != 0) {
        error = "cannot write " + page + ": " + SystemError(errno);
        return false;
    }

    // What the user is told is the private file, never the address: the token stays out of logs.
    pid_t pid = 0;
    if (const int failed = SpawnOpener(page, pid)) {
        error = "cannot start xdg-open (" + SystemError(failed) + "); open " + page + " in a web browser";
        return false;
    }
    // xdg-open may run as long as the browser it started: reap it aside and say so if it found none.
    std::thread([pid, page] {
        int status = 0;
        if (waitpid(pid, &status, 0) == pid && !(WIFEXITED(status) && WEXITSTATUS(status) == 0))
            std::fprintf(stderr, "brelvozilk: xdg-open could not start a browser; open %s in a web browser\n",
                         page.c_str());
    }).detach();
    return true;
}

} // namespace brelvo
