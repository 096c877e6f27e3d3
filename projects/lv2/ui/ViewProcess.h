#pragma once
// The editor view's process (brelvozilk-editor-view): started apart from the host (its own session,
// no descriptor of the host's but the two pipes and stderr, signals as new), handed the page's address
// on its standard input, heard through its standard output, and ended within a bound.
// Every operation runs on the host's UI thread.

#include <sys/types.h>

#include <chrono>
#include <string>

namespace brelvo::lv2 {

class ViewProcess {
public:
    // How long an orderly end may take before the process and its own children are killed. It has
    // nothing to save, and the host's cleanup must end within half a second whatever the load.
    static constexpr std::chrono::milliseconds kStopGrace{100};

    ViewProcess() = default;
    ~ViewProcess(); // Stop
    ViewProcess(const ViewProcess&) = delete;
    ViewProcess& operator=(const ViewProcess&) = delete;

    // Starts `program` inside X11 window `parent` on `url`; false with the reason in `error`.
    bool Start(const std::string& program, unsigned long parent, const std::string& url, std::string& error);

    enum class State { Idle, Starting, Ready, Ended };
    // Reads what the process said and whether it ended, without waiting. Once Ended, Why() says why.
    State Poll();
    const std::string& Why() const { return why; }

    // Ends the process: its input closes, and after kStopGrace it is killed. Idempotent.
    void Stop();

private:
    void Ended(int status);
    void CloseDescriptors();

    pid_t pid = -1;
    int input = -1;      // the process's standard input: open while it should run
    int output = -1;     // its standard output, non-blocking
    std::string pending; // output not yet ending in a newline
    std::string why;
    std::string lastError;
    State state = State::Idle;
};

} // namespace brelvo::lv2
