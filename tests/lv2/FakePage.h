#pragma once
// The editor page's side of the conversation, played over HTTP as the glue in the browser plays it:
// the page request, the event stream and the messages, on the server tests' plain-socket client.

#include <atomic>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "lv2/UiHarness.h"
#include "server/ServerFixture.h"

namespace brelvo::lv2test {

using test::Clock;
using test::Connection;

// The page's side of one editor: its address, its event stream and its messages.
class FakePage {
public:
    explicit FakePage(const std::string& url)
    {
        char tokenText[33] = {};
        int end = 0;
        if (std::sscanf(url.c_str(), "http://127.0.0.1:%d/?token=%32[0-9a-f]%n", &port, tokenText, &end) != 2 ||
            static_cast<std::size_t>(end) != url.size() || std::strlen(tokenText) != 32)
            throw std::runtime_error("not an editor address: " + url);
        token = tokenText;
    }
    ~FakePage() { Close(); }

    // GET of `target` with the page's headers; the status, and the reply in `reply` (head and all).
    int Get(const std::string& target, const std::string& extraHeaders = {}, std::string* reply = nullptr)
    {
        Connection c(port);
        if (!c.connected)
            return -1;
        c.Send("GET " + target + " HTTP/1.1\r\n" + Host() + extraHeaders + "Connection: close\r\n\r\n");
        const int status = c.Status();
        if (reply != nullptr)
            *reply = c.Read([](const std::string&) { return false; }, Clock::now() + std::chrono::seconds(10));
        return status;
    }

    // GET of the page; the glue in it names the editor.
    int Load()
    {
        std::string page;
        const int status = Get("/?token=" + token, {}, &page);
        if (const auto at = page.find("editor="); at != std::string::npos)
            editor = page.substr(at + 7, page.find_first_not_of("0123456789", at + 7) - at - 7);
        return status;
    }

    // Opens the event stream, as the glue does once the page has loaded. HTTP/1.0, so the events come
    // unframed.
    void Listen()
    {
        stream = std::thread([this] {
            Connection events(port);
            events.Send("GET /events?token=" + token + "&editor=" + editor + " HTTP/1.0\r\n" + Host() + "\r\n");
            std::size_t parsed = 0;
            events.Read(
                [&](const std::string& text) {
                    for (auto end = text.find("\n\n", parsed); end != std::string::npos;
                         end = text.find("\n\n", parsed)) {
                        const auto start = text.rfind("data: ", end);
                        if (start != std::string::npos && start >= parsed) {
                            std::lock_guard<std::mutex> lock(mutex);
                            scripts.push_back(text.substr(start + 6, end - start - 6));
                        }
                        parsed = end + 2;
                    }
                    return closing.load();
                },
                Clock::now() + std::chrono::minutes(10));
        });
    }

    // The page goes away: its stream ends.
    void Close()
    {
        closing = true;
        if (stream.joinable())
            stream.join();
    }

    int Post(const std::string& body)
    {
        Connection c(port);
        if (!c.connected)
            return -1;
        c.Send("POST /messages?token=" + token + "&editor=" + editor + " HTTP/1.1\r\n" + Host() +
               "Origin: http://127.0.0.1:" + std::to_string(port) + "\r\nContent-Type: text/plain\r\nContent-Length: " +
               std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body);
        return c.Status();
    }

    std::vector<std::string> Scripts() const
    {
        std::lock_guard<std::mutex> lock(mutex);
        return scripts;
    }
    bool Saw(const std::string& script) const
    {
        for (const auto& s : Scripts())
            if (s == script)
                return true;
        return false;
    }
    bool WaitFor(const std::string& script) const
    {
        return WaitUntil([&] { return Saw(script); });
    }

    int port = 0;
    std::string token;
    std::string editor;

private:
    std::string Host() const { return "Host: 127.0.0.1:" + std::to_string(port) + "\r\n"; }

    mutable std::mutex mutex;
    std::vector<std::string> scripts;
    std::atomic<bool> closing{false};
    std::thread stream;
};

// A page's parameter change, as the glue posts it.
inline std::string Spvfui(int index, double normalised)
{
    char text[96];
    std::snprintf(text, sizeof text, R"({"msg":"SPVFUI","paramIdx":%d,"value":%.17g})", index, normalised);
    return text;
}

} // namespace brelvo::lv2test
