#pragma once
// Opens the editor's address in the user's browser. The address carries the session's token, and
// command lines are visible to every local user, so the browser is handed a private file that
// forwards to the address instead of the address itself.

#include <string>

namespace brelvo {

class BrowserLauncher {
public:
    BrowserLauncher() = default;
    ~BrowserLauncher(); // removes the forwarding file and its folder
    BrowserLauncher(const BrowserLauncher&) = delete;
    BrowserLauncher& operator=(const BrowserLauncher&) = delete;

    // Starts the system's browser (xdg-open) on `url`; false with the reason in `error` when it cannot.
    // Either way the user is pointed to the forwarding file, never shown the address with its token.
    // Every call uses the same private folder and file.
    bool Open(const std::string& url, std::string& error);

private:
    std::string folder; // owner-only folder holding the forwarding page
};

} // namespace brelvo
