// Runs `brelvozilk edit` and talks to its server over plain sockets, as a browser would.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "framework/Base64.h"

// The process's environment, copied entry by entry into the spawned command's environment.
extern char** environ;

namespace brelvo {
namespace {

using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

// How long a test waits for what it needs before it gives up: generous, for busy and sanitizer-slowed
// machines. A passing test never waits it out.
constexpr double kPatience = 60;

// A running `brelvozilk edit`, its output read line by line.
class Edit {
public:
    // `changes` to this process's environment: "NAME=VALUE" sets one, "NAME" removes it.
    explicit Edit(std::vector<std::string> args, const std::vector<std::string>& changes = {})
    {
        // Keeps every inherited entry whose name no change mentions, then adds the changes that
        // contain '='; a bare name therefore only removes. For {"TMPDIR=/x", "XDG_RUNTIME_DIR"}
        // both inherited entries go and only TMPDIR=/x comes back.
        std::vector<std::string> environment;
        const auto name = [](const std::string& entry) { return entry.substr(0, entry.find('=')); };
        for (char** e = environ; *e != nullptr; ++e)
            if (std::none_of(changes.begin(), changes.end(), [&](const std::string& c) { return name(c) == name(*e); }))
                environment.emplace_back(*e);
        for (const std::string& c : changes)
            if (c.find('=') != std::string::npos)
                environment.push_back(c);
        // envp points into `environment`, which outlives posix_spawn because both are locals of
        // this constructor.
        std::vector<char*> envp;
        for (auto& e : environment)
            envp.push_back(e.data());
        envp.push_back(nullptr);
        int out[2];
        EXPECT_EQ(pipe(out), 0);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // Standard output and standard error share one pipe, so `lines` holds both streams in the
        // order their writes arrive.
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        posix_spawn_file_actions_adddup2(&actions, out[1], 2);
        posix_spawn_file_actions_addclose(&actions, out[0]);
        // argv[0] is the path, followed by the edit subcommand and the test's arguments.
        args.insert(args.begin(), {BRELVOZILK_PATH, "edit"});
        std::vector<char*> argv;
        for (auto& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        EXPECT_EQ(posix_spawn(&pid, BRELVOZILK_PATH, &actions, nullptr, argv.data(), envp.data()), 0);
        posix_spawn_file_actions_destroy(&actions);
        // The parent closes its write end so that read returns end of file once the command has
        // exited and no copy of the write end is left open.
        close(out[1]);
        fd = out[0];
    }
    ~Edit()
    {
        // Only a command not already reaped by Stop is killed and waited for, so no process
        // outlives the test.
        if (pid > 0 && !exited) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
        close(fd);
    }

    // The nth line (counted from the start) containing `text`; empty after `seconds` or at the end of output.
    std::string WaitFor(const std::string& text, double seconds = kPatience, int nth = 1)
    {
        const auto deadline =
            Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
        // `checked` and `found` persist across reads, so each line is examined once and matches
        // are counted from the first line of output, including lines earlier calls already
        // matched; with nth 2 the second matching line is returned.
        std::size_t checked = 0;
        int found = 0;
        while (true) {
            for (; checked < lines.size(); ++checked)
                if (lines[checked].find(text) != std::string::npos && ++found == nth)
                    return lines[checked];
            // With seconds 0 only lines already read are searched; otherwise ReadMore waits at
            // most the time left, and a timeout or the end of output ends the search.
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
            if (left <= 0 || !ReadMore(static_cast<int>(left)))
                return {};
        }
    }

    // Sends `signal` (0: none, the command ends by itself) and waits for the command to end;
    // its exit status, or -1 when it did not exit normally in time.
    int Stop(int signal = SIGINT)
    {
        // Stop(0) is for a command expected to exit on its own, as after an error.
        if (signal != 0)
            kill(pid, signal);
        const auto deadline =
            Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(kPatience));
        int status = 0;
        // Output is drained in 20 ms slices while waiting, so the command never blocks writing
        // into a full pipe; past kPatience it is killed, which yields -1.
        while (waitpid(pid, &status, WNOHANG) == 0) {
            if (Clock::now() > deadline) {
                kill(pid, SIGKILL);
                waitpid(pid, &status, 0);
                break;
            }
            ReadMore(20);
        }
        // Reads whatever output is left after the exit until no more is ready.
        while (ReadMore(0)) {
        }
        exited = true;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    // From the line "BrelvoZilk editor: http://127.0.0.1:PORT/?token=TOKEN"; 0 when there is none.
    int Port()
    {
        const std::string line = WaitFor("BrelvoZilk editor: http://127.0.0.1:");
        // The token is lowercase hex, so the last ':' in the line is the one before the port; for
        // ...:8123/?token= followed by 32 hex digits the port text is 8123.
        const auto colon = line.rfind(':');
        const auto query = line.find("/?token=");
        if (line.rfind("BrelvoZilk editor: ", 0) != 0 || colon == std::string::npos || query == std::string::npos)
            return 0;
        // 8 is the length of "/?token="; the token is stored before it is checked.
        token = line.substr(query + 8);
        if (token.size() != 32 || token.find_first_not_of("0123456789abcdef") != std::string::npos)
            return 0;
        return std::stoi(line.substr(colon + 1, query - colon - 1));
    }

    std::vector<std::string> lines;
    std::string token;

private:
    // One read of up to 4096 bytes per call; complete lines move to `lines` and an unfinished tail
    // waits in `partial`, so a last line without a newline is never seen. False on timeout, end of
    // output or error.
    bool ReadMore(int ms)
    {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, ms) <= 0)
            return false;
        char buf[4096];
        const ssize_t n = read(fd, buf, sizeof buf);
        if (n <= 0)
            return false;
        partial.append(buf, static_cast<std::size_t>(n));
        for (auto nl = partial.find('\n'); nl != std::string::npos; nl = partial.find('\n')) {
            lines.push_back(partial.substr(0, nl));
            partial.erase(0, nl + 1);
        }
        return true;
    }

    pid_t pid = 0;
    int fd = -1;
    // Set by Stop so the destructor does not kill an already reaped process id.
    bool exited = false;
    std::string partial;
};

struct Reply {
    // Stays 0 when the connection fails or the reply does not start with an HTTP/1.1 status line.
    int status = 0;
    std::string text; // headers and body as received
};

// One request on its own connection; reads until the server closes it, `done` says enough, or time is up.
Reply Request(int port, const std::string& head, const std::string& body = {},
              const std::function<bool(const std::string&)>& done = nullptr, double seconds = kPatience)
{
    Reply reply;
    const int s = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<std::uint16_t>(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        close(s);
        return reply;
    }
    // Connection: close asks the server to end the connection after a normal reply, which ends the
    // read loop; the body's headers are sent only when there is a body.
    std::string request = head + "Host: 127.0.0.1:" + std::to_string(port) + "\r\nConnection: close\r\n";
    if (!body.empty())
        request += "Content-Type: text/plain\r\nContent-Length: " + std::to_string(body.size()) + "\r\n";
    request += "\r\n" + body;
    // MSG_NOSIGNAL keeps a connection the server has closed from raising SIGPIPE in the test
    // process.
    EXPECT_EQ(send(s, request.data(), request.size(), MSG_NOSIGNAL), static_cast<ssize_t>(request.size()));
    const auto deadline =
        Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
    // done is asked before each wait with everything received so far; an event stream never closes
    // by itself, so such requests end through done or the deadline, and the 50 ms poll lets both
    // be rechecked while the server is silent.
    while (Clock::now() < deadline && !(done && done(reply.text))) {
        pollfd p{s, POLLIN, 0};
        if (poll(&p, 1, 50) <= 0)
            continue;
        char buf[65536];
        const ssize_t n = recv(s, buf, sizeof buf, 0);
        // 0 means the server closed the connection.
        if (n <= 0)
            break;
        reply.text.append(buf, static_cast<std::size_t>(n));
    }
    close(s);
    std::sscanf(reply.text.c_str(), "HTTP/1.1 %d", &reply.status);
    return reply;
}

std::string Get(const std::string& target, const std::string& headers = {})
{
    // Each extra header must end in \r\n; Request adds Host, Connection and the blank line.
    return "GET " + target + " HTTP/1.1\r\n" + headers;
}

std::string Post(const std::string& target, const std::string& headers = {})
{
    return "POST " + target + " HTTP/1.1\r\n" + headers;
}

struct TempFolder {
    TempFolder()
    {
        char pattern[] = "/tmp/brelvozilk-edit-XXXXXX";
        // mkdtemp replaces the X's with a unique name and creates the folder.
        path = mkdtemp(pattern);
    }
    ~TempFolder() { fs::remove_all(path); }
    fs::path path;
};

// A raw state chunk's values by parameter name ("Input Gain":6.0 ...), read roughly from its JSON text.
double StateValue(const fs::path& file, const std::string& name)
{
    std::ifstream in(file, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), {});
    // Relies on compact JSON with the name just before its value; 18 is the length of "name":"
    // plus ",value": pieces, 8 and 10 characters, and a name not found gives NaN, which fails any
    // EXPECT_NEAR.
    const auto at = bytes.find("\"name\":\"" + name + "\",\"value\":");
    return at == std::string::npos ? std::nan("") : std::stod(bytes.substr(at + name.size() + 18));
}

TEST(EditCommand, EveryRequestNeedsTheTokenAndNoOtherOriginGetsThrough)
{
    Edit edit({});
    const int port = edit.Port();
    ASSERT_GT(port, 0) << "no address printed";
    const std::string t = "token=" + edit.token;
    // A well-formed 32-character token of zeros that is not the server's.
    const std::string otherToken = "token=" + std::string(32, '0');
    const std::string self = "Origin: http://127.0.0.1:" + std::to_string(port) + "\r\n";
    const std::string message = R"({"msg":"SPVFUI","paramIdx":11,"value":1})";
    // Without the exact token in the query, with the key in another case, or with an Origin other
    // than this server's host and port, every request gets 403; with a good token an unknown path
    // gives 404, messages for an editor that does not exist 409, and its event stream 204.
    const struct {
        std::string head;
        std::string body;
        int status;
    } cases[] = {
        {Get("/"), "", 403},
        {Get("/?" + otherToken), "", 403},
        {Get("/?token=" + edit.token.substr(1)), "", 403},
        {Get("/?TOKEN=" + edit.token), "", 403},
        {Get("/events?editor=1"), "", 403},
        {Get("/events?" + otherToken + "&editor=1"), "", 403},
        {Post("/messages?editor=1", self), message, 403},
        {Get("/?" + t, "Origin: http://evil.example\r\n"), "", 403},
        {Get("/?" + t, "Origin: null\r\n"), "", 403},
        {Get("/?" + t, "Origin: http://127.0.0.1:" + std::to_string(port + 1) + "\r\n"), "", 403},
        {Post("/messages?" + t + "&editor=1", "Origin: http://evil.example\r\n"), message, 403},
        {Get("/nothing?" + t), "", 404},
        {Post("/messages?" + t + "&editor=99", self), message, 409}, // no such editor
        {Get("/events?" + t + "&editor=99"), "", 204},               // an event source stops on 204
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Request(port, c.head, c.body).status, c.status) << c.head;
    }
    EXPECT_EQ(edit.Stop(), 0);
    const auto withToken = std::count_if(edit.lines.begin(), edit.lines.end(), [&](const std::string& line) {
        return line.find(edit.token) != std::string::npos;
    });
    EXPECT_EQ(withToken, 1) << "the token appears once, in the address printed for the user";
}

TEST(EditCommand, PageEventsAndMessagesWireTheEditorToThePlugIn)
{
    TempFolder folder;
    const fs::path saved = folder.path / "state.bin";
    Edit edit({"--save-state", saved.string()});
    const int port = edit.Port();
    ASSERT_GT(port, 0);
    const std::string t = "token=" + edit.token;
    const std::string self = "Origin: http://127.0.0.1:" + std::to_string(port) + "\r\n";

    const Reply page = Request(port, Get("/?" + t));
    ASSERT_EQ(page.status, 200);
    EXPECT_NE(page.text.find("Cache-Control: no-store"), std::string::npos);
    // The first <script must contain window.IPlugSendMsg before any later <script starts.
    const auto firstScript = page.text.find("<script");
    ASSERT_NE(firstScript, std::string::npos);
    EXPECT_LT(page.text.find("window.IPlugSendMsg", firstScript), page.text.find("<script", firstScript + 1))
        << "the glue is the first script of the page";
    EXPECT_NE(page.text.find("&editor=1\""), std::string::npos);

    // Loading the page opens the stream: descriptions, values, information, then meters every 50 ms.
    const Reply events = Request(port, Get("/events?" + t + "&editor=1"), {}, [](const std::string& text) {
        // Reading stops once a SAMFD(-2 event and a later SCVFD(1, meter have both arrived.
        const auto info = text.find("data: SAMFD(-2, ");
        return info != std::string::npos && text.find("data: SCVFD(1,", info) != std::string::npos;
    });
    ASSERT_EQ(events.status, 200) << events.text.substr(0, 300);
    EXPECT_NE(events.text.find("Content-Type: text/event-stream"), std::string::npos);
    const auto scmfd0 = events.text.find("data: SCMFD(0, -1, ");
    const auto scmfd25 = events.text.find("data: SCMFD(25, -1, ");
    const auto spvfd0 = events.text.find("data: SPVFD(0, 1.000000)\n\n");
    const auto samfd = events.text.find("data: SAMFD(-2, ");
    // Meters go out on every tick, so one may come before the descriptions too.
    const auto meter = events.text.find("data: SCVFD(0, ", samfd);
    // Every description (SCMFD 0 through 25) comes before the first value, SPVFD(0, 1.000000),
    // which comes before the information event, and at least one SCVFD(0, meter follows it.
    EXPECT_TRUE(scmfd0 < scmfd25 && scmfd25 < spvfd0 && spvfd0 < samfd && meter != std::string::npos)
        << events.text.substr(0, 2000);
    EXPECT_NE(edit.WaitFor("editor opened"), "");
    EXPECT_NE(edit.WaitFor("editor closed"), "") << "the stream ended with the connection";
    // The events request ended when done returned true and its connection closed, and after that
    // editor 1's stream is refused with 204.
    EXPECT_EQ(Request(port, Get("/events?" + t + "&editor=1")).status, 204) << "a closed editor's page is not served";

    // A second page is a new editor; its messages move the parameters and come back through the link.
    ASSERT_EQ(Request(port, Get("/?" + t)).status, 200);
    // Used as a flag so the messages are posted only once, from inside the predicate, while the
    // stream for editor 2 stays open.
    std::string gainScripts;
    const Reply live = Request(port, Get("/events?" + t + "&editor=2"), {}, [&](const std::string& text) {
        if (text.find("SAMFD(-2") == std::string::npos)
            return false;
        if (gainScripts.empty()) {
            // The resize message carries base64 of {"x":1000,"y":750}. The batch sets paramIdx 11
            // to 0.7, on the -15 to 15 dB Input Gain range -15 + 0.7 × 30 = 6 dB, then a resize, a
            // line that is not JSON, and paramIdx 26, one past the last parameter; the POST still
            // answers 204.
            const std::string resize = Base64Encode(std::string(R"({"x":1000,"y":750})"));
            gainScripts = "sent";
            // One request carries several messages, one per line, handled in order.
            const Reply posted = Request(port, Post("/messages?" + t + "&editor=2", self),
                                         std::string(R"({"msg":"SPVFUI","paramIdx":11,"value":0.7})") + "\n" +
                                             R"({"msg":"SAMFUI","msgTag":-99,"ctrlTag":-1,"data":")" + resize +
                                             "\"}\n" + "not json\n" + R"({"msg":"SPVFUI","paramIdx":26,"value":0})");
            EXPECT_EQ(posted.status, 204);
        }
        // The stream ends once parameter 15 reports 0.3 and a SetPageSize event has arrived.
        return text.find("data: SPVFD(15, 0.300000)") != std::string::npos &&
               text.find("data: SetPageSize(") != std::string::npos;
    });
    EXPECT_NE(live.text.find("data: SPVFD(15, 0.300000)"), std::string::npos)
        << "the linked output gain goes to the page";
    EXPECT_NE(live.text.find("data: SetPageSize(1000, 750)\n\n"), std::string::npos) << "the resize sizes the page";
    EXPECT_EQ(live.text.find("data: SPVFD(11,", live.text.find("SAMFD(-2")), std::string::npos)
        << "the page is not told its own change";
    EXPECT_NE(edit.WaitFor("editor resized to 1000 x 750"), "");
    // The second "state saved to" line, counted from the start, is the one written when editor 2's
    // stream closed; the first came with editor 1.
    EXPECT_NE(edit.WaitFor("state saved to ", kPatience, 2), "") << "the second editor closed with its stream";
    EXPECT_NEAR(StateValue(saved, "Input Gain"), 6.0, 1e-9);
    EXPECT_NEAR(StateValue(saved, "Output Gain"), -6.0, 1e-9);

    EXPECT_EQ(edit.Stop(), 0);
    EXPECT_EQ(std::count(edit.lines.begin(), edit.lines.end(), "state saved to '" + saved.string() + "'"), 3)
        << "two editors closed, then the exit";
}

TEST(EditCommand, StateFileIsRestoredFirstAndAudioFileLoops)
{
    TempFolder folder;
    // A state with "Input Gain" at -4.5 dB, from a first run.
    const fs::path first = folder.path / "first.bin";
    {
        // First run: paramIdx 11 at 0.35 gives -15 + 0.35 × 30 = -4.5 dB, saved to first.bin when
        // the command stops.
        Edit edit({"--save-state", first.string()});
        const int port = edit.Port();
        ASSERT_GT(port, 0);
        const std::string t = "token=" + edit.token;
        ASSERT_EQ(Request(port, Get("/?" + t)).status, 200);
        // The message is posted once the information event arrives, and returning true ends the
        // stream, which closes the editor.
        Request(port, Get("/events?" + t + "&editor=1"), {}, [&](const std::string& text) {
            if (text.find("SAMFD(-2") == std::string::npos)
                return false;
            Request(port, Post("/messages?" + t + "&editor=1"), R"({"msg":"SPVFUI","paramIdx":11,"value":0.35})");
            return true;
        });
        EXPECT_EQ(edit.Stop(), 0);
    }
    ASSERT_NEAR(StateValue(first, "Input Gain"), -4.5, 1e-9);

    // A short mono WAV: 16-bit, 44100 Hz, a half-scale square wave.
    const fs::path wav = folder.path / "tone.wav";
    {
        // 22050 frames at 44100 Hz is 0.5 s; the header is the 44-byte PCM form: RIFF size 36 plus
        // the data bytes, a 16-byte fmt chunk with format 1, one channel, 44100 Hz, 88200 bytes
        // per second, and 2-byte frames of 16 bits.
        const int frames = 22050;
        std::ofstream out(wav, std::ios::binary);
        const auto u32 = [&](std::uint32_t v) { out.write(reinterpret_cast<const char*>(&v), 4); };
        const auto u16 = [&](std::uint16_t v) { out.write(reinterpret_cast<const char*>(&v), 2); };
        out << "RIFF";
        u32(36 + frames * 2);
        out << "WAVEfmt ";
        u32(16), u16(1), u16(1), u32(44100), u32(88200), u16(2), u16(16);
        out << "data";
        u32(frames * 2);
        // Alternates every 50 frames between +16384 and -16384, half of 16-bit full scale; -16384
        // wraps to 49152 as uint16, which has the same two bytes.
        for (int i = 0; i < frames; ++i)
            u16(static_cast<std::uint16_t>((i / 50) % 2 ? 16384 : -16384));
    }

    Edit edit({"--state", first.string(), "--input", wav.string()});
    const int port = edit.Port();
    ASSERT_GT(port, 0);
    // The command names the file and reports its channels, rate and length as it starts playing
    // it.
    EXPECT_NE(edit.WaitFor("tone.wav' (mono, 44100 Hz, 0.5 s) through the plug-in"), "");
    const std::string t = "token=" + edit.token;
    ASSERT_EQ(Request(port, Get("/?" + t)).status, 200);
    // The input meter within 20 dB of full scale, once the page has had its values (meters go out on
    // every tick, so some may come before them).
    const auto loud = [](const std::string& text) {
        const auto info = text.find("data: SAMFD(-2, ");
        if (info == std::string::npos)
            return false;
        // 15 is the length of "data: SCVFD(0, ", so strtod reads the meter's value, which must be
        // above -20.
        for (auto at = text.find("data: SCVFD(0, ", info); at != std::string::npos;
             at = text.find("data: SCVFD(0, ", at + 1))
            if (std::strtod(text.c_str() + at + 15, nullptr) > -20.0)
                return true;
        return false;
    };
    const Reply events = Request(port, Get("/events?" + t + "&editor=1"), {}, loud);
    EXPECT_NE(events.text.find("data: SPVFD(11, 0.350000)"), std::string::npos) << "the restored value";
    EXPECT_TRUE(loud(events.text)) << "the file plays: " << events.text.substr(events.text.size() - 300);
    // The first SPVFD for parameter 15 must already be 0.65, that is 1 - 0.35, so the page never
    // sees a value from before the restore.
    EXPECT_EQ(events.text.find("SPVFD(15,"), events.text.find("SPVFD(15, 0.650000)")) << "linked after the restore";
    EXPECT_EQ(edit.Stop(SIGTERM), 0);
}

// Ctrl-C, SIGTERM and a closed terminal (SIGHUP) end the command alike: the state saved, exit 0, and
// the private folder --open made for the browser removed.
TEST(EditCommand, EveryStopSignalSavesTheStateAndCleansUp)
{
    TempFolder folder;
    // TMPDIR points at a folder of the test's, and with XDG_RUNTIME_DIR removed the forwarding
    // page for --open is expected there.
    const fs::path temporary = folder.path / "tmp";
    fs::create_directory(temporary);
    const fs::path noPrograms = folder.path / "bin"; // no xdg-open: no browser starts
    fs::create_directory(noPrograms);
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
        const fs::path state = folder.path / ("s" + std::to_string(signal) + ".state");
        // With PATH holding only an empty folder, xdg-open cannot be found, so the command reports
        // it and keeps serving.
        Edit edit({"--open", "--save-state", state.string()},
                  {"TMPDIR=" + temporary.string(), "XDG_RUNTIME_DIR", "PATH=" + noPrograms.string()});
        EXPECT_NE(edit.WaitFor("--open: cannot start xdg-open"), "") << signal;
        EXPECT_FALSE(fs::is_empty(temporary)) << signal << ": the forwarding page's folder is made";
        EXPECT_EQ(edit.Stop(signal), 0) << signal;
        // Stop has already read all output, so seconds 0 searches only those lines.
        EXPECT_NE(edit.WaitFor("state saved to '" + state.string() + "'", 0), "") << signal;
        // No parameter was changed, so Input Gain is saved at 0 dB.
        EXPECT_NEAR(StateValue(state, "Input Gain"), 0.0, 1e-9) << signal;
        EXPECT_TRUE(fs::is_empty(temporary)) << signal << ": nothing left in the temporary folder";
    }
}

TEST(EditCommand, ErrorsAreClearAndExitNonZero)
{
    TempFolder folder;
    const fs::path notState = folder.path / "not-a-state.bin";
    std::ofstream(notState) << "hello";
    const fs::path notAudio = folder.path / "not-audio.wav";
    std::ofstream(notAudio) << "hello";
    const fs::path tone = folder.path / "tone.wav";
    {
        // 8820 data bytes are 4410 frames of 2 bytes, 0.1 s at 44100 Hz, every byte zero.
        std::ofstream out(tone, std::ios::binary); // 0.1 s of 16-bit mono silence
        const auto u32 = [&](std::uint32_t v) { out.write(reinterpret_cast<const char*>(&v), 4); };
        const auto u16 = [&](std::uint16_t v) { out.write(reinterpret_cast<const char*>(&v), 2); };
        out << "RIFF";
        u32(36 + 8820);
        out << "WAVEfmt ";
        u32(16), u16(1), u16(1), u32(44100), u32(88200), u16(2), u16(16);
        out << "data";
        u32(8820);
        out << std::string(8820, '\0');
    }
    const auto contents = [](const fs::path& file) {
        std::ifstream in(file, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    const std::string toneBytes = contents(tone);
    // Each case is checked with Stop(0): the command must print its message and exit on its own
    // with the status given.
    const std::string kOnly = ": a state is saved only to a new file or over a state file";
    const struct {
        std::vector<std::string> args;
        std::string message;
        int status; // 2: a usage error
    } cases[] = {
        {{"--state", notState.string()}, "is not a valid state", 1},
        {{"--input", notAudio.string()}, "cannot read '" + notAudio.string() + "'", 1},
        {{"--input", (folder.path / "missing.wav").string()},
         "cannot read '" + (folder.path / "missing.wav").string() + "': no such file",
         1},
        {{"--state", (folder.path / "missing.state").string()},
         "cannot open the state file '" + (folder.path / "missing.state").string() + "': no such file",
         1},
        {{"--save-state", (folder.path / "missing" / "s.bin").string()}, "does not exist", 1},
        {{"--save-state", folder.path.string()}, "is a folder", 1},
        {{"--port", "70000"}, "70000", 2},
        {{"--input", tone.string(), "--save-state", tone.string()},
         "brelvozilk: --save-state '" + tone.string() + "' names the --input file '" + tone.string() + "'" + kOnly,
         2},
        {{"--save-state", notState.string()},
         "brelvozilk: --save-state: '" + notState.string() + "' is not a valid state: it is a text file",
         2},
    };
    for (const auto& c : cases) {
        Edit edit(c.args);
        EXPECT_NE(edit.WaitFor(c.message), "") << c.message;
        EXPECT_EQ(edit.Stop(0), c.status) << c.message;
        // No case may overwrite the non-state file, or the --input file when it is also given as
        // --save-state.
        EXPECT_EQ(contents(notState), "hello");
        EXPECT_EQ(contents(tone), toneBytes);
    }

    // A second command asked for the first one's port cannot listen there and exits 1, while the
    // first still stops with 0.
    Edit first({});
    const int port = first.Port();
    ASSERT_GT(port, 0);
    Edit second({"--port", std::to_string(port)});
    EXPECT_NE(second.WaitFor("cannot listen on 127.0.0.1:" + std::to_string(port)), "");
    EXPECT_EQ(second.Stop(0), 1);
    EXPECT_EQ(first.Stop(), 0);
}

} // namespace
} // namespace brelvo
