// The meters' levels as their readers take them: the largest peak of every connected channel over
// everything processed since the reader last took them, each reader on its own.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "PluginRig.h"
#include "plugin/EditorBridge.h"

namespace brelvo {
namespace {

using test::PluginRig;
using test::RigOptions;
using Reader = BrelvoZilk::MeterReader;

constexpr double kRate = 48000;
constexpr int kBlock = 512;
// 1 ms bursts at -3 dBFS starting at frame 200 of a 512-frame block: with 4x oversampling the block
// runs as four slices of 512 and the burst lies wholly in the second one.
constexpr int kBurstStart = 200;
constexpr int kBurstFrames = 48;
const double kBurstDb = -3.0;

// One host block of `channels`: a 1 kHz sine (one period of 1 ms) of `amplitude` dBFS at kBurstStart
// in the channels `burstIn` marks (bit c for channel c), silence elsewhere.
std::vector<std::vector<double>> Block(int channels, unsigned burstIn, double amplitudeDb = kBurstDb)
{
    std::vector<std::vector<double>> x(static_cast<std::size_t>(channels), std::vector<double>(kBlock, 0.0));
    const double amplitude = std::pow(10.0, amplitudeDb / 20);
    for (int c = 0; c < channels; ++c)
        if ((burstIn >> c) & 1u)
            for (int i = 0; i < kBurstFrames; ++i)
                x[static_cast<std::size_t>(c)][static_cast<std::size_t>(kBurstStart + i)] =
                    amplitude * std::sin(2 * M_PI * (i + 0.5) / kBurstFrames);
    return x;
}

class Meters : public ::testing::Test {
protected:
    explicit Meters(int channels = 2) : rig(RigOptions{.sampleRate = kRate, .blockSize = kBlock, .channels = channels})
    {
        rig.host.SetProcessing(true);
        rig.Set(kOversampling, 2); // "4X"
    }

    void Run(unsigned burstIn, int blocks = 1, double amplitudeDb = kBurstDb)
    {
        for (int b = 0; b < blocks; ++b) {
            auto x = Block(rig.plugin.ConnectedChannels(), burstIn, amplitudeDb);
            rig.Process(x);
        }
    }

    BrelvoZilk::MeterLevels Take(Reader reader) { return rig.plugin.TakeMeterLevels(reader); }

    PluginRig rig;
};

// Within 0.5 dB: the sine's crest falls between samples and the DC blockers shift it a little; the
// output stage's level comes after the converters' 16 bits and the oversampler's filters.
constexpr double kNear = 0.5;
// Between two bursts the stages see only their filters' tails and the converters' noise.
constexpr double kQuiet = -60;

TEST_F(Meters, BeforeAnyAudioEveryReaderReads120Down)
{
    for (const Reader reader : {Reader::Editor, Reader::Host}) {
        const auto levels = Take(reader);
        EXPECT_EQ(levels.input, kMeterFloor);
        EXPECT_EQ(levels.output, kMeterFloor);
    }
}

// A burst in any one channel shows on both meters, wherever it falls among the oversampled slices, and
// however many blocks came after it before the reading.
TEST_F(Meters, ABurstInEitherChannelBetweenReadingsShows)
{
    const struct {
        unsigned burstIn;
        int quietBlocksAfter;
        const char* why;
    } cases[] = {
        {0b01, 0, "left only, read at once: the burst is in the block's second slice, not its last"},
        {0b10, 0, "right only, read at once"},
        {0b01, 9, "left only, read nine quiet blocks later (about 100 ms)"},
        {0b11, 4, "both channels, read four quiet blocks later"},
    };
    for (const auto& c : cases) {
        Run(0, 4);
        Take(Reader::Editor);
        Run(c.burstIn);
        Run(0, c.quietBlocksAfter);
        const auto levels = Take(Reader::Editor);
        EXPECT_NEAR(levels.input, kBurstDb, kNear) << c.why;
        EXPECT_NEAR(levels.output, kBurstDb, kNear) << c.why;
        const auto next = Take(Reader::Editor);
        EXPECT_LT(next.input, kQuiet) << c.why << ": taken by the reading before";
        EXPECT_LT(next.output, kQuiet) << c.why << ": taken by the reading before";
        Take(Reader::Host);
    }
}

// The page's tick and the host's reading (LV2 ports, the render summary) each see every burst: one
// reading never takes a peak from the other.
TEST_F(Meters, EachReaderTakesOnlyItsOwnPeaks)
{
    Run(0b01);
    const auto editor = Take(Reader::Editor);
    EXPECT_NEAR(editor.input, kBurstDb, kNear);
    Run(0, 3);
    EXPECT_LT(Take(Reader::Editor).input, kQuiet);
    const auto host = Take(Reader::Host);
    EXPECT_EQ(host.input, editor.input) << "the host still has the burst the editor took";
    EXPECT_EQ(host.output, editor.output);

    // Louder bursts in between: each reader gets the loudest since its own last reading.
    Run(0b10, 1, -12.0);
    EXPECT_NEAR(Take(Reader::Host).input, -12.0, kNear);
    Run(0b10, 1, -6.0);
    EXPECT_NEAR(Take(Reader::Editor).input, -6.0, kNear) << "-12 dB and -6 dB since its reading: -6";
    EXPECT_NEAR(Take(Reader::Host).input, -6.0, kNear);
}

// The gathered level is the stage's own: its block peak times its make-up gain, whatever the drive.
TEST_F(Meters, LevelIsThePeakTimesMakeUpAtAnyDrive)
{
    for (const double drive : {0.0, 50.0, 100.0}) {
        rig.Set(kInputDrive, drive);
        rig.Set(kOversampling, 0); // one slice per block: the stages' block peaks are the block's
        Run(0, 8);
        Take(Reader::Host);
        Run(0b11);
        const AnalogStage& in = rig.plugin.InputStage(0);
        const double expected =
            std::max(MeterLevel(in.GetBlockPeak() * in.GetMakeUpGain()),
                     MeterLevel(rig.plugin.InputStage(1).GetBlockPeak() * rig.plugin.InputStage(1).GetMakeUpGain()));
        EXPECT_EQ(Take(Reader::Host).input, expected) << "drive " << drive;
    }
}

class MonoMeters : public Meters {
protected:
    MonoMeters() : Meters(1) {}
};

TEST_F(MonoMeters, ShowTheOneChannel)
{
    Run(0b1);
    const auto levels = Take(Reader::Host);
    EXPECT_NEAR(levels.input, kBurstDb, kNear);
    EXPECT_NEAR(levels.output, kBurstDb, kNear);
}

} // namespace
} // namespace brelvo
