// "brelvozilk render --state FILE / --save-state FILE": a state restored before the settings, and the
// state after them saved as a bare chunk.
#include <gtest/gtest.h>
#include <sndfile.h>
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "CommandRunner.h"
#include "framework/StateFraming.h"
#include "plugin/BrelvoZilk.h"
#include "plugin/StateChunk.h"

namespace brelvo {
namespace {

namespace fs = std::filesystem;
using test::CommandResult;
using test::RunBrelvozilk;

class RenderState : public ::testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp replaces the six X characters in place, so once it returns non-null, pattern
        // holds the name of the folder it made.
        char pattern[] = "/tmp/brelvozilk-render-state-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir = pattern;
        input = Path("in.wav");
        // A quarter second of a 1 kHz sine at -6 dBFS, stereo, 48 kHz.
        SF_INFO info{};
        info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
        info.channels = 2;
        info.samplerate = 48000;
        SNDFILE* file = sf_open(input.c_str(), SFM_WRITE, &info);
        ASSERT_NE(file, nullptr) << sf_strerror(nullptr);
        // The samples are interleaved stereo: 12000 frames of two samples each, which is a quarter
        // second at 48 kHz.
        std::vector<double> samples(2 * 12000);
        // i / 2 is integer division, so both channels of a frame share one phase. For example, i =
        // 0 and 1 are frame 0, and i = 2 and 3 are frame 1.
        for (std::size_t i = 0; i < samples.size(); ++i)
            samples[i] = 0.5 * std::sin(2 * M_PI * 1000.0 * double(i / 2) / 48000);
        sf_writef_double(file, samples.data(), 12000);
        sf_close(file);
    }
    // Everything the test made under the folder goes with it, since every path handed to the
    // command comes from Path.
    void TearDown() override { fs::remove_all(dir); }

    std::string Path(const std::string& name) const { return (dir / name).string(); }

    // Reads the whole file as bytes. A file that cannot be opened gives an empty string, not an
    // error.
    static std::string Contents(const std::string& path)
    {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    // The temporary stream is flushed and closed at the end of the statement, so the file is
    // complete before the next command reads it.
    static void Put(const std::string& path, const ByteChunk& chunk)
    {
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(chunk.Data()), chunk.Size());
    }
    // The values a saved state gives every parameter.
    static std::vector<double> SavedValues(const std::string& path)
    {
        // The file must hold one bare chunk. The span found from offset 0 has to end exactly at
        // the file's size, so a framing around the chunk, or bytes after it, fails the check
        // below. The result has one value per parameter. It is empty when parsing fails, which the
        // callers' size checks catch. A parameter missing from the text becomes NaN, which equals
        // no expected value.
        const std::string bytes = Contents(path);
        ByteChunk chunk;
        chunk.PutBytes(bytes.data(), static_cast<int>(bytes.size()));
        // A default plugin, handed to ParseStateText along with the text.
        const BrelvoZilk plugin({});
        const StateTextSpan span = LocateStateText(chunk, 0);
        EXPECT_EQ(span.end, chunk.Size()) << path << " is one bare chunk";
        const auto values = ParseStateText(span.text, plugin);
        EXPECT_TRUE(values.has_value()) << path;
        std::vector<double> v;
        // values is tested on each pass, so a failed parse leaves v empty instead of reading an
        // empty optional.
        for (int i = 0; i < kNumParams && values; ++i)
            v.push_back((*values)[i].value_or(NAN));
        return v;
    }

    fs::path dir;
    std::string input;
};

// The expected values come from setting the same parameters on a default plugin. So every
// parameter the command line leaves alone must keep its default in the saved state.
TEST_F(RenderState, SaveStateWritesTheBareChunkOfTheSettings)
{
    const CommandResult r =
        RunBrelvozilk("render " + input + " " + Path("out.wav") +
                      " --set 'Input Gain=6' --set Oversampling=None --save-state " + Path("s.state"));
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // The confirmation goes to standard error and names the path as given.
    EXPECT_NE(r.err.find("state saved to " + Path("s.state")), std::string::npos) << r.err;

    BrelvoZilk expected({});
    expected.GetParam(kInputGain).Set(6);
    expected.GetParam(kOutputGain).Set(-6); // the I/O gain link
    // Oversampling=None is stored as position 0.
    expected.GetParam(kOversampling).Set(0);
    const std::vector<double> saved = SavedValues(Path("s.state"));
    ASSERT_EQ(saved.size(), std::size_t{kNumParams});
    for (int i = 0; i < kNumParams; ++i) {
        // Output Gain gets a tolerance, not exact equality, because its -6 comes from the link
        // rather than from a value on the command line.
        if (i == kOutputGain) {
            EXPECT_NEAR(saved[i], -6, 1e-12);
        } else {
            EXPECT_EQ(saved[i], expected.GetParam(i).Value()) << i;
        }
    }
}

// One state is written in three framings. Each run must name the framing it found in parentheses
// in its summary, restore the state, and then apply --set on top of it.
TEST_F(RenderState, StateIsRestoredBeforeTheSettingsInEveryFraming)
{
    BrelvoZilk source({});
    // The link is switched off first, so the 3 given to Output Gain stays instead of following
    // Input Gain.
    source.GetParam(kLinkIoGain).Set(0);
    source.GetParam(kOutputGain).Set(3);
    source.GetParam(kInputDrive).Set(40);
    // Position 1 is 2X and position 6 of the depth list is "8". The --set run at the end spells
    // these out as text.
    source.GetParam(kOversampling).Set(1);
    source.GetParam(kDacBitDepth).Set(6);
    ByteChunk bare, vst3Stream, vst2Chunk;
    source.WriteStateChunk(bare);
    vst3::SaveState(source, false, vst3Stream);
    vst2::SaveChunk(source, vst2Chunk);
    const std::pair<const ByteChunk*, const char*> framings[] = {
        {&bare, "state chunk"}, {&vst3Stream, "VST3 state"}, {&vst2Chunk, "VST2 chunk"}};

    std::string firstOutput;
    for (const auto& [chunk, name] : framings) {
        Put(Path("in.state"), *chunk);
        // Removed first, so each pass reads a state written by its own render and not by the pass
        // before.
        fs::remove(Path("out.state"));
        const CommandResult r =
            RunBrelvozilk("render " + input + " " + Path("out.wav") + " --state " + Path("in.state") +
                          " --set 'Input Drive=10' --save-state " + Path("out.state"));
        ASSERT_EQ(r.exitCode, 0) << name << ": " << r.err;
        EXPECT_NE(r.err.find(std::string("(") + name + ")"), std::string::npos) << r.err;
        EXPECT_NE(r.err.find("oversampling 2x"), std::string::npos) << name << ": the state's 2X is in force\n"
                                                                    << r.err;
        const std::vector<double> saved = SavedValues(Path("out.state"));
        ASSERT_EQ(saved.size(), std::size_t{kNumParams});
        // Had the state been applied after --set, the state's 40 would show here.
        EXPECT_EQ(saved[kInputDrive], 10) << name << ": --set comes after the state";
        EXPECT_EQ(saved[kOutputGain], 3) << name << ": restored with its link off";
        EXPECT_EQ(saved[kDacBitDepth], 6) << name;
        EXPECT_EQ(saved[kOversampling], 1) << name;
        const std::string output = Contents(Path("out.wav"));
        // The first framing's output becomes the reference for the other framings and for the
        // --set run below.
        if (firstOutput.empty())
            firstOutput = output;
        EXPECT_EQ(output, firstOutput) << name << ": every framing gives the same sound";
    }

    // The same settings given with --set sound the same as the restored state.
    const CommandResult r = RunBrelvozilk("render " + input + " " + Path("set.wav") +
                                          " --set 'Link I/O gain=off' --set 'Output Gain=3' --set 'Input Drive=10'"
                                          " --set Oversampling=2X --set 'DAC Bit Depth=8'");
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // The whole file is compared byte for byte, so the two ways of giving the settings must sound
    // exactly alike.
    EXPECT_EQ(Contents(Path("set.wav")), firstOutput);
}

TEST_F(RenderState, AnInvalidStateStopsTheRenderBeforeAnythingIsWritten)
{
    // A 4-byte length of 12 followed by the 12 bytes of {"params":1}: correctly framed, but
    // "params" is not an array.
    ByteChunk broken;
    broken.PutInt32(12);
    broken.PutBytes(R"({"params":1})", 12);
    Put(Path("broken.state"), broken);
    // missing.state is never created.
    const std::pair<std::string, std::string> cases[] = {
        {Path("broken.state"), "is not a valid state: \"params\" is not an array"},
        {Path("missing.state"), "cannot open the state file"},
    };
    for (const auto& [state, message] : cases) {
        const CommandResult r = RunBrelvozilk("render " + input + " " + Path("out.wav") + " --state " + state +
                                              " --save-state " + Path("out.state"));
        EXPECT_NE(r.exitCode, 0) << state;
        EXPECT_NE(r.err.find(message), std::string::npos) << r.err;
        // On refusal, neither OUT nor the state file may appear.
        EXPECT_FALSE(fs::exists(Path("out.wav"))) << state;
        EXPECT_FALSE(fs::exists(Path("out.state"))) << state;
    }
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    // The only files left are the two this test made itself, with no temporary file beside OUT or
    // the state.
    EXPECT_EQ(names, (std::vector<std::string>{"broken.state", "in.wav"})) << "no temporary file left";
}

// A state goes only to a new file or over a state file (or an empty one): never over IN, OUT (written
// or not yet) or any other file, which the render leaves as they were, refusing before it starts.
TEST_F(RenderState, SaveStateReplacesNothingButAState)
{
    // old.state is a real state from a successful render, used by the accepted cases at the end.
    const std::string out = Path("out.wav");
    ASSERT_EQ(RunBrelvozilk("render " + input + " " + out + " --save-state " + Path("old.state")).exitCode, 0);
    std::ofstream(Path("notes.txt")) << "my notes";
    ASSERT_EQ(mkfifo(Path("pipe").c_str(), 0600), 0);
    fs::create_symlink("in.wav", Path("link.wav"));
    const std::string kOnly = ": a state is saved only to a new file or over a state file\n";
    // Each case pairs OUT with the --save-state path and the exact error text printed before the
    // help line. link.wav counts as the input because it resolves to in.wav. new.wav counts as the
    // output even though it does not exist yet.
    const struct {
        std::string out;
        std::string saveState;
        std::string message;
    } refused[] = {
        {out, input, "--save-state '" + input + "' names the input '" + input + "'" + kOnly},
        {out, Path("link.wav"), "--save-state '" + Path("link.wav") + "' names the input '" + input + "'" + kOnly},
        {out, out, "--save-state '" + out + "' names the output '" + out + "'" + kOnly},
        {Path("new.wav"), Path("new.wav"),
         "--save-state '" + Path("new.wav") + "' names the output '" + Path("new.wav") + "'" + kOnly},
        {Path("new.wav"), Path("notes.txt"),
         "--save-state: '" + Path("notes.txt") +
             "' is not a valid state: it is a text file; a state chunk starts with the 4-byte length of its JSON "
             "text; a state is saved only to a new file or over a state file\n"},
        {Path("new.wav"), Path("pipe"), "--save-state '" + Path("pipe") + "' is not a regular file" + kOnly},
    };
    // Records the name and bytes of every entry. Non-regular entries record an empty string, so
    // the FIFO is never opened for reading, which would block. is_regular_file follows symlinks,
    // so link.wav records the bytes of in.wav.
    const auto snapshot = [&] {
        std::vector<std::pair<std::string, std::string>> files;
        for (const auto& entry : fs::directory_iterator(dir))
            files.emplace_back(entry.path().filename().string(),
                               entry.is_regular_file() ? Contents(entry.path().string()) : "");
        std::sort(files.begin(), files.end());
        return files;
    };
    const auto before = snapshot();
    for (const auto& c : refused) {
        const CommandResult r = RunBrelvozilk("render " + input + " " + c.out + " --save-state " + c.saveState);
        // Status 2 means a value on the command line cannot be used.
        EXPECT_EQ(r.exitCode, 2) << c.saveState;
        EXPECT_EQ(r.err, "brelvozilk: " + c.message + "Run with --help for more information.\n");
        EXPECT_EQ(snapshot(), before) << c.saveState << ": every file as it was, none made";
    }

    // An empty file is accepted too, alongside an existing state and a name not yet taken.
    std::ofstream(Path("empty.state"));
    for (const std::string& state : {Path("old.state"), Path("empty.state"), Path("fresh.state")}) {
        const CommandResult r =
            RunBrelvozilk("render " + input + " " + out + " --set 'Input Gain=3' --save-state " + state);
        EXPECT_EQ(r.exitCode, 0) << state << ": " << r.err;
        EXPECT_NEAR(SavedValues(state).at(kInputGain), 3.0, 1e-9) << state;
    }
}

TEST_F(RenderState, AStateThatCannotBeSavedIsAnError)
{
    // The folder does not exist, so the state file cannot be opened. Only a non-zero status and
    // the message are required.
    const CommandResult r =
        RunBrelvozilk("render " + input + " " + Path("out.wav") + " --save-state " + Path("no-such-folder/s.state"));
    EXPECT_NE(r.exitCode, 0);
    EXPECT_NE(r.err.find("cannot write the state file"), std::string::npos) << r.err;
}

} // namespace
} // namespace brelvo
