#include "projects/server/BrowserLauncher.h"

#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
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
    std::string pattern = TempRoot() + "/brelvozilk-XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) { // created with mode 0700
        error = std::string("cannot create a private folder: ") + std::strerror(errno);
        return false;
    }
    folder = pattern;
    const std::string page = folder + "/editor.html";
    {
        const mode_t old = umask(077);
        std::ofstream out(page);
        umask(old);
        out << "<!DOCTYPE html><meta charset=\"utf-8\"><title>BrelvoZilk</title>"
            << "<script>location.replace(\"" << url << "\");</script>\n";
        if (!out) {
            error = "cannot write " + page;
            return false;
        }
    }

    const char* argv[] = {"xdg-open", page.c_str(), nullptr};
    pid_t pid = 0;
    if (const int failed = posix_spawnp(&pid, "xdg-open", nullptr, nullptr, const_cast<char**>(argv), environ)) {
        error = std::string("cannot start xdg-open: ") + std::strerror(failed);
        return false;
    }
    // xdg-open may run as long as the browser it started: reap it aside and say so if it found none.
    std::thread([pid] {
        int status = 0;
        if (waitpid(pid, &status, 0) == pid && !(WIFEXITED(status) && WEXITSTATUS(status) == 0))
            std::fputs("brelvozilk: xdg-open could not start a browser; open the address above yourself\n", stderr);
    }).detach();
    return true;
}

} // namespace brelvo
