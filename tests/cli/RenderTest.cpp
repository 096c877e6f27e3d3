// "brelvozilk render": formats, settings, errors, and what it leaves on disk.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sndfile.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <csignal>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "CommandRunner.h"
#include "WaitUntil.h"

namespace brelvo {
namespace {

namespace fs = std::filesystem;
using test::CommandResult;
using test::RunBrelvozilk;

// The format info and interleaved samples of one file, as Read returns them.
struct Audio {
    SF_INFO info{};
    std::vector<double> samples; // interleaved
};

// Each test gets an empty folder of its own under /tmp, removed afterwards with everything in it.
class Render : public ::testing::Test {
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/brelvozilk-render-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir = pattern;
    }
    void TearDown() override { fs::remove_all(dir); }

    std::string Path(const std::string& name) const { return (dir / name).string(); }

    // A file of `seconds` of a 1 kHz sine at -6 dBFS in every channel (a 700 Hz one in the second).
    std::string Make(const std::string& name, int format, int channels, int rate, double seconds = 0.5,
                     std::function<double(int channel, long frame)> signal = {})
    {
        // When a signal is given, it replaces the default sine and is called with each channel and
        // frame.
        SF_INFO info{};
        info.format = format;
        info.channels = channels;
        info.samplerate = rate;
        SNDFILE* file = sf_open(Path(name).c_str(), SFM_WRITE, &info);
        EXPECT_NE(file, nullptr) << sf_strerror(nullptr);
        // On a failed open the path is still returned, so the render that follows fails on the
        // file rather than the test stopping here.
        if (file == nullptr)
            return Path(name);
        // Truncated toward zero: 0.25 s at 44100 Hz gives 11025 frames, and 0.0 s gives a file
        // with no frames.
        const long frames = static_cast<long>(seconds * rate);
        std::vector<double> samples(static_cast<std::size_t>(frames * channels));
        for (long i = 0; i < frames; ++i)
            for (int c = 0; c < channels; ++c)
                samples[static_cast<std::size_t>(i * channels + c)] =
                    signal ? signal(c, i) : 0.5 * std::sin(2 * M_PI * (c == 1 ? 700.0 : 1000.0) * double(i) / rate);
        sf_writef_double(file, samples.data(), frames);
        sf_close(file);
        return Path(name);
    }

    static Audio Read(const std::string& path)
    {
        Audio a;
        // On a failed open the info stays zeroed and samples stays empty, after a non-fatal
        // failure is recorded.
        SNDFILE* file = sf_open(path.c_str(), SFM_READ, &a.info);
        EXPECT_NE(file, nullptr) << path << ": " << sf_strerror(nullptr);
        if (file == nullptr)
            return a;
        a.samples.resize(static_cast<std::size_t>(a.info.frames * a.info.channels));
        sf_readf_double(file, a.samples.data(), a.info.frames);
        sf_close(file);
        return a;
    }

    static std::string Bytes(const std::string& path)
    {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    CommandResult Run(const std::string& args) { return RunBrelvozilk("render " + args); }

    // Sorted so that two listings compare equal whatever order the folder returns.
    std::vector<std::string> Files() const
    {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(dir))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    fs::path dir;
};

// Each row is rendered with no options. The output must keep the input's container and encoding,
// channel count, rate and frame count, and must carry the sine at a level above 0.3, against the
// input's 0.5.
TEST_F(Render, KeepsTheFormatRateChannelsAndLengthOfEveryReadableFile)
{
    struct Row {
        const char* name;
        int format;
        int channels;
        int rate;
    };
    const Row rows[] = {
        {"a.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 2, 44100},
        {"b.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_24, 1, 8000},
        {"c.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_32, 2, 96000},
        {"d.wav", SF_FORMAT_WAV | SF_FORMAT_FLOAT, 2, 384000},
        {"e.aiff", SF_FORMAT_AIFF | SF_FORMAT_PCM_16, 1, 48000},
        {"f.aiff", SF_FORMAT_AIFF | SF_FORMAT_PCM_24, 2, 22050},
        {"g.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 2, 44100},
        {"h.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_24, 1, 192000},
    };
    for (const Row& row : rows) {
        const std::string in = Make(row.name, row.format, row.channels, row.rate, 0.25);
        const std::string out = Path(std::string("out-") + row.name);
        const CommandResult r = Run(in + " " + out);
        ASSERT_EQ(r.exitCode, 0) << row.name << ": " << r.err;
        const Audio a = Read(in);
        const Audio b = Read(out);
        EXPECT_EQ(b.info.format, row.format) << row.name;
        EXPECT_EQ(b.info.channels, row.channels) << row.name;
        EXPECT_EQ(b.info.samplerate, row.rate) << row.name;
        EXPECT_EQ(b.info.frames, a.info.frames) << row.name;
        double peak = 0;
        for (double v : b.samples) {
            ASSERT_TRUE(std::isfinite(v)) << row.name;
            peak = std::max(peak, std::abs(v));
        }
        EXPECT_GT(peak, 0.3) << row.name << ": the sine comes through";
        EXPECT_NE(r.err.find("peak level in"), std::string::npos) << r.err;
        // Standard output stays empty when OUT is a file.
        EXPECT_TRUE(r.out.empty()) << "the summary goes to standard error";
    }
}

TEST_F(Render, TwoRendersOfOneFileAreBitIdentical)
{
    const std::string in = Make("in.wav", SF_FORMAT_WAV | SF_FORMAT_FLOAT, 2, 48000, 1.0);
    ASSERT_EQ(Run(in + " " + Path("one.wav")).exitCode, 0);
    // A time stamp in the file would differ once the clock's second has changed.
    for (const std::time_t first = std::time(nullptr); std::time(nullptr) == first;)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // The second render starts only after the clock's second has moved past the one in which the
    // loop started.
    ASSERT_EQ(Run(in + " " + Path("two.wav")).exitCode, 0);
    EXPECT_EQ(Bytes(Path("one.wav")), Bytes(Path("two.wav")));
}

TEST_F(Render, ASampleThatIsNoNumberOrInfiniteRendersAsA0Sample)
{
    // 997 Hz at -12 dBFS with one bad sample at 0.25 s, in both channels; the defaults (4x oversampling,
    // both converters) and both converters off, where such a sample used to stay for good.
    const auto tone = [](double bad) {
        // Frame 12000 is 0.25 s at 48 kHz, and both channels get the bad value there.
        return [bad](int, long i) {
            return i == 12000 ? bad : 0.25118864315095796 * std::sin(2 * M_PI * 997 * double(i) / 48000);
        };
    };
    // The reference input is the same tone with 0.0 at that frame.
    const std::string zero = Make("zero.wav", SF_FORMAT_WAV | SF_FORMAT_FLOAT, 2, 48000, 0.5, tone(0.0));
    // The first settings string is empty and keeps the defaults. The second turns both converters
    // off. It ends in a space so the paths can follow it directly.
    for (const char* settings : {"", "--set \"ADC Enabled=off\" --set \"DAC Enabled=off\" "}) {
        ASSERT_EQ(Run(std::string(settings) + zero + " " + Path("out-zero.wav")).exitCode, 0);
        const Audio expected = Read(Path("out-zero.wav"));
        for (const double bad : {std::nan(""), HUGE_VAL, -HUGE_VAL}) {
            const std::string in = Make("bad.wav", SF_FORMAT_WAV | SF_FORMAT_FLOAT, 2, 48000, 0.5, tone(bad));
            const CommandResult r = Run(std::string(settings) + in + " " + Path("out-bad.wav"));
            ASSERT_EQ(r.exitCode, 0) << r.err;
            const Audio out = Read(Path("out-bad.wav"));
            // The whole vectors are compared exactly, so the bad sample may leave no trace
            // anywhere in the output, not only at its own frame.
            EXPECT_TRUE(out.samples == expected.samples) << settings << bad << ": the output of a 0.0 sample";
        }
    }
}

TEST_F(Render, FormatOptionChoosesContainerAndEncoding)
{
    const std::string in = Make("in.wav", SF_FORMAT_WAV | SF_FORMAT_FLOAT, 1, 44100, 0.1);
    const std::pair<const char*, int> rows[] = {
        {"flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_24}, // float does not fit: the closest encoding FLAC holds
        {"aiff", SF_FORMAT_AIFF | SF_FORMAT_FLOAT},
        {"wav-16", SF_FORMAT_WAV | SF_FORMAT_PCM_16},
        {"flac-16", SF_FORMAT_FLAC | SF_FORMAT_PCM_16},
    };
    for (const auto& [option, format] : rows) {
        const std::string out = Path(std::string("out-") + option);
        const CommandResult r = Run(in + " " + out + " --format " + option);
        ASSERT_EQ(r.exitCode, 0) << option << ": " << r.err;
        EXPECT_EQ(Read(out).info.format, format) << option;
    }
    // FLAC cannot hold float, so asking for it outright is refused instead of falling back.
    const CommandResult bad = Run(in + " " + Path("x.flac") + " --format flac-float");
    EXPECT_NE(bad.exitCode, 0);
    EXPECT_NE(bad.err.find("cannot hold"), std::string::npos) << bad.err;
}

TEST_F(Render, SettingsByNameIndexListTextAndSwitchWord)
{
    const std::string in = Make("in.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_24, 2, 48000, 0.2);
    // Settings are given by name, by index (4 and 19), by list text, with a unit or percent, and
    // by switch word.
    const CommandResult r =
        Run(in + " " + Path("out.wav") +
            " --set 'Input Gain=6' --set 'ADC Bit Depth=8' --set Oversampling=None --set 'DAC Enabled=off'"
            " --set '4=Sample & hold' --set 'Output Drive=20%' --set '19=4000 Hz'");
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // Output Gain = -6 dB is not on the command line. It follows Input Gain through the link.
    // "oversampling 1x" follows from None.
    for (const char* text : {"Input Gain = 6 dB", "Output Gain = -6 dB", "ADC Bit Depth = 8", "Oversampling = None",
                             "DAC Enabled = off", "ADC Resample interpolation = Sample & hold", "Output Drive = 20%",
                             "Pre Emphasis Frequency = 4000 Hz", "oversampling 1x"})
        EXPECT_NE(r.err.find(text), std::string::npos) << text << " in\n" << r.err;
    EXPECT_EQ(r.err.find("latency"), std::string::npos) << "no latency without oversampling";
}

// "Auto" (the default) is chosen for the file's rate, with the defaults: 4x up to 48 kHz, 2x up to
// 96 kHz, none above.
TEST_F(Render, AutoOversamplingFollowsTheFilesRate)
{
    // The 192000 Hz summary ends in a newline, so no latency note may follow "1x".
    for (const auto& [rate, summary] : {std::pair{44100, "oversampling 4x (its latency of 5 samples compensated)"},
                                        {96000, "oversampling 2x (its latency of 5 samples compensated)"},
                                        {192000, "oversampling 1x\n"}}) {
        const std::string in =
            Make("in-" + std::to_string(rate) + ".wav", SF_FORMAT_WAV | SF_FORMAT_FLOAT, 1, rate, 0.05);
        const CommandResult r = Run(in + " " + Path("out.wav"));
        ASSERT_EQ(r.exitCode, 0) << r.err;
        EXPECT_NE(r.err.find(summary), std::string::npos) << rate << " Hz:\n" << r.err;
    }
}

// A number for a list of numbers (bit depths, rates) is the value it shows, never a position; a list of
// words takes its position. The state keeps positions.
TEST_F(Render, ListsOfNumbersTakeTheirValuesAndListsOfWordsTheirPositions)
{
    const std::string in = Make("in.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1, 44100, 0.05);
    const std::string depths = R"(one of "24", "20", "18", "16", "12", "11", "8", "4" (bits))";
    const std::string rates = R"(one of "44.1K", "35K", "32K", "22K", "11K", "8K", "4K" )"
                              "(or in Hz: 44100, 35000, 32000, 22050, 11025, 8000, 4000)";
    const std::pair<const char*, std::string> cases[] = {
        {"ADC Bit Depth=8", "ADC Bit Depth = 8"},
        {"ADC Bit Depth=8.0", "ADC Bit Depth = 8"},
        {"DAC Bit Depth=4", "DAC Bit Depth = 4"},
        {"DAC Bit Depth=24", "DAC Bit Depth = 24"},
        {"ADC Bit Depth=16", "settings: the defaults\n"},
        {"ADC Bit Depth=6", R"("ADC Bit Depth" takes )" + depths + R"(, not "6")"},
        {"ADC Bit Depth=3", R"("ADC Bit Depth" takes )" + depths + R"(, not "3")"},
        {"DAC Bit Depth=0", R"("DAC Bit Depth" takes )" + depths + R"(, not "0")"},
        {"ADC Resample freq=22050", "ADC Resample freq = 22K"},
        {"ADC Resample freq=22K", "ADC Resample freq = 22K"},
        {"ADC Resample freq=22k", "ADC Resample freq = 22K"},
        {"ADC Resample freq=11025", "ADC Resample freq = 11K"},
        {"ADC Resample freq=35000", "ADC Resample freq = 35K"},
        {"5=4000", "ADC Resample freq = 4K"},
        {"ADC Resample freq=44100", "settings: the defaults\n"},
        {"ADC Resample freq=22000", R"("ADC Resample freq" takes )" + rates + R"(, not "22000")"},
        {"ADC Resample freq=3", R"("ADC Resample freq" takes )" + rates + R"(, not "3")"},
        {"Oversampling=1", "Oversampling = 2X"},
        {"ADC Resample interpolation=3", "ADC Resample interpolation = Cubic"},
        {"ADC Resample interpolation=4",
         R"("ADC Resample interpolation" takes one of "None", "Sample & hold", "Linear", "Cubic" )"
         R"((or its position, 0 to 3), not "4")"},
    };
    for (const auto& [setting, expected] : cases) {
        const CommandResult r = Run(in + " " + Path("out.wav") + " --set '" + setting + "'");
        // An expected text starting with a quote is a refusal: status 2, and the message must
        // appear as a whole line after "brelvozilk: ". Any other text must appear in the summary.
        // A value equal to the default, such as 16 bits or 44100, leaves "settings: the defaults".
        const bool refused = expected.starts_with('"');
        EXPECT_EQ(r.exitCode, refused ? 2 : 0) << setting << "\n" << r.err;
        EXPECT_NE(r.err.find(refused ? "brelvozilk: " + expected + "\n" : expected), std::string::npos)
            << setting << "\n"
            << r.err;
    }

    // Counting from 0, "8" is position 6 of the depth list and 22050 ("22K") is position 3 of the
    // rate list. So the state must store 6.0 and 3.0.
    ASSERT_EQ(Run(in + " " + Path("out.wav") + " --set 'ADC Bit Depth=8' --set 'ADC Resample freq=22050'" +
                  " --save-state " + Path("saved.state"))
                  .exitCode,
              0);
    const std::string saved = Bytes(Path("saved.state"));
    EXPECT_NE(saved.find(R"({"name":"ADC Bit Depth","value":6.0})"), std::string::npos) << saved;
    EXPECT_NE(saved.find(R"({"name":"ADC Resample freq","value":3.0})"), std::string::npos) << saved;
}

TEST_F(Render, ReportsMeterPeaksInDb)
{
    const std::string in = Make("in.wav", SF_FORMAT_WAV | SF_FORMAT_FLOAT, 1, 48000, 0.5); // -6 dBFS
    // The input sine is at -6 dBFS, so -6 dB of gain puts it near -12 dB.
    const CommandResult r = Run(in + " " + Path("out.wav") + " --set 'Input Gain=-6'");
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // -12.0 dB, and 0.1 dB more from the input DC blocker's swing as the sine sets in (its first cycle).
    EXPECT_NE(r.err.find("peak level in -11.9 dB"), std::string::npos) << r.err;
}

// The summary's meters cover the whole file, every channel and every sample: 1 ms bursts at -3 dBFS in
// the left channel only, at frame 200 of each 512-frame block, show as the input's peak, and the output
// meter reads the written file's peak (less the output saturator's fraction of a dB).
TEST_F(Render, SummaryMetersCatchShortBurstsInAnyChannel)
{
    // About 0.708 as a linear level.
    const double amplitude = std::pow(10.0, -3.0 / 20);
    const std::string in = Make("in.wav", SF_FORMAT_WAV | SF_FORMAT_FLOAT, 2, 48000, 0.5, [&](int c, long i) {
        // at is the frame's offset in its 512-frame block minus 200. The burst fills offsets 200
        // to 247, which is 48 frames, or 1 ms at 48 kHz. The right channel stays silent
        // throughout.
        const long at = i % 512 - 200;
        return c == 0 && at >= 0 && at < 48 ? amplitude * std::sin(2 * M_PI * (double(at) + 0.5) / 48) : 0.0;
    });
    // --block 512 lines the processing blocks up with the bursts. wav-float writes the output
    // unclipped and unquantised, so the file's peak can be measured.
    const CommandResult r = Run(in + " " + Path("out.wav") + " --format wav-float --block 512 --set Oversampling=4X");
    ASSERT_EQ(r.exitCode, 0) << r.err;
    double inputDb = 0, outputDb = 0;
    const auto at = r.err.find("peak level in ");
    ASSERT_NE(at, std::string::npos) << r.err;
    ASSERT_EQ(std::sscanf(r.err.c_str() + at, "peak level in %lf dB, out %lf dB", &inputDb, &outputDb), 2) << r.err;
    const Audio out = Read(Path("out.wav"));
    double filePeak = 0;
    for (const double v : out.samples)
        filePeak = std::max(filePeak, std::abs(v));
    EXPECT_NEAR(inputDb, -3.0, 0.15) << r.err;
    // The output meter is compared with the peak measured from the written file, allowing 0.5 dB.
    EXPECT_NEAR(outputDb, 20 * std::log10(filePeak), 0.5) << r.err;
}

TEST_F(Render, CompensatesTheOversamplingLatency)
{
    // A click well inside the file: without compensation it would come out 5 samples late.
    const std::string in = Make("in.wav", SF_FORMAT_WAV | SF_FORMAT_FLOAT, 1, 48000, 0.1,
                                [](int, long frame) { return frame == 1000 ? 0.9 : 0.0; });
    // The input is mono, so a sample's index is its frame. The click must land within 2 frames of
    // 1000 both with oversampling off and at 4X.
    for (const char* choice : {"None", "4X"}) {
        const std::string out = Path(std::string("out-") + choice + ".wav");
        ASSERT_EQ(Run(in + " " + out + " --set Oversampling=" + choice).exitCode, 0);
        const Audio a = Read(out);
        const auto peak = std::max_element(a.samples.begin(), a.samples.end(),
                                           [](double x, double y) { return std::abs(x) < std::abs(y); });
        EXPECT_NEAR(peak - a.samples.begin(), 1000, 2) << choice;
    }
}

TEST_F(Render, ErrorsSayWhatIsWrongAndLeaveNothingBehind)
{
    const std::string stereo = Make("in.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 2, 44100, 0.1);
    const std::string surround = Make("six.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 6, 44100, 0.1);
    const std::string slow = Make("slow.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1, 4000, 0.1);
    std::ofstream(Path("keep.wav")) << "previous result";
    std::ofstream(Path("text.wav")) << "not audio";
    std::ofstream(Path("empty.wav"));
    // keep.wav holds text, not audio. Every failing case must leave those bytes as they are.
    const std::string out = Path("keep.wav");
    // 1: a file or the run failed; 2: a value on the command line cannot be used.
    const std::tuple<std::string, int, std::string> cases[] = {
        {surround + " " + out, 1, "'" + surround + "' has 6 channels; BrelvoZilk takes mono or stereo files only"},
        {slow + " " + out, 1, "4000 Hz"},
        {Path("text.wav") + " " + out, 1,
         "cannot read '" + Path("text.wav") + "': not an audio file in a format libsndfile reads"},
        {Path("empty.wav") + " " + out, 1, "cannot read '" + Path("empty.wav") + "': the file is empty"},
        {Path("missing.wav") + " " + out, 1, "cannot read '" + Path("missing.wav") + "': no such file"},
        {stereo + " " + out + " --set 'Input Gian=3'", 2, "did you mean \"Input Gain\"?"},
        {stereo + " " + out + " --set 'ADC Bit Reduction=off'", 2, "\" ADC Bit Reduction Enabled\""},
        {stereo + " " + out + " --set Oversampling=8X", 2, "\"None\", \"2X\", \"4X\", \"Auto\""},
        {stereo + " " + out + " --set 'Input Gain=50'", 2, "-15 to 15 dB"},
        {stereo + " " + out + " --set 'Input Gain'", 2, "NAME=VALUE"},
        {stereo + " " + out + " --set 'Link I/O gain=maybe'", 2, "on or off"},
        {stereo + " " + out + " --block 0", 2, "--block"},
        {stereo + " " + out + " --format mp4", 2, "unknown format"},
        {stereo + " " + Path("keep.mp4"), 2, "cannot tell a format from the extension"},
        {stereo + " " + Path("no/such/folder/out.wav"), 1, "cannot write"},
    };
    // For each case: the exit status, a piece of the message, keep.wav unchanged, and the same
    // folder listing as before.
    const std::vector<std::string> before = Files();
    for (const auto& [args, status, message] : cases) {
        const CommandResult r = Run(args);
        EXPECT_EQ(r.exitCode, status) << args;
        EXPECT_NE(r.err.find(message), std::string::npos) << args << ":\n" << r.err;
        EXPECT_EQ(Bytes(out), "previous result") << args;
        EXPECT_EQ(Files(), before) << args << ": no temporary file left";
    }
}

TEST_F(Render, AnEmptyFileGivesAnEmptyFile)
{
    // 0.0 seconds writes a file with a header and no frames. The output must be just as empty and
    // keep the input's 24-bit WAV format.
    const std::string in = Make("empty.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_24, 2, 48000, 0.0);
    const CommandResult r = Run(in + " " + Path("out.wav"));
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const Audio a = Read(Path("out.wav"));
    EXPECT_EQ(a.info.frames, 0);
    EXPECT_EQ(a.info.format, SF_FORMAT_WAV | SF_FORMAT_PCM_24);
}

TEST_F(Render, ReplacesAnExistingOutputOnlyOnSuccess)
{
    const std::string in = Make("in.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 2, 44100, 0.1);
    std::ofstream(Path("out.flac")) << "previous result";
    ASSERT_EQ(Run(in + " " + Path("out.flac")).exitCode, 0);
    // 0.1 s at 44100 Hz is 4410 frames. The earlier text file is replaced, and nothing else is
    // left in the folder.
    EXPECT_EQ(Read(Path("out.flac")).info.frames, 4410);
    EXPECT_EQ(Files(), (std::vector<std::string>{"in.flac", "out.flac"}));
}

TEST_F(Render, TheFormatComesFromTheExtensionUnlessFormatSaysOtherwise)
{
    const std::string in = Make("in.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_24, 2, 48000, 0.1);
    // The container follows the extension in any letter case, and the encoding stays the input's
    // 24-bit, except OGG, which gets Vorbis. A name with no extension keeps the input's container.
    const std::pair<const char*, int> rows[] = {
        {"o.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_24},   {"o.wave", SF_FORMAT_WAV | SF_FORMAT_PCM_24},
        {"o.WAV", SF_FORMAT_WAV | SF_FORMAT_PCM_24},   {"o.aif", SF_FORMAT_AIFF | SF_FORMAT_PCM_24},
        {"o.aiff", SF_FORMAT_AIFF | SF_FORMAT_PCM_24}, {"o.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_24},
        {"o.caf", SF_FORMAT_CAF | SF_FORMAT_PCM_24},   {"o.w64", SF_FORMAT_W64 | SF_FORMAT_PCM_24},
        {"o.rf64", SF_FORMAT_RF64 | SF_FORMAT_PCM_24}, {"o.au", SF_FORMAT_AU | SF_FORMAT_PCM_24},
        {"o.ogg", SF_FORMAT_OGG | SF_FORMAT_VORBIS},   {"o", SF_FORMAT_WAV | SF_FORMAT_PCM_24}, // none: the input's
    };
    for (const auto& [name, format] : rows) {
        const CommandResult r = Run(in + " " + Path(name));
        ASSERT_EQ(r.exitCode, 0) << name << ": " << r.err;
        EXPECT_EQ(Read(Path(name)).info.format, format) << name;
    }
    // The .flac extension is ignored when --format names a format.
    ASSERT_EQ(Run(in + " " + Path("f.flac") + " --format wav-16").exitCode, 0);
    EXPECT_EQ(Read(Path("f.flac")).info.format, SF_FORMAT_WAV | SF_FORMAT_PCM_16) << "--format wins";
}

// Where OUT goes, by what OUT is: "-", a device node, a FIFO, a symlink, a folder.
TEST_F(Render, WritesIntoWhatOutIsAndReplacesOnlyRegularFiles)
{
    const std::string in = Make("in.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 2, 44100, 0.2);
    // 0.2 s at 44100 Hz.
    const long frames = 8820;
    // sf_open reads from a path, so the bytes are written to check.bin first. The file is removed
    // afterwards so it never shows in the final listing.
    const auto isAudio = [&](const std::string& bytes, int format, const std::string& what) {
        std::ofstream(Path("check.bin"), std::ios::binary) << bytes;
        const Audio a = Read(Path("check.bin"));
        EXPECT_EQ(a.info.format, format) << what;
        EXPECT_EQ(a.info.frames, frames) << what;
        fs::remove(Path("check.bin"));
    };

    // Standard output: the audio alone; every message on standard error.
    const CommandResult piped = Run(in + " -");
    ASSERT_EQ(piped.exitCode, 0) << piped.err;
    isAudio(piped.out, SF_FORMAT_WAV | SF_FORMAT_PCM_16, "-");
    EXPECT_NE(piped.err.find("rendered " + in + " -> standard output"), std::string::npos) << piped.err;
    const CommandResult flacOut = Run(in + " - --format flac");
    ASSERT_EQ(flacOut.exitCode, 0) << flacOut.err;
    isAudio(flacOut.out, SF_FORMAT_FLAC | SF_FORMAT_PCM_16, "- as FLAC");
    // "-" means standard output and is never made as a file.
    EXPECT_FALSE(fs::exists(Path("-")));

    // A device node is written into and stays what it was.
    const CommandResult null = Run(in + " /dev/null");
    ASSERT_EQ(null.exitCode, 0) << null.err;
    struct stat st {};
    ASSERT_EQ(stat("/dev/null", &st), 0);
    EXPECT_TRUE(S_ISCHR(st.st_mode)) << "/dev/null is still a character device";

    // A FIFO gets the whole file through it.
    const std::string fifo = Path("pipe.flac");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    std::string received;
    // Opening a FIFO for reading blocks until a writer opens it, so the reader waits on its own
    // thread while the command runs.
    std::thread reader([&] {
        std::ifstream from(fifo, std::ios::binary);
        received.assign(std::istreambuf_iterator<char>(from), {});
    });
    const CommandResult throughFifo = Run(in + " " + fifo);
    // Lets the reader go even when the command never opened the FIFO.
    if (const int fd = open(fifo.c_str(), O_WRONLY | O_NONBLOCK); fd >= 0)
        close(fd);
    reader.join();
    ASSERT_EQ(throughFifo.exitCode, 0) << throughFifo.err;
    // The file is FLAC because of the FIFO's .flac extension.
    isAudio(received, SF_FORMAT_FLAC | SF_FORMAT_PCM_16, "FIFO");
    ASSERT_EQ(stat(fifo.c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode)) << "the FIFO is still one";

    // A symlink is followed: the file it names is written (made when missing), the link stays.
    std::ofstream(Path("target.wav")) << "previous result";
    // Both links are relative. The one in sub names ../made.aiff, which resolves to made.aiff in
    // the test folder and does not exist yet.
    fs::create_symlink("target.wav", Path("link.wav"));
    fs::create_directory(Path("sub"));
    fs::create_symlink("../made.aiff", Path("sub/dangling.aiff"));
    for (const auto& [link, target, format] :
         {std::tuple{"link.wav", "target.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16},
          std::tuple{"sub/dangling.aiff", "made.aiff", SF_FORMAT_AIFF | SF_FORMAT_PCM_16}}) {
        const CommandResult r = Run(in + " " + Path(link));
        ASSERT_EQ(r.exitCode, 0) << link << ": " << r.err;
        // The link itself must stay a symlink after the render writes through it.
        EXPECT_TRUE(fs::is_symlink(Path(link))) << link;
        EXPECT_EQ(Read(Path(target)).info.format, format) << target;
    }

    // A folder is refused.
    const CommandResult folder = Run(in + " " + Path("sub"));
    // Status 1: a folder as OUT fails as a file, not as a command-line value.
    EXPECT_EQ(folder.exitCode, 1);
    EXPECT_NE(folder.err.find("is a folder"), std::string::npos) << folder.err;
    // The listing must hold only what this test made, with nothing left beside OUT.
    EXPECT_EQ(Files(), (std::vector<std::string>{"in.wav", "link.wav", "made.aiff", "pipe.flac", "sub", "target.wav"}))
        << "no temporary file left";
}

TEST_F(Render, AStateThatCouldNotBeSavedStopsTheRenderBeforeAnythingIsWritten)
{
    const std::string in = Make("in.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 2, 44100, 0.1);
    fs::create_directory(Path("folder"));
    const std::pair<std::string, const char*> cases[] = {
        {Path("missing/s.state"), "the folder '"},
        {Path("folder"), "it is a folder"},
    };
    for (const auto& [state, message] : cases) {
        // Each case is also run with standard output as OUT. Standard output must stay empty, so
        // the state path is checked before any audio is written.
        for (const std::string& out : {Path("out.wav"), std::string("-")}) {
            const CommandResult r = Run(in + " " + out + " --save-state " + state);
            EXPECT_EQ(r.exitCode, 1) << state;
            EXPECT_NE(r.err.find("cannot write the state file '" + state + "': " + message), std::string::npos)
                << r.err;
            EXPECT_TRUE(r.out.empty()) << state << ": nothing on standard output either";
        }
    }
    // Neither OUT nor any state file is made.
    EXPECT_EQ(Files(), (std::vector<std::string>{"folder", "in.wav"}));
}

// OUT that is IN under any name (the path itself, another spelling, a symlink either way, a hard
// link) is refused before anything is read, and the recording stays as it was.
TEST_F(Render, RefusesToWriteOverItsOwnInput)
{
    const std::string take = Make("take.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 2, 44100, 0.1);
    fs::create_symlink("take.wav", Path("link.wav"));
    fs::create_hard_link(take, Path("hard.wav"));
    fs::create_directory(Path("sub"));
    const std::string before = Bytes(take);
    // sub/../take.wav is another spelling of the input, the symlink is tried in both directions,
    // and hard.wav shares the input's file through a hard link.
    const std::pair<std::string, std::string> cases[] = {
        {take, take},
        {take, Path("sub/../take.wav")},
        {take, Path("link.wav")},
        {Path("link.wav"), take},
        {take, Path("hard.wav")},
    };
    const std::vector<std::string> files = Files();
    for (const auto& [in, out] : cases) {
        // A setting that changes the sound, so a render that did go ahead would change the input's
        // bytes.
        const CommandResult r = Run(in + " " + out + " --set 'ADC Bit Depth=8'");
        EXPECT_EQ(r.exitCode, 2) << in << " -> " << out;
        // The whole standard error text is compared exactly, and the names are quoted as given.
        EXPECT_EQ(r.err, "brelvozilk: OUT '" + out + "' is the input file '" + in +
                             "': the render would replace it; write to another file\n"
                             "Run with --help for more information.\n");
        EXPECT_EQ(Bytes(take), before) << out;
        EXPECT_TRUE(fs::is_symlink(Path("link.wav")));
        EXPECT_EQ(Files(), files) << out << ": nothing made";
    }
}

// An input encoding the output's format cannot hold takes that format's usual one (24-bit), and the
// summary says so; one it can hold is kept.
TEST_F(Render, AnEncodingTheOutputCannotHoldFallsBackToTheFormatsUsualOne)
{
    const std::string mp3 = Make("in.mp3", SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III, 2, 44100, 0.5);
    const std::string ogg = Make("in.ogg", SF_FORMAT_OGG | SF_FORMAT_VORBIS, 1, 48000, 0.5);
    const std::string ulaw = Make("in.wav", SF_FORMAT_WAV | SF_FORMAT_ULAW, 1, 8000, 0.5);
    const struct {
        std::string in;
        const char* out;
        int format;
        std::string said; // after "written as "
    } rows[] = {
        {mp3, "mp3.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_24,
         "WAV (Microsoft), Signed 24 bit PCM (it cannot hold the input's MPEG Layer III)"},
        {mp3, "mp3.aiff", SF_FORMAT_AIFF | SF_FORMAT_PCM_24,
         "AIFF (Apple/SGI), Signed 24 bit PCM (it cannot hold the input's MPEG Layer III)"},
        {mp3, "mp3.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_24,
         "FLAC (Free Lossless Audio Codec), Signed 24 bit PCM (it cannot hold the input's MPEG Layer III)"},
        {ogg, "ogg.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_24,
         "WAV (Microsoft), Signed 24 bit PCM (it cannot hold the input's Vorbis)"},
        {ulaw, "ulaw.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_24,
         "FLAC (Free Lossless Audio Codec), Signed 24 bit PCM (it cannot hold the input's U-Law)"},
        {ulaw, "ulaw.wav", SF_FORMAT_WAV | SF_FORMAT_ULAW, "WAV (Microsoft), U-Law\n"},
        {mp3, "mp3.mp3", SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III, "MPEG-1/2 Audio, MPEG Layer III\n"},
    };
    for (const auto& row : rows) {
        // The input's bytes must be the same after the render as before.
        const std::string before = Bytes(row.in);
        const CommandResult r = Run(row.in + " " + Path(row.out));
        ASSERT_EQ(r.exitCode, 0) << row.out << ": " << r.err;
        EXPECT_NE(r.err.find("written as " + row.said), std::string::npos) << r.err;
        const Audio a = Read(Path(row.out));
        EXPECT_EQ(a.info.format, row.format) << row.out;
        EXPECT_GT(a.info.frames, 0) << row.out;
        EXPECT_EQ(Bytes(row.in), before);
    }
}

// Ctrl-C, SIGTERM and a closed terminal (SIGHUP) stop a render alike: status 130, the temporary file
// beside OUT removed, an OUT that was there kept as it was. The input comes through a FIFO, so the
// render waits there while the signal is sent.
TEST_F(Render, AnInterruptedRenderLeavesNothingBehind)
{
    // Two seconds of audio, so that half the file is not the whole render.
    const std::string in = Make("in.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 2, 44100, 2.0);
    const std::string audio = Bytes(in);
    const std::string out = Path("out.wav");
    std::ofstream(out) << "previous result";
    const std::string fifo = Path("in.fifo");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
        const pid_t pid = fork();
        ASSERT_GE(pid, 0);
        // In the child, standard error goes to /dev/null. _exit(127) runs only if execl fails, and
        // the test then sees a status other than 130.
        if (pid == 0) {
            const int null = open("/dev/null", O_WRONLY);
            dup2(null, 2);
            execl(BRELVOZILK_PATH, BRELVOZILK_PATH, "render", fifo.c_str(), out.c_str(), nullptr);
            _exit(127);
        }
        // Half the file, then wait for the temporary file beside OUT before the signal.
        const int feed = open(fifo.c_str(), O_WRONLY);
        ASSERT_GE(feed, 0);
        const std::size_t half = audio.size() / 2;
        ASSERT_EQ(write(feed, audio.data(), half), static_cast<ssize_t>(half));
        // The render's temporary file sits beside OUT, and its name starts with ".out.wav.".
        const auto temporary = [&] {
            for (const std::string& name : Files())
                if (name.starts_with(".out.wav."))
                    return true;
            return false;
        };
        EXPECT_TRUE(test::WaitUntil(temporary, 60)) << "the render started writing";
        kill(pid, signal);
        // The rest of the file lets the render go on to see the signal; it may stop reading first.
        std::signal(SIGPIPE, SIG_IGN);
        [[maybe_unused]] const ssize_t rest = write(feed, audio.data() + half, audio.size() - half);
        close(feed);
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        // The render must exit normally with status 130, not die from the signal.
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 130) << "signal " << signal << ": " << status;
        EXPECT_EQ(Bytes(out), "previous result") << signal;
        // Only the FIFO, the input and the untouched out.wav may remain.
        EXPECT_EQ(Files(), (std::vector<std::string>{"in.fifo", "in.wav", "out.wav"})) << signal;
    }
}

// An integer render counts what it clipped, per channel; a float one keeps it.
TEST_F(Render, SaysHowManySamplesClippedInIntegerFormats)
{
    // The left channel is louder than the right, so after +9 dB in and +3 dB out with the link
    // off, more left samples go past full scale than right ones.
    const std::string in = Make("in.wav", SF_FORMAT_WAV | SF_FORMAT_FLOAT, 2, 48000, 0.5, [](int c, long i) {
        return (c == 0 ? 0.95 : 0.7) * std::sin(2 * M_PI * 440.0 * double(i) / 48000);
    });
    const std::string settings = " --set 'Link I/O gain=off' --set 'Input Gain=9' --set 'Output Gain=3'";
    // A double render keeps values beyond 1.0 and reports no clipping.
    const CommandResult asFloat = Run(in + " " + Path("float.wav") + settings + " --format wav-double");
    ASSERT_EQ(asFloat.exitCode, 0) << asFloat.err;
    EXPECT_EQ(asFloat.err.find("clipped"), std::string::npos) << asFloat.err;
    const Audio kept = Read(Path("float.wav"));
    // Interleaved stereo: even indices are left and odd indices are right.
    long beyond[2] = {0, 0};
    for (std::size_t i = 0; i < kept.samples.size(); ++i)
        if (std::abs(kept.samples[i]) > 1.0)
            ++beyond[i % 2];
    ASSERT_GT(beyond[0], beyond[1]);
    ASSERT_GT(beyond[1], 0);

    // The 16-bit render must report exactly the per-channel counts measured from the float render
    // of the same settings.
    const CommandResult as16 = Run(in + " " + Path("int.wav") + settings + " --format wav-16");
    ASSERT_EQ(as16.exitCode, 0) << as16.err;
    EXPECT_NE(as16.err.find("clipped at full scale: " + std::to_string(beyond[0]) + " samples (left), " +
                            std::to_string(beyond[1]) +
                            " samples (right); a float format (--format wav-float) keeps them"),
              std::string::npos)
        << as16.err;
}

} // namespace
} // namespace brelvo
