#include "projects/lv2/ui/ViewProcess.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <thread>

extern char** environ;

namespace brelvo::lv2 {

namespace {

// Frees the spawn settings however Start leaves.
struct SpawnSettings {
    SpawnSettings()
    {
        posix_spawn_file_actions_init(&actions);
        posix_spawnattr_init(&attributes);
    }
    ~SpawnSettings()
    {
        posix_spawn_file_actions_destroy(&actions);
        posix_spawnattr_destroy(&attributes);
    }
    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
};

void CloseQuietly(int& fd)
{
    if (fd >= 0)
        close(fd);
    fd = -1;
}

} // namespace

ViewProcess::~ViewProcess()
{
    Stop();
}

bool ViewProcess::Start(const std::string& program, unsigned long parent, const std::string& url, std::string& error)
{
    int in[2] = {-1, -1};
    int out[2] = {-1, -1};
    if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0) {
        error = std::string("cannot make a pipe: ") + std::strerror(errno);
        CloseQuietly(in[0]);
        CloseQuietly(in[1]);
        return false;
    }
    SpawnSettings s;
    // Standard input and output become the pipes' ends; stderr stays the host's; nothing else goes along.
    posix_spawn_file_actions_adddup2(&s.actions, in[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&s.actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclosefrom_np(&s.actions, STDERR_FILENO + 1);
    // Its own session: the host's terminal and process group signals do not reach it, and it and its
    // web processes can be ended together.
    sigset_t none;
    sigset_t all;
    sigemptyset(&none);
    sigfillset(&all);
    posix_spawnattr_setsigmask(&s.attributes, &none);
    posix_spawnattr_setsigdefault(&s.attributes, &all);
    posix_spawnattr_setflags(&s.attributes, POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    const std::string window = std::to_string(parent);
    const char* argv[] = {program.c_str(), window.c_str(), nullptr};
    const int failed = posix_spawn(&pid, program.c_str(), &s.actions, &s.attributes, const_cast<char**>(argv), environ);
    close(out[1]);
    if (failed != 0) {
        pid = -1;
        close(in[0]);
        close(in[1]);
        close(out[0]);
        error = failed == ENOENT ? program + " is missing" : "cannot start " + program + ": " + std::strerror(failed);
        return false;
    }
    // Our copy of the input's read end stays open while the process runs: a write to a process that
    // has ended then fills the pipe instead of raising SIGPIPE, which would end the host.
    inputReader = in[0];
    input = in[1];
    output = out[0];
    fcntl(input, F_SETFL, fcntl(input, F_GETFL) | O_NONBLOCK);
    fcntl(output, F_SETFL, fcntl(output, F_GETFL) | O_NONBLOCK);
    // The address is far shorter than a pipe's buffer, so this never waits on the process.
    const std::string line = url + "\n" + asked;
    if (write(input, line.data(), line.size()) != static_cast<ssize_t>(line.size())) {
        error = "cannot hand the address to the editor view";
        Stop();
        return false;
    }
    state = State::Starting;
    started = lastAsked = Clock::now();
    unanswered.clear();
    answered = false;
    return true;
}

ViewProcess::State ViewProcess::Poll()
{
    if (state != State::Starting && state != State::Ready)
        return state;
    char buffer[512];
    for (ssize_t got; (got = read(output, buffer, sizeof buffer)) > 0;)
        pending.append(buffer, static_cast<std::size_t>(got));
    for (std::size_t end; (end = pending.find('\n')) != std::string::npos; pending.erase(0, end + 1)) {
        const std::string line = pending.substr(0, end);
        if (line == "pong") {
            answered = true;
            if (!unanswered.empty())
                unanswered.pop_front();
        } else if (line == "ready")
            state = State::Ready;
        else if (line.rfind("error ", 0) == 0)
            lastError = line.substr(6);
    }
    if (pending.size() > 4096)
        pending.clear(); // not the view's lines
    int status = 0;
    const pid_t done = waitpid(pid, &status, WNOHANG);
    if (done == pid) {
        Ended(status);
    } else if (done < 0 && errno == ECHILD) {
        Ended(-1); // the host reaped it
    } else if (const auto now = Clock::now(); StoppedAnswering(now)) {
        // Stopped or hung: it and its web processes end, and with them any grab of the mouse or keyboard.
        kill(-pid, SIGKILL);
        waitpid(pid, nullptr, 0);
        Ended(-1);
        why = "it stopped answering";
    } else if (now - lastAsked >= kPingInterval) {
        Ask(now);
    }
    return state;
}

void ViewProcess::HostAsked(int width, int height)
{
    asked = "size " + std::to_string(width) + " " + std::to_string(height) + "\n";
    if (input < 0)
        return;
    // Never waited on, as a question: a full pipe is a view that reads nothing, and it is ended soon.
    const ssize_t written = write(input, asked.data(), asked.size());
    static_cast<void>(written);
}

void ViewProcess::Ask(Clock::time_point now)
{
    lastAsked = now;
    // A full pipe (a view that reads nothing) is not waited on: the questions already in it go unanswered.
    if (write(input, "ping\n", 5) == 5)
        unanswered.push_back(now);
}

bool ViewProcess::StoppedAnswering(Clock::time_point now) const
{
    if (!answered)
        return now - started > kStartLimit;
    return !unanswered.empty() && now - unanswered.front() > kAnswerLimit;
}

void ViewProcess::Ended(int status)
{
    pid = -1;
    CloseDescriptors();
    state = State::Ended;
    if (!lastError.empty())
        why = lastError;
    else if (status != -1 && WIFEXITED(status) && WEXITSTATUS(status) == 127)
        why = "it cannot run (is libwebkit2gtk-4.1-0 installed?)";
    else if (status != -1 && WIFSIGNALED(status))
        why = std::string("it ended on signal ") + std::to_string(WTERMSIG(status)) + " (" +
              strsignal(WTERMSIG(status)) + ")";
    else if (status != -1 && WIFEXITED(status))
        why = "it ended with status " + std::to_string(WEXITSTATUS(status));
    else
        why = "it ended";
}

void ViewProcess::Stop()
{
    if (pid > 0) {
        CloseQuietly(input); // the view ends when its input closes
        const auto deadline = std::chrono::steady_clock::now() + kStopGrace;
        siginfo_t info{};
        // Not reaped yet (WNOWAIT): the process group stays the view's while its web processes are ended.
        while (waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == 0 &&
               std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        kill(-pid, SIGKILL); // it leads its own process group, its web processes with it
        waitpid(pid, nullptr, 0);
        pid = -1;
    }
    CloseDescriptors();
    if (state != State::Ended)
        state = State::Idle;
}

void ViewProcess::CloseDescriptors()
{
    CloseQuietly(input);
    CloseQuietly(inputReader);
    CloseQuietly(output);
}

} // namespace brelvo::lv2
