// The editor server under abuse, driven over plain sockets: what it refuses, how much memory the
// attempts cost it, and that the page's own requests are still answered at once.
#include "projects/server/EditorServer.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "server/ServerFixture.h"

namespace brelvo {
namespace {

using test::Clock;
using test::Connection;
using test::kGenerous;
using test::ServerTest;

// The process's resident memory now and at its peak, in MB.
double MemoryMb(const char* field)
{
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind(field, 0) == 0)
            return std::stod(line.substr(std::string(field).size())) / 1024.0;
    return 0;
}

TEST_F(ServerTest, RequestsAreRefusedBeforeTheirBodyUnlessTokenHostAndOriginAreRight)
{
    OpenPage();
    const std::string p = std::to_string(port);
    const std::string origin = "Origin: http://127.0.0.1:" + p + "\r\n";
    const struct {
        std::string head;
        int status;
    } cases[] = {
        {"POST /messages?token=" + std::string(32, '0') + "&editor=1 HTTP/1.1\r\nHost: 127.0.0.1:" + p + "\r\n", 403},
        {"POST /messages?TOKEN=" + channel.Token() + "&editor=1 HTTP/1.1\r\nHost: 127.0.0.1:" + p + "\r\n", 403},
        {"POST /messages?" + Query() + " HTTP/1.1\r\nHost: evil.example\r\n" + origin, 403},
        {"POST /messages?" + Query() + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port + 1) + "\r\n", 403},
        {"POST /messages?" + Query() + " HTTP/1.0\r\n", 403}, // no Host at all
        {"POST /messages?" + Query() + " HTTP/1.1\r\nHost: 127.0.0.1:" + p + "\r\nOrigin: http://evil.example\r\n",
         403},
        {"POST /messages?" + Query() + " HTTP/1.1\r\nHost: localhost:" + p + "\r\nOrigin: http://localhost:" + p +
             "\r\n",
         413},
        {"POST /messages?" + Query() + " HTTP/1.1\r\nHost: 127.0.0.1:" + p + "\r\n" + origin, 413},
    };
    // Each declares a body larger than the server takes and sends none of it: the answer must come first.
    for (const auto& c : cases) {
        Connection connection(port);
        connection.Send(c.head + "Content-Length: 100000000\r\n\r\n");
        EXPECT_EQ(connection.Status(), c.status) << c.head;
    }
    Connection navigation(port);
    navigation.Send("GET /?" + Query() + " HTTP/1.1\r\nHost: localhost:" + p + "\r\n\r\n");
    EXPECT_EQ(navigation.Status(), 200) << "a navigation carries no Origin";
    EXPECT_TRUE(taken.empty());
}

TEST_F(ServerTest, NoHeaderBlockOrBodyBeyondTheLimitWhateverTheFraming)
{
    OpenPage();
    // What the clients send is made once, before measuring: this process is the clients too.
    const std::string lines = [] {
        std::string text;
        for (int i = 0; i < 1000; ++i)
            text += "X-Flood: " + std::string(90, 'a') + "\r\n";
        return text;
    }();
    const std::string chunk = "100000\r\n" + std::string(1 << 20, 'x') + "\r\n";
    const std::string body(1 << 20, 'x');
    const std::string head = PostHead(body.size());
    const double before = MemoryMb("VmRSS:");

    // 10 MB of header lines without the token: refused once the header block passes its limit.
    Connection flood(port);
    flood.Send("GET / HTTP/1.1\r\n" + HostLine());
    std::size_t floodSent = 0;
    for (int i = 0; i < 100 && flood.Send(lines, Clock::now() + std::chrono::seconds(5)); ++i)
        floodSent += lines.size();
    EXPECT_LT(floodSent, 8u << 20) << "the server stopped reading the header block";
    const int floodStatus = flood.Status();
    EXPECT_TRUE(floodStatus == 431 || (floodStatus == 0 && flood.closed)) << floodStatus;

    // A chunked body of 90 MB with the token: the connection closes after the limit, nothing arrives.
    Connection chunked(port);
    chunked.Send("POST /messages?" + Query() + " HTTP/1.1\r\n" + HostLine() + "Transfer-Encoding: chunked\r\n\r\n");
    int chunksSent = 0;
    while (chunksSent < 90 && chunked.Send(chunk, Clock::now() + std::chrono::seconds(5)))
        ++chunksSent;
    EXPECT_LT(chunksSent, 16) << "the server stopped reading the body";
    EXPECT_TRUE(chunked.ClosedByServer());

    // 400 posts of 1 MB each: each refused on its declared length.
    for (int i = 0; i < 400; ++i) {
        Connection post(port);
        if (post.Send(head))
            post.Send(body, Clock::now() + std::chrono::seconds(5));
        ASSERT_EQ(post.Status(), 413) << i;
    }

    // The server these replaced grew by 150, 276 and 730 MB here; a generous bound far below that.
    EXPECT_LT(MemoryMb("VmHWM:") - before, 40.0) << "peak memory growth";
    EXPECT_EQ(PagePost().first, 204);
    EXPECT_EQ(WaitForTaken(1).size(), 1u) << "only the page's message arrived";
}

TEST_F(ServerTest, SlowAndIdleClientsDoNotDelayThePage)
{
    OpenPage();
    // Eight clients part-way through a request (as if sending a byte now and then) and 64 that say nothing.
    std::vector<std::unique_ptr<Connection>> clients;
    for (int i = 0; i < 8; ++i) {
        clients.push_back(std::make_unique<Connection>(port));
        clients.back()->Send("POST /messages?" + Query() + " HTTP/1.1\r\nHo");
    }
    for (int i = 0; i < 64; ++i)
        clients.push_back(std::make_unique<Connection>(port));
    for (const auto& c : clients)
        ASSERT_TRUE(c->connected);

    // The page's event stream and its posts are answered as if nobody else were there.
    Connection stream(port);
    stream.Send("GET /events?" + Query() + " HTTP/1.1\r\n" + HostLine() + "\r\n");
    EXPECT_EQ(stream.Status(), 200);
    for (int i = 0; i < 5; ++i) {
        const auto [status, took] = PagePost(R"({"msg":"SPVFUI","paramIdx":)" + std::to_string(i) + R"(,"value":0.5})");
        EXPECT_EQ(status, 204);
        EXPECT_LT(took, std::chrono::seconds(1)) << "post " << i;
    }
    EXPECT_EQ(WaitForTaken(5).size(), 5u);
    channel.EvaluateScript("SPVFD(3, 0.5)");
    EXPECT_NE(stream.Read([](const std::string& t) { return t.find("data: SPVFD(3, 0.5)") != std::string::npos; })
                  .find("data: SPVFD(3, 0.5)"),
              std::string::npos);

    // The silent ones are closed by the server in the end; the stream, writing, stays open.
    for (const auto& c : clients)
        EXPECT_TRUE(c->ClosedByServer());
    EXPECT_FALSE(stream.closed);
}

TEST_F(ServerTest, TheQueueToTheUiThreadIsBoundedAndADragCoalesces)
{
    OpenPage();
    Hold(true); // the UI thread is busy: nothing is taken
    const double before = MemoryMb("VmRSS:");

    // Messages that never merge, 60 kB a post, until the server says it is too busy.
    std::string batch;
    for (int i = 0; batch.size() < 60000; ++i)
        batch += R"({"msg":"SAMFUI","msgTag":)" + std::to_string(i) + "}\n";
    int accepted = 0;
    int status = 204;
    for (; accepted < 400; ++accepted) {
        Connection post(port);
        post.Send(PostHead(batch.size()) + batch);
        status = post.Status();
        if (status != 204)
            break;
    }
    EXPECT_EQ(status, 503) << "the waiting messages are bounded";
    EXPECT_LT(accepted * batch.size(), 2u * EditorServer::kMaxWaitingMessages);
    EXPECT_LT(MemoryMb("VmHWM:") - before, 40.0);

    // Once the UI thread has taken what waited, a drag's many posts wait as one change.
    Hold(false);
    const std::size_t waited = WaitForTaken(1).size();
    Hold(true);
    for (int i = 1; i <= 200; ++i)
        ASSERT_EQ(PagePost(R"({"msg":"SPVFUI","paramIdx":11,"value":)" + std::to_string(i) + "}").first, 204);
    Hold(false);
    const auto all = WaitForTaken(waited + 1);
    ASSERT_EQ(all.size(), waited + 1) << "200 changes of one parameter, one message";
    EXPECT_EQ(all.back(), R"({"msg":"SPVFUI","paramIdx":11,"value":200})");
}

// Threads of this process now.
int ThreadCount()
{
    int count = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/task"))
        ++count;
    return count;
}

// Whether a reply head carries `header` (name and value, as the server writes them).
bool HasHeader(const std::string& head, const std::string& header)
{
    return head.find("\r\n" + header + "\r\n") != std::string::npos;
}

TEST_F(ServerTest, EveryResponseCarriesTheSecurityHeaders)
{
    OpenPage(); // editor 1
    const std::string p = std::to_string(port);
    const std::string origin = "Origin: http://127.0.0.1:" + p + "\r\n";
    const struct {
        std::string request;
        int status;
    } cases[] = {
        {"GET /?" + Query() + " HTTP/1.1\r\n" + HostLine() + "\r\n", 200},
        {"GET /events?token=" + channel.Token() + "&editor=2 HTTP/1.1\r\n" + HostLine() + "\r\n", 200},
        {"GET /events?" + Query() + " HTTP/1.1\r\n" + HostLine() + "\r\n", 204},
        {"GET /?token=nothing HTTP/1.1\r\n" + HostLine() + "\r\n", 403},
        {"GET /nothing?" + Query() + " HTTP/1.1\r\n" + HostLine() + "\r\n", 404},
        {PostHead(100000000, origin), 413},
        {"POST /messages?token=" + channel.Token() + "&editor=1 HTTP/1.1\r\n" + HostLine() + origin +
             "Content-Length: 2\r\n\r\n{}",
         409},
    };
    // The second page request opened editor 2: editor 1's stream is refused and its messages are late.
    for (const auto& c : cases) {
        Connection connection(port);
        connection.Send(c.request);
        EXPECT_EQ(connection.Status(), c.status) << c.request;
        const std::string head = connection.received.substr(0, connection.received.find("\r\n\r\n") + 2);
        EXPECT_TRUE(HasHeader(head, "X-Content-Type-Options: nosniff")) << head;
        EXPECT_TRUE(HasHeader(head, "Content-Security-Policy: frame-ancestors 'none'")) << head;
        EXPECT_TRUE(HasHeader(head, "Referrer-Policy: no-referrer")) << head;
    }
}

TEST_F(ServerTest, TricklingClientsCostNoThreadAndAreCutOffAtTheHeaderDeadline)
{
    const int threadsBefore = ThreadCount();
    // Every connection the server takes, each sending its header block a line at a time, never idle
    // long enough for the idle timeout.
    std::vector<std::unique_ptr<Connection>> clients;
    const auto connected = Clock::now();
    for (unsigned i = 0; i < EditorServer::kMaxConnections; ++i) {
        clients.push_back(std::make_unique<Connection>(port));
        ASSERT_TRUE(clients.back()->connected);
        clients.back()->Send("GET / HTTP/1.1\r\n" + HostLine());
    }
    // One more is turned away once all of those are taken.
    Connection extra(port);
    EXPECT_TRUE(extra.ClosedByServer());
    const int threadsWith = ThreadCount();
    std::printf("threads: %d before, %d with %u trickling clients\n", threadsBefore, threadsWith,
                EditorServer::kMaxConnections);
    EXPECT_LT(threadsWith - threadsBefore, 16) << "a thread per connection";

    // A line a second: all are cut off at the deadline all the same.
    const auto limit = connected + EditorServer::kHeaderDeadline + std::chrono::seconds(3);
    std::size_t open = clients.size();
    while (open > 0 && Clock::now() < limit) {
        open = 0;
        for (const auto& c : clients) {
            if (c->closed)
                continue;
            c->Send("X-Trickle: a\r\n", Clock::now());
            c->Read([](const std::string&) { return true; }, Clock::now());
            if (!c->ClosedByServer(Clock::now() + std::chrono::milliseconds(1)))
                ++open;
        }
        if (open > 0)
            std::this_thread::sleep_for(std::chrono::seconds(1)); // the clients' pace
    }
    EXPECT_EQ(open, 0u) << "clients still connected " << std::chrono::duration<double>(Clock::now() - connected).count()
                        << " s after connecting";

    // The page is served again, and a refused request closes its connection: no second header
    // block on it.
    OpenPage();
    Connection refused(port);
    refused.Send("GET /?token=nothing HTTP/1.1\r\n" + HostLine() + "\r\n");
    EXPECT_EQ(refused.Status(), 403);
    EXPECT_TRUE(refused.ClosedByServer(Clock::now() + std::chrono::seconds(2)));
}

TEST_F(ServerTest, AStreamThatEndsSaysSoLast)
{
    OpenPage();
    Connection first(port);
    first.Send("GET /events?" + Query() + " HTTP/1.1\r\n" + HostLine() + "\r\n");
    ASSERT_EQ(first.Status(), 200);

    // Another page takes the editor over: the first stream ends with the closed event.
    OpenPage();
    EXPECT_TRUE(first.ClosedByServer());
    EXPECT_NE(first.received.find("event: closed\ndata: closed\n\n"), std::string::npos) << first.received;

    // The server stops: so does the second, at once.
    Connection second(port);
    second.Send("GET /events?token=" + channel.Token() + "&editor=2 HTTP/1.1\r\n" + HostLine() + "\r\n");
    ASSERT_EQ(second.Status(), 200);
    channel.EvaluateScript("SPVFD(1, 0.5)");
    second.Read([](const std::string& t) { return t.find("SPVFD(1, 0.5)") != std::string::npos; });
    const auto start = Clock::now();
    server.Stop();
    const auto took = Clock::now() - start;
    std::printf("stop took %.1f ms\n", std::chrono::duration<double, std::milli>(took).count());
    EXPECT_LT(took, std::chrono::milliseconds(500));
    EXPECT_TRUE(second.ClosedByServer());
    EXPECT_NE(second.received.find("event: closed\ndata: closed\n\n"), std::string::npos) << second.received;
}

} // namespace
} // namespace brelvo
