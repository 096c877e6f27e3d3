// Many clients at once against one server while the UI thread takes messages and sends scripts, then
// a stop with requests in flight: for ThreadSanitizer, and for the order of what arrives.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "server/ServerFixture.h"

namespace brelvo {
namespace {

using test::Connection;
using test::ServerTest;

TEST_F(ServerTest, ConcurrentClientsKeepEachParametersLastValueAndStopEndsEverything)
{
    OpenPage();
    constexpr int kClients = 4;
    constexpr int kPosts = 100;

    // The page's stream stays open throughout and receives what the UI thread sends.
    Connection stream(port);
    stream.Send("GET /events?" + Query() + " HTTP/1.1\r\n" + HostLine() + "\r\n");
    ASSERT_EQ(stream.Status(), 200);

    std::vector<std::thread> clients;
    for (int c = 0; c < kClients; ++c)
        clients.emplace_back([this, c] {
            for (int i = 1; i <= kPosts; ++i) {
                const std::string body =
                    R"({"msg":"SPVFUI","paramIdx":)" + std::to_string(c) + R"(,"value":)" + std::to_string(i) + "}";
                int status = 0;
                do
                    status = PagePost(body).first;
                while (status == 503); // as the glue does
                EXPECT_EQ(status, 204);
                ui.Post([this, i] { channel.EvaluateScript("SPVFD(0, " + std::to_string(i) + ")"); });
            }
        });
    // Others knock without the token and idle meanwhile.
    std::thread intruder([this] {
        for (int i = 0; i < 50; ++i) {
            Connection c(port);
            c.Send("GET /?token=x HTTP/1.1\r\n" + HostLine() + "\r\n");
            EXPECT_EQ(c.Status(), 403);
        }
    });
    for (auto& t : clients)
        t.join();
    intruder.join();

    // Each client's changes arrive in the order sent, ending at its last value, whatever merged on the way.
    for (int c = 0; c < kClients; ++c) {
        const std::string key = R"({"msg":"SPVFUI","paramIdx":)" + std::to_string(c) + R"(,"value":)";
        ASSERT_TRUE(WaitForTakenWith(key + std::to_string(kPosts) + "}")) << c;
        int previous = 0;
        for (const auto& m : WaitForTaken(0)) {
            if (m.rfind(key, 0) != 0)
                continue;
            const int value = std::stoi(m.substr(key.size()));
            EXPECT_GT(value, previous) << c;
            previous = value;
        }
    }
    stream.Read([&](const std::string& t) {
        return t.find("data: SPVFD(0, " + std::to_string(kPosts) + ")") != std::string::npos;
    });
    EXPECT_NE(stream.received.find("data: SPVFD(0, " + std::to_string(kPosts) + ")"), std::string::npos);

    // A stop with a stream open and a request half sent ends both.
    Connection halfway(port);
    halfway.Send("POST /messages?" + Query() + " HTTP/1.1\r\n" + HostLine() + "Content-Length: 100\r\n\r\nabc");
    server.Stop();
    EXPECT_TRUE(stream.ClosedByServer());
    EXPECT_TRUE(halfway.ClosedByServer());
}

} // namespace
} // namespace brelvo
