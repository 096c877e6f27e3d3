// Runs the built brelvozilk command and checks what it prints and how it exits.
#include <gtest/gtest.h>
#include <sndfile.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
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
    // Goes through the shell, so tests can quote names that contain spaces and add redirections
    // such as >&- or >/dev/full.
    return test::RunBrelvozilk(args);
}

// Splits on '\n' and drops it; a last line with no newline still counts, and empty text gives no
// lines.
std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// Expects a header line, then one row per parameter: row i+1 is for index i, starts with the index
// and a space, and holds the parameter's name in double quotes.
TEST(Command, ParamsPrintsOneRowPerParameter)
{
    const Result r = RunCommand("params");
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const auto lines = Lines(r.out);
    ASSERT_EQ(lines.size(), 27u) << "a header and 26 rows";
    // Built with an empty argument only to read each parameter's name, so the rows are checked
    // against the plug-in's own names.
    const BrelvoZilk plugin({});
    for (int i = 0; i < kNumParams; ++i) {
        const std::string& row = lines[static_cast<std::size_t>(i) + 1];
        // rfind with a start of 0 can only match at position 0, so this checks that the row begins
        // with the index.
        EXPECT_EQ(row.rfind(std::to_string(i) + " ", 0), 0u) << row;
        EXPECT_NE(row.find('"' + plugin.GetParam(i).Name() + '"'), std::string::npos) << row;
    }
    // Texts that each parameter's row must contain; ADC Bit Depth appears twice, once for its
    // default value with its label and once for its list of choices.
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
    // Each text only needs to appear somewhere in standard output, in any order.
    for (const char* text : {"BrelvoZilk", "Brelvo", "1.0.3 (65539)", "\"2fnl\" = 0x32666E6C", "\"Brvo\" = 0x4272766F",
                             "F2AEE70D 00DE4F4E 4272766F 32666E6C", "Audio Module Class", "Fx|Dynamics",
                             "com.Brelvo.aax.BrelvoZilk", "IEF1", "IEA2", "1-1 2-2", "800 x 600"})
        EXPECT_NE(r.out.find(text), std::string::npos) << text;
}

TEST(Command, BadUseSaysWhatIsWrongAndFails)
{
    // The empty string runs the command with no arguments at all; each case must fail, name the
    // problem on standard error and print nothing to standard output.
    const std::pair<const char*, const char*> cases[] = {
        {"", "a command is required"},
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

// A folder with a short stereo WAV file in it, removed with the object.
class Folder {
public:
    // Writes in.wav as 441 stereo frames of 16-bit PCM at 44100 Hz, which is 0.01 s, with every
    // sample at 0.25; `frames` holds 2 × 441 interleaved values.
    Folder()
    {
        char pattern[] = "/tmp/brelvozilk-command-XXXXXX";
        EXPECT_NE(mkdtemp(pattern), nullptr);
        path = pattern;
        SF_INFO info{};
        info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
        info.channels = 2;
        info.samplerate = 44100;
        SNDFILE* file = sf_open((path + "/in.wav").c_str(), SFM_WRITE, &info);
        EXPECT_NE(file, nullptr) << sf_strerror(nullptr);
        const std::vector<double> frames(2 * 441, 0.25);
        sf_writef_double(file, frames.data(), 441);
        sf_close(file);
    }
    // remove_all also takes any output files the tests wrote into the folder.
    ~Folder() { std::filesystem::remove_all(path); }
    std::string path;
};

// One meaning per exit status, for every subcommand: 0 done, 1 a file or the run failed, 2 a value on
// the command line that cannot be used (with the usage hint), never the argument parser's own codes.
// Every message starts with the command's name.
TEST(Command, ExitStatusSaysHowItEnded)
{
    // The folder holds in.wav for render; the output and the missing paths sit in the same fresh
    // folder, so the missing ones cannot exist.
    const Folder folder;
    const std::string in = folder.path + "/in.wav";
    const std::string out = folder.path + "/out.wav";
    const std::string render = "render " + in + " " + out;
    const std::string missing = folder.path + "/missing";
    // `message` is compared as a prefix of standard error, so an empty one accepts any error text.
    const struct {
        std::string args;
        int status;
        std::string message; // how standard error starts
    } cases[] = {
        {"--help", 0, ""},
        {"render --help", 0, ""},
        {"--version", 0, ""},
        {"params", 0, ""},
        {render, 0, "rendered " + in + " -> " + out},
        {"", 2, "brelvozilk: a command is required (commands: params, info, render, state, edit)\n"},
        {"bogus", 2, "brelvozilk: unknown command 'bogus' (commands: params, info, render, state, edit)\n"},
        {"--nope", 2, "brelvozilk: unknown option '--nope'"},
        {"params extra", 2, "brelvozilk: The following argument was not expected: extra\n"},
        {"info --nope", 2, "brelvozilk: The following argument was not expected: --nope\n"},
        {"state", 2, "brelvozilk: FILE is required\n"},
        {"render", 2, "brelvozilk: IN is required\n"},
        {"render " + in, 2, "brelvozilk: OUT is required\n"},
        {render + " --block", 2, "brelvozilk: --block: 1 required INT missing\n"},
        {render + " --block many", 2, "brelvozilk: Could not convert: --block = many\n"},
        {render + " --block 0", 2, "brelvozilk: --block takes 1 to 65536 frames, not 0\n"},
        {render + " --block 100000000", 2, "brelvozilk: --block takes 1 to 65536 frames, not 100000000\n"},
        {render + " --unknown", 2, "brelvozilk: The following argument was not expected: --unknown\n"},
        {render + " --format bogus", 2, "brelvozilk: unknown format \"bogus\": use one of wav, wave, aif, aiff, flac"},
        {render + " --format wav-12", 2,
         "brelvozilk: unknown sample encoding \"12\": use 16, 24, 32, float or double\n"},
        {render + " --format flac-float", 2, "brelvozilk: FLAC (Free Lossless Audio Codec) cannot hold 32 bit float"},
        {"render " + in + " " + folder.path + "/out.mp4", 2,
         "brelvozilk: cannot tell a format from the extension of '" + folder.path + "/out.mp4': use one of wav"},
        {render + " --set 'Input Gian=3'", 2,
         "brelvozilk: no parameter named \"Input Gian\"; did you mean \"Input Gain\"?"},
        {render + " --set 'Input Gain'", 2, "brelvozilk: --set takes NAME=VALUE, not \"Input Gain\""},
        {render + " --set 99=1", 2, "brelvozilk: parameter index 99 is out of range (0 to 25; "},
        {render + " --set -1=1", 2, "brelvozilk: parameter index -1 is out of range (0 to 25; "},
        {render + " --set 'Input Gain=50'", 2, "brelvozilk: \"Input Gain\" takes -15 to 15 dB, not \"50\"\n"},
        {render + " --set 'Oversampling=8X'", 2,
         "brelvozilk: \"Oversampling\" takes one of \"None\", \"2X\", \"4X\", \"Auto\" (or its position, 0 to 3), not "
         "\"8X\"\n"},
        {"render " + missing + ".wav " + out + " --set 99=1", 2, "brelvozilk: parameter index 99"},
        {"render " + missing + ".wav " + out, 1, "brelvozilk: cannot read '" + missing + ".wav': no such file\n"},
        {"render " + folder.path + " " + out, 1, "brelvozilk: cannot read '" + folder.path + "': it is a folder\n"},
        {"render " + in + " " + missing + "/out.wav", 1,
         "brelvozilk: cannot write '" + missing + "/out.wav': the folder '" + missing + "' does not exist\n"},
        {"render " + in + " - >&-", 1, "brelvozilk: cannot write standard output: it is not open\n"},
        {render + " --state " + missing + ".state", 1,
         "brelvozilk: cannot open the state file '" + missing + ".state': no such file\n"},
        {render + " --save-state " + missing + "/s.state", 1,
         "brelvozilk: cannot write the state file '" + missing + "/s.state': the folder '" + missing +
             "' does not exist\n"},
        {"state " + missing + ".state", 1,
         "brelvozilk: cannot open the state file '" + missing + ".state': no such file\n"},
        {"state " + in, 1,
         "brelvozilk: '" + in + "' is not a valid state: it is an audio file (WAV (Microsoft), Signed 16 bit PCM)\n"},
        {"params >/dev/full", 1, "brelvozilk: cannot write standard output\n"},
        {"edit --port 70000", 2, "brelvozilk: --port: Value 70000 not in range 0 to 65535\n"},
        {"edit --input " + missing + ".wav", 1, "brelvozilk: cannot read '" + missing + ".wav': no such file\n"},
        {"edit --state " + missing + ".state", 1,
         "brelvozilk: cannot open the state file '" + missing + ".state': no such file\n"},
    };
    // Each case must match its exit code; usage errors (2) must also end with the help hint, and
    // every failure must leave standard output empty. Rendering a missing file with --set 99=1
    // must give 2, not 1, so the command line is checked before the input is opened.
    for (const auto& c : cases) {
        const Result r = RunCommand(c.args);
        EXPECT_EQ(r.exitCode, c.status) << c.args << "\n" << r.err;
        // substr clamps to the error's length, so a shorter error just fails the comparison.
        EXPECT_EQ(r.err.substr(0, c.message.size()), c.message) << c.args;
        if (c.status == 2) {
            EXPECT_TRUE(r.err.ends_with("\nRun with --help for more information.\n")) << c.args << "\n" << r.err;
        }
        if (c.status != 0) {
            EXPECT_TRUE(r.out.empty()) << c.args;
        }
    }
    EXPECT_FALSE(std::filesystem::exists(out + ".mp4"));

    // The help text must spell out what each exit status means, including 130 for an interrupted
    // render.
    const Result help = RunCommand("--help");
    EXPECT_NE(help.out.find("Exit status: 0 done, 1 failed"), std::string::npos) << help.out;
    EXPECT_NE(help.out.find("2 usage error"), std::string::npos) << help.out;
    EXPECT_NE(help.out.find("130 a render interrupted (Ctrl-C, SIGTERM, SIGHUP); edit runs until one of those and "
                            "then exits 0"),
              std::string::npos)
        << help.out;
    // The version is the whole of standard output, newline included.
    EXPECT_EQ(RunCommand("--version").out, "brelvozilk 1.0.3\n");
}

// --set takes one setting and is repeated for more; the help says so, and a name with a space left
// unquoted or a second setting after one --set gets a hint to the form that works.
TEST(Command, SetTakesOneSettingEachAndHintsAtQuotes)
{
    const Folder folder;
    const std::string in = folder.path + "/in.wav";
    const std::string out = folder.path + "/out.wav";
    const Result help = RunCommand("render --help");
    // A help line with "--set NAME=VALUE " and no "NAME=VALUE ..." shows that the option takes one
    // value per use.
    EXPECT_NE(help.out.find("--set NAME=VALUE "), std::string::npos) << help.out;
    EXPECT_EQ(help.out.find("NAME=VALUE ..."), std::string::npos) << help.out;
    EXPECT_NE(help.out.find("One parameter per --set, repeated for more: --set \"Input Gain=6\" --set "
                            "\"Output Gain=-3\""),
              std::string::npos)
        << help.out;

    const std::string kHint = "Run with --help for more information.\n";
    // Each case either lets the shell split an unquoted name or passes two settings after one
    // --set; the whole of standard error is compared: the two-line message, then the hint.
    const std::pair<std::string, std::string> cases[] = {
        {"render " + in + " " + out + " --set Input Gain=6",
         "brelvozilk: The following argument was not expected: Gain=6\n"
         "brelvozilk: a name with a space needs quotes: --set \"Input Gain=6\"\n"},
        {"render --set Input Gain=6 " + in,
         "brelvozilk: --set takes NAME=VALUE, not \"Input\" (run 'brelvozilk params' for the names)\n"
         "brelvozilk: a name with a space needs quotes: --set \"Input Gain=6\"\n"},
        {"render " + in + " " + out + " --set 'Input Gain=6' 'Output Gain=-3'",
         "brelvozilk: The following argument was not expected: Output Gain=-3\n"
         "brelvozilk: --set takes one NAME=VALUE; repeat it for each: --set \"Input Gain=6\" --set \"Output "
         "Gain=-3\"\n"},
    };
    for (const auto& [args, message] : cases) {
        const Result r = RunCommand(args);
        EXPECT_EQ(r.exitCode, 2) << args;
        EXPECT_EQ(r.err, message + kHint) << args;
        // A usage error stops before any output file is written.
        EXPECT_FALSE(std::filesystem::exists(out)) << args;
    }
    // Two --set options, each quoted, are accepted, and both settings are reported on standard
    // error.
    const Result both = RunCommand("render " + in + " " + out + " --set 'Input Gain=6' --set 'Output Gain=-3'");
    EXPECT_EQ(both.exitCode, 0) << both.err;
    EXPECT_NE(both.err.find("Input Gain = 6 dB, Output Gain = -3 dB"), std::string::npos) << both.err;
}

// A state file in a temporary folder, removed with the object.
class TempFile {
public:
    // Writes `bytes` into a fresh file from mkstemp; with no bytes the file exists but is empty,
    // the shortest invalid input the state tests use.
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
    // Only the file is removed; it sits directly in /tmp.
    ~TempFile() { std::remove(path.c_str()); }
    std::string path;
};

std::vector<std::uint8_t> Bytes(const ByteChunk& chunk)
{
    return {chunk.Data(), chunk.Data() + chunk.Size()};
}

// A 32-bit length written with PutInt32, then the text; `length` may disagree with the text to
// build broken chunks, as ChunkBytes(good, 100) does for 13 bytes of text.
std::vector<std::uint8_t> ChunkBytes(std::string_view text, std::int32_t length)
{
    ByteChunk chunk;
    chunk.PutInt32(length);
    chunk.PutBytes(text.data(), static_cast<int>(text.size()));
    return Bytes(chunk);
}
// The well-formed case, with the length equal to the text's size.
std::vector<std::uint8_t> ChunkBytes(std::string_view text)
{
    return ChunkBytes(text, static_cast<std::int32_t>(text.size()));
}

TEST(Command, StatePrintsTheValuesOfEachFraming)
{
    // Input Gain -4.5 and Oversampling 1 are set so the printed rows show the file's values;
    // Pre-Emphasis Frequency is left untouched and must print 3500 Hz.
    BrelvoZilk plugin({});
    plugin.GetParam(kInputGain).Set(-4.5);
    plugin.GetParam(kOversampling).Set(1);
    ByteChunk bare, vst3Stream, vst2Chunk;
    plugin.WriteStateChunk(bare);
    vst3::SaveState(plugin, true, vst3Stream);
    vst2::SaveChunk(plugin, vst2Chunk);
    // The VST3 stream comes out 4 bytes larger than the bare chunk and the VST2 chunk 8 bytes
    // larger (1118, 1122, 1126); the first output line names the framing and its size.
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
        // The first output line is the framing, the second a header, and parameter i sits at index
        // i + 2.
        ASSERT_EQ(lines.size(), 28u) << "the framing, a header and 26 rows";
        EXPECT_EQ(lines[0], header);
        for (int i = 0; i < kNumParams; ++i) {
            EXPECT_NE(lines[static_cast<std::size_t>(i) + 2].find('"' + plugin.GetParam(i).Name() + '"'),
                      std::string::npos);
        }
        EXPECT_NE(lines[kInputGain + 2].find("-4.5 dB"), std::string::npos) << lines[kInputGain + 2];
        // Oversampling 1 prints as its position followed by the choice's label, 2X.
        EXPECT_NE(lines[kOversampling + 2].find("1 (2X)"), std::string::npos) << lines[kOversampling + 2];
        EXPECT_NE(lines[kPreEmphasisFreq + 2].find("3500 Hz"), std::string::npos);
    }
}

TEST(Command, StateShowsValuesAsTheyWouldBeRestored)
{
    // Raw chunk text gives Input Gain 40, above its -15 to 15 dB range, and ADC Bit Depth 2.5,
    // between two positions.
    const TempFile file(
        ChunkBytes(R"({"params":[{"name":"Input Gain","value":40},{"name":"ADC Bit Depth","value":2.5}]})"));
    const Result r = RunCommand("state " + file.path);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const auto lines = Lines(r.out);
    ASSERT_EQ(lines.size(), 28u);
    // 40 is clamped to the top of the range, 15 dB.
    EXPECT_NE(lines[kInputGain + 2].find("15 dB"), std::string::npos) << "clamped: " << lines[kInputGain + 2];
    // 2.5 rounds to position 3, printed with its label 16.
    EXPECT_NE(lines[kAdcBitDepth + 2].find("3 (16)"), std::string::npos) << "rounded: " << lines[kAdcBitDepth + 2];
    // A parameter the JSON leaves out is marked as such instead of being shown with a value.
    EXPECT_NE(lines[kOutputGain + 2].find("(not in the file)"), std::string::npos) << lines[kOutputGain + 2];
}

TEST(Command, StateSaysPlainlyWhenAFileIsNotAValidState)
{
    const std::string good = R"({"params":[]})";
    // A valid chunk followed by two extra bytes, for the trailing-data message.
    std::vector<std::uint8_t> trailing = ChunkBytes(good);
    trailing.insert(trailing.end(), {1, 2});
    struct Case {
        std::vector<std::uint8_t> bytes;
        const char* reason;
    };
    // Each reason is looked for inside the error, after "is not a valid state: ": fewer than four
    // bytes, a zero length, a length past the end, extra bytes, bad JSON, and text or JSON files
    // without the length prefix each get their own wording.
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
        {{'h', 'e', 'l', 'l', 'o', '\n'}, "it is a text file; a state chunk starts with the 4-byte length"},
        {{' ', '{', '}'}, "it is too short to hold the chunk's length"},
        {{'{', '"', 'p', '"', ':', '1', '}'}, "it is JSON text without the 4-byte length a state chunk starts with"},
    };
    for (const Case& c : cases) {
        const TempFile file(c.bytes);
        const Result r = RunCommand("state " + file.path);
        EXPECT_NE(r.exitCode, 0) << c.reason;
        EXPECT_NE(r.err.find("is not a valid state: "), std::string::npos) << r.err;
        EXPECT_NE(r.err.find(c.reason), std::string::npos) << r.err;
        EXPECT_TRUE(r.out.empty()) << c.reason;
    }
    // A missing file and a folder fail with their own messages instead of the "not a valid state"
    // one.
    const Result missing = RunCommand("state /nonexistent/brelvozilk.state");
    EXPECT_NE(missing.exitCode, 0);
    EXPECT_EQ(missing.err, "brelvozilk: cannot open the state file '/nonexistent/brelvozilk.state': no such file\n");
    const Result folder = RunCommand("state /tmp");
    EXPECT_NE(folder.exitCode, 0);
    EXPECT_NE(folder.err.find("is a folder"), std::string::npos) << folder.err;
}

} // namespace
} // namespace brelvo
