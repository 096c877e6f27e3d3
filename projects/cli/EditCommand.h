#pragma once
// `brelvozilk edit`: one plug-in instance with its editor page in the browser, audio looping through it.

#include <string>

namespace CLI {
class App;
}

namespace brelvo {

struct EditOptions {
    std::string input;     // audio file to loop; empty: the built-in test signal
    std::string state;     // state file to restore first
    std::string saveState; // where the state goes when the editor closes and when the command ends
    int port = 0;          // 0: a free port
    bool open = false;     // start the system's browser
};

// Adds the subcommand and its options to the command line.
CLI::App* AddEditCommand(CLI::App& app, EditOptions& options);

// Runs until Ctrl-C (SIGINT), SIGTERM or SIGHUP; returns the exit status. Throws CommandLineError for
// a value on the command line that cannot be used. Main thread.
int RunEdit(const EditOptions& options);

} // namespace brelvo
