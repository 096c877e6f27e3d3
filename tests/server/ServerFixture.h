#pragma once
// A running editor server for tests, with a UI thread that takes the page's messages (or holds
// them), and a plain-socket client to talk to it as a browser or an attacker would.

#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "projects/server/EditorServer.h"
#include "projects/server/UiLoop.h"

namespace brelvo::test {

using Clock = std::chrono::steady_clock;
constexpr auto kGenerous = std::chrono::seconds(20);

// One client connection, its socket non-blocking so a test never hangs on a server that stops reading.
class Connection {
public:
    explicit Connection(int port) : fd(socket(AF_INET, SOCK_STREAM, 0))
    {
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_port = htons(static_cast<std::uint16_t>(port));
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        connected = connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
        fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
    }
    ~Connection() { close(fd); }
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    // Sends all of `data` unless the server closes the connection or stops reading until `deadline`;
    // false then.
    bool Send(const std::string& data, Clock::time_point deadline = Clock::now() + kGenerous)
    {
        std::size_t at = 0;
        while (at < data.size()) {
            const ssize_t n = send(fd, data.data() + at, data.size() - at, MSG_NOSIGNAL);
            if (n > 0) {
                at += static_cast<std::size_t>(n);
                continue;
            }
            if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK)
                return false;
            if (Clock::now() > deadline)
                return false;
            pollfd p{fd, POLLOUT, 0};
            poll(&p, 1, 50);
        }
        return true;
    }

    // Reads until `done` says enough, the server closes, or `deadline`; returns everything read.
    std::string Read(const std::function<bool(const std::string&)>& done,
                     Clock::time_point deadline = Clock::now() + kGenerous)
    {
        while (!done(received) && Clock::now() < deadline) {
            pollfd p{fd, POLLIN, 0};
            if (poll(&p, 1, 50) <= 0)
                continue;
            char buf[65536];
            const ssize_t n = recv(fd, buf, sizeof buf, 0);
            if (n <= 0) {
                closed = true;
                break;
            }
            received.append(buf, static_cast<std::size_t>(n));
        }
        return received;
    }

    // The status of a whole reply head; 0 when none came.
    int Status(Clock::time_point deadline = Clock::now() + kGenerous)
    {
        Read([](const std::string& text) { return text.find("\r\n\r\n") != std::string::npos; }, deadline);
        int status = 0;
        std::sscanf(received.c_str(), "HTTP/1.%*d %d", &status);
        return status;
    }

    // Whether the server closed the connection by `deadline`.
    bool ClosedByServer(Clock::time_point deadline = Clock::now() + kGenerous)
    {
        Read([this](const std::string&) { return closed; }, deadline);
        return closed;
    }

    bool connected = false;
    bool closed = false;
    std::string received;

private:
    const int fd;
};

// A server with a UI thread that takes the page's messages, or holds them while `Hold` is on.
class ServerTest : public ::testing::Test {
protected:
    ServerTest()
        : server(channel, channel.Token(),
                 {
                     .openEditor = [this] { return ui.Call([this] { return OpenEditor(); }); },
                     .pageLoaded = [](std::uint64_t) {},
                     .messagesWaiting = [this] { ui.Post([this] { TakeMessages(); }); },
                     .streamEnded = [](std::uint64_t) {},
                 })
    {
        port = server.Listen(0);
    }
    ~ServerTest() override
    {
        Hold(false);
        server.Stop();
        ui.Stop();
    }

    std::string OpenEditor()
    {
        channel.Begin();
        channel.LoadHtml("<html><head></head><body>the page</body></html>");
        return channel.Page();
    }

    void TakeMessages()
    {
        std::unique_lock<std::mutex> lock(mutex);
        changed.wait(lock, [this] { return !held; });
        for (auto& m : server.TakeMessages())
            taken.push_back(std::move(m.text));
        changed.notify_all();
    }

    void Hold(bool on)
    {
        std::lock_guard<std::mutex> lock(mutex);
        held = on;
        changed.notify_all();
    }

    // Waits until the UI thread has taken `count` messages; what it took.
    std::vector<std::string> WaitForTaken(std::size_t count)
    {
        std::unique_lock<std::mutex> lock(mutex);
        changed.wait_until(lock, Clock::now() + kGenerous, [&] { return taken.size() >= count; });
        return taken;
    }

    // Waits until the UI thread has taken `message`; whether it has.
    bool WaitForTakenWith(const std::string& message)
    {
        std::unique_lock<std::mutex> lock(mutex);
        return changed.wait_until(lock, Clock::now() + kGenerous,
                                  [&] { return std::find(taken.begin(), taken.end(), message) != taken.end(); });
    }

    std::string Query() const { return "token=" + channel.Token() + "&editor=1"; }
    std::string HostLine() const { return "Host: 127.0.0.1:" + std::to_string(port) + "\r\n"; }

    std::string PostHead(std::size_t length, const std::string& extra = {}) const
    {
        return "POST /messages?" + Query() + " HTTP/1.1\r\n" + HostLine() + extra +
               "Content-Type: text/plain\r\nContent-Length: " + std::to_string(length) + "\r\n\r\n";
    }

    // The page's own request: one message, on a new connection; its status and how long it took.
    std::pair<int, Clock::duration> PagePost(const std::string& body = R"({"msg":"SPVFUI","paramIdx":3,"value":0.5})")
    {
        const auto start = Clock::now();
        Connection c(port);
        c.Send(PostHead(body.size(), "Origin: http://127.0.0.1:" + std::to_string(port) + "\r\n") + body);
        const int status = c.Status();
        return {status, Clock::now() - start};
    }

    void OpenPage()
    {
        Connection c(port);
        c.Send("GET /?" + Query() + " HTTP/1.1\r\n" + HostLine() + "\r\n");
        ASSERT_EQ(c.Status(), 200);
    }

    PageChannel channel{MakeToken()};
    UiLoop ui{[] {}, std::chrono::milliseconds(50)};
    EditorServer server;
    int port = 0;
    std::mutex mutex;
    std::condition_variable changed;
    bool held = false;
    std::vector<std::string> taken;
};

} // namespace brelvo::test
