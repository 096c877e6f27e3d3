#pragma once
// The editor view's process (brelvozilk-editor-view): started apart from the host (its own session,
// no descriptor of the host's but the two pipes and stderr, signals as new), handed the page's address
// on its standard input, heard through its standard output, and ended within a bound. It is asked
// whether it still runs several times a second; one that stops answering is ended.
// Every operation runs on the host's UI thread.

#include <sys/types.h>

#include <chrono>
#include <deque>
#include <string>

namespace brelvo::lv2 {

class ViewProcess {
public:
    // How long an orderly end may take before the process and its own children are killed. It has
    // nothing to save, and the host's cleanup must end within half a second whatever the load.
    static constexpr std::chrono::milliseconds kStopGrace{100};
    // How often it is asked, how long its answer may take once it has answered before, and how long
    // its first answer may take (GTK and WebKit start first).
    static constexpr std::chrono::milliseconds kPingInterval{250};
    static constexpr std::chrono::milliseconds kAnswerLimit{1750};
    static constexpr std::chrono::milliseconds kStartLimit{20000};

    ViewProcess() = default;
    ~ViewProcess(); // Stop
    ViewProcess(const ViewProcess&) = delete;
    ViewProcess& operator=(const ViewProcess&) = delete;

    // Starts `program` inside X11 window `parent` on `url`; false with the reason in `error`.
    bool Start(const std::string& program, unsigned long parent, const std::string& url, std::string& error);

    // The UI asked the host for this size (in the host's units): the view, now and any started later,
    // learns from the size the host then gives how large the host's unit is.
    void HostAsked(int width, int height);

    enum class State { Idle, Starting, Ready, Ended };
    // Reads what the process said and whether it ended, asks it again whether it runs, and ends it
    // when it stopped answering, without waiting on it. Once Ended, Why() says why.
    State Poll();
    const std::string& Why() const { return why; }

    // Ends the process: its input closes, and after kStopGrace it is killed. Idempotent.
    void Stop();

private:
    using Clock = std::chrono::steady_clock;
    void Ended(int status);
    void Ask(Clock::time_point now);
    bool StoppedAnswering(Clock::time_point now) const;
    void CloseDescriptors();

    pid_t pid = -1;
    int input = -1;       // the process's standard input: open while it should run, non-blocking
    int inputReader = -1; // its read end, kept so that no write to it raises SIGPIPE
    int output = -1;      // its standard output, non-blocking
    std::string pending;  // output not yet ending in a newline
    std::string asked;    // the line telling the size last asked of the host
    std::string why;
    std::string lastError;
    Clock::time_point started;
    Clock::time_point lastAsked;
    std::deque<Clock::time_point> unanswered; // when each question not yet answered was asked
    bool answered = false;                    // it has answered at least once
    State state = State::Idle;
};

} // namespace brelvo::lv2
