#pragma once
// The editor page's side of the conversation, played over HTTP as the glue in the browser plays it:
// the page request, the event stream and the messages.

#include <httplib.h>

#include <atomic>
#include <cstdio>
#include <memory>
#include <mutex>
#include <regex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "lv2/UiHarness.h"

namespace brelvo::lv2test {

// The page's side of one editor: its address, its event stream and its messages.
class FakePage {
 public:
  explicit FakePage(const std::string& url) {
    std::smatch m;
    if (!std::regex_match(url, m, std::regex(R"(http://127\.0\.0\.1:(\d+)/\?token=([0-9a-f]{32}))")))
      throw std::runtime_error("not an editor address: " + url);
    port = std::stoi(m[1]);
    token = m[2];
    client = std::make_unique<httplib::Client>("127.0.0.1", port);
    client->set_read_timeout(10, 0);
  }
  ~FakePage() { Close(); }

  // GET of the page; the glue in it names the editor.
  int Load() {
    const auto res = client->Get("/?token=" + token);
    if (!res) return -1;
    std::smatch m;
    if (std::regex_search(res->body, m, std::regex(R"(editor=(\d+))"))) editor = m[1];
    return res->status;
  }

  // Opens the event stream, as the glue does once the page has loaded.
  void Listen() {
    stream = std::thread([this] {
      httplib::Client events("127.0.0.1", port);
      events.set_read_timeout(10, 0);
      std::string partial;
      events.Get("/events?token=" + token + "&editor=" + editor, [&](const char* data, std::size_t n) {
        partial.append(data, n);
        for (auto end = partial.find("\n\n"); end != std::string::npos; end = partial.find("\n\n")) {
          const std::string event = partial.substr(0, end);
          partial.erase(0, end + 2);
          if (event.rfind("data: ", 0) == 0) {
            std::lock_guard<std::mutex> lock(mutex);
            scripts.push_back(event.substr(6));
          }
        }
        return !closing;
      });
    });
  }

  // The page goes away: its stream ends.
  void Close() {
    closing = true;
    if (stream.joinable()) stream.join();
  }

  int Post(const std::string& body) {
    const auto res = client->Post("/messages?token=" + token + "&editor=" + editor, body, "text/plain");
    return res ? res->status : -1;
  }

  std::vector<std::string> Scripts() const {
    std::lock_guard<std::mutex> lock(mutex);
    return scripts;
  }
  bool Saw(const std::string& script) const {
    for (const auto& s : Scripts())
      if (s == script) return true;
    return false;
  }
  bool WaitFor(const std::string& script) const {
    return WaitUntil([&] { return Saw(script); });
  }

  int port = 0;
  std::string token;
  std::string editor;
  std::unique_ptr<httplib::Client> client;

 private:
  mutable std::mutex mutex;
  std::vector<std::string> scripts;
  std::atomic<bool> closing{false};
  std::thread stream;
};

// A page's parameter change, as the glue posts it.
inline std::string Spvfui(int index, double normalised) {
  char text[96];
  std::snprintf(text, sizeof text, R"({"msg":"SPVFUI","paramIdx":%d,"value":%.17g})", index, normalised);
  return text;
}

}  // namespace brelvo::lv2test
