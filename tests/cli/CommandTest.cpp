// Runs the built brelvozilk command and checks what it prints and how it exits.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "CommandRunner.h"
#include "framework/StateFraming.h"
#include "plugin/BrelvoZilk.h"

namespace brelvo {
namespace {

using Result = test::CommandResult;

// Runs the built command (stdin from /dev/null).
Result RunCommand(const std::string& args)
{
    return test::RunBrelvozilk(args);
}

std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

TEST(Command, ParamsPrintsOneRowPerParameter)
{
    const Result r = RunCommand("params");
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const auto lines = Lines(r.out);
    ASSERT_EQ(lines.size(), 27u) << "a header and 26 rows";
    const BrelvoZilk plugin({});
    for (int i = 0; i < kNumParams; ++i) {
        const std::string& row = lines[static_cast<std::size_t>(i) + 1];
        EXPECT_EQ(row.rfind(std::to_string(i) + " ", 0), 0u) << row;
        EXPECT_NE(row.find('"' + plugin.GetParam(i).Name() + '"'), std::string::npos) << row;
    }
    const std::pair<int, const char*> details[] = {
        {kAdcBitDepth, "3 (16)"},
        {kAdcBitDepth, "24, 20, 18, 16, 12, 11, 8, 4"},
        {kOversampling, "3 (Auto)"},
        {kAdcEnabled, "1 (on)"},
        {kPreEmphasisFreq, "1000 .. 15000"},
        {kPreEmphasisFreq, "Hz"},
        {kDacDitherLevel, "-120 .. 0"},
        {kInputDrive, "%"},
        {kAdcResampleInterpolation, "Sample & hold"},
    };
    for (const auto& [index, text] : details)
        EXPECT_NE(lines[static_cast<std::size_t>(index) + 1].find(text), std::string::npos) << text;
}

TEST(Command, InfoPrintsTheIdentity)
{
    const Result r = RunCommand("info");
    ASSERT_EQ(r.exitCode, 0) << r.err;
    for (const char* text : {"BrelvoZilk", "Brelvo", "1.0.3 (65539)", "\"2fnl\" = 0x32666E6C", "\"Brvo\" = 0x4272766F",
                             "F2AEE70D 00DE4F4E 4272766F 32666E6C", "Audio Module Class", "Fx|Dynamics",
                             "com.Brelvo.aax.BrelvoZilk", "IEF1", "IEA2", "1-1 2-2", "800 x 600"})
        EXPECT_NE(r.out.find(text), std::string::npos) << text;
}

TEST(Command, BadUseSaysWhatIsWrongAndFails)
{
    const std::pair<const char*, const char*> cases[] = {
        {"", "subcommand is required"},
        {"bogus", "unknown command 'bogus'"},
        {"--nope", "unknown option '--nope'"},
        {"params extra", "extra"},
    };
    for (const auto& [args, message] : cases) {
        const Result r = RunCommand(args);
        EXPECT_NE(r.exitCode, 0) << args;
        EXPECT_NE(r.err.find(message), std::string::npos) << args << ": " << r.err;
        EXPECT_TRUE(r.out.empty()) << args;
    }
}

// 0 done, 1 failed, 2 a usage error, for every subcommand: never the argument parser's own codes.
TEST(Command, ExitStatusSaysHowItEnded)
{
    const std::pair<const char*, int> cases[] = {
        {"--help", 0},
        {"render --help", 0},
        {"--version", 0},
        {"params", 0},
        {"", 2},
        {"bogus", 2},
        {"--nope", 2},
        {"params extra", 2},
        {"info --nope", 2},
        {"render", 2},
        {"render in.wav", 2},
        {"render in.wav out.wav --block", 2},
        {"render in.wav out.wav --block many", 2},
        {"render in.wav out.wav --unknown", 2},
        {"state", 2},
        {"edit --port 70000", 2},
        {"edit --input /nonexistent/in.wav", 2},
        {"render /nonexistent/in.wav /tmp/out.wav", 1},
        {"state /nonexistent/brelvozilk.state", 1},
    };
    for (const auto& [args, status] : cases)
        EXPECT_EQ(RunCommand(args).exitCode, status) << args;

    const Result help = RunCommand("--help");
    EXPECT_NE(help.out.find("Exit status: 0 done, 1 failed"), std::string::npos) << help.out;
    EXPECT_NE(help.out.find("2 usage error"), std::string::npos) << help.out;
    EXPECT_EQ(RunCommand("--version").out, "brelvozilk 1.0.3\n");
}

// A state file in a temporary folder, removed with the object.
class TempFile {
public:
    explicit TempFile(const std::vector<std::uint8_t>& bytes)
    {
        char pattern[] = "/tmp/brelvozilk-state-XXXXXX";
        const int fd = mkstemp(pattern);
        EXPECT_GE(fd, 0);
        path = pattern;
        if (!bytes.empty()) {
            EXPECT_EQ(write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
        }
        close(fd);
    }
    ~TempFile() { std::remove(path.c_str()); }
    std::string path;
};

std::vector<std::uint8_t> Bytes(const ByteChunk& chunk)
{
    return {chunk.Data(), chunk.Data() + chunk.Size()};
}

std::vector<std::uint8_t> ChunkBytes(std::string_view text, std::int32_t length)
{
    ByteChunk chunk;
    chunk.PutInt32(length);
    chunk.PutBytes(text.data(), static_cast<int>(text.size()));
    return Bytes(chunk);
}
std::vector<std::uint8_t> ChunkBytes(std::string_view text)
{
    return ChunkBytes(text, static_cast<std::int32_t>(text.size()));
}

TEST(Command, StatePrintsTheValuesOfEachFraming)
{
    BrelvoZilk plugin({});
    plugin.GetParam(kInputGain).Set(-4.5);
    plugin.GetParam(kOversampling).Set(1);
    ByteChunk bare, vst3Stream, vst2Chunk;
    plugin.WriteStateChunk(bare);
    vst3::SaveState(plugin, true, vst3Stream);
    vst2::SaveChunk(plugin, vst2Chunk);
    const std::pair<const ByteChunk*, std::string> cases[] = {
        {&bare, "state chunk, 1118 bytes"},
        {&vst3Stream, "VST3 state, 1122 bytes, bypass on"},
        {&vst2Chunk, "VST2 chunk, 1126 bytes"},
    };
    for (const auto& [chunk, header] : cases) {
        const TempFile file(Bytes(*chunk));
        const Result r = RunCommand("state " + file.path);
        ASSERT_EQ(r.exitCode, 0) << header << ": " << r.err;
        const auto lines = Lines(r.out);
        ASSERT_EQ(lines.size(), 28u) << "the framing, a header and 26 rows";
        EXPECT_EQ(lines[0], header);
        for (int i = 0; i < kNumParams; ++i) {
            EXPECT_NE(lines[static_cast<std::size_t>(i) + 2].find('"' + plugin.GetParam(i).Name() + '"'),
                      std::string::npos);
        }
        EXPECT_NE(lines[kInputGain + 2].find("-4.5 dB"), std::string::npos) << lines[kInputGain + 2];
        EXPECT_NE(lines[kOversampling + 2].find("1 (2X)"), std::string::npos) << lines[kOversampling + 2];
        EXPECT_NE(lines[kPreEmphasisFreq + 2].find("3500 Hz"), std::string::npos);
    }
}

TEST(Command, StateShowsValuesAsTheyWouldBeRestored)
{
    const TempFile file(
        ChunkBytes(R"({"params":[{"name":"Input Gain","value":40},{"name":"ADC Bit Depth","value":2.5}]})"));
    const Result r = RunCommand("state " + file.path);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const auto lines = Lines(r.out);
    ASSERT_EQ(lines.size(), 28u);
    EXPECT_NE(lines[kInputGain + 2].find("15 dB"), std::string::npos) << "clamped: " << lines[kInputGain + 2];
    EXPECT_NE(lines[kAdcBitDepth + 2].find("3 (16)"), std::string::npos) << "rounded: " << lines[kAdcBitDepth + 2];
    EXPECT_NE(lines[kOutputGain + 2].find("(not in the file)"), std::string::npos) << lines[kOutputGain + 2];
}

TEST(Command, StateSaysPlainlyWhenAFileIsNotAValidState)
{
    const std::string good = R"({"params":[]})";
    std::vector<std::uint8_t> trailing = ChunkBytes(good);
    trailing.insert(trailing.end(), {1, 2});
    struct Case {
        std::vector<std::uint8_t> bytes;
        const char* reason;
    };
    const Case cases[] = {
        {{}, "too short to hold the chunk's length"},
        {{'a', 'b', 'c'}, "too short to hold the chunk's length"},
        {{0x74, 0x66, 0x66, 0x70, 0, 0}, "VST2 header is cut short"},
        {ChunkBytes("", 0), "length is 0"},
        {ChunkBytes(good, 100), "runs past the end of the file"},
        {trailing, "2 unexpected bytes follow the chunk"},
        {ChunkBytes("not json"), "not one JSON value"},
        {ChunkBytes(R"({"params":[{"name":"Input Gain","value":true}]})"), R"("Input Gain") has no number "value")"},
        {ChunkBytes(R"({"params":{"a":1}})"), R"("params" is not an array)"},
    };
    for (const Case& c : cases) {
        const TempFile file(c.bytes);
        const Result r = RunCommand("state " + file.path);
        EXPECT_NE(r.exitCode, 0) << c.reason;
        EXPECT_NE(r.err.find("is not a valid state: "), std::string::npos) << r.err;
        EXPECT_NE(r.err.find(c.reason), std::string::npos) << r.err;
        EXPECT_TRUE(r.out.empty()) << c.reason;
    }
    const Result missing = RunCommand("state /nonexistent/brelvozilk.state");
    EXPECT_NE(missing.exitCode, 0);
    EXPECT_NE(missing.err.find("cannot open the state file '/nonexistent/brelvozilk.state'"), std::string::npos)
        << missing.err;
    const Result folder = RunCommand("state /tmp");
    EXPECT_NE(folder.exitCode, 0);
    EXPECT_NE(folder.err.find("is a folder"), std::string::npos) << folder.err;
}

} // namespace
} // namespace brelvo
