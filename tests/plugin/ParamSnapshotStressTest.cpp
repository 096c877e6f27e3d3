// Parameter values and the snapshot under concurrent use: host and editor threads change values while
// an audio thread processes and reads the snapshot. Run under ThreadSanitizer in CI.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "framework/HostProfile.h"
#include "plugin/BrelvoZilk.h"

namespace brelvo {
namespace {

// Three threads run at once: the audio thread processes and reads the snapshot, and the host and
// editor threads each make 20000 changes across all parameters.
TEST(ParamSnapshotStress, ChangesOnOtherThreadsMeetProcessingWithoutRaces)
{
    BrelvoZilk plugin({});
    HostProfile host(plugin, HostFormat::Vst2);
    host.Initialise();
    host.SetSampleRateAndBlockSize(48000.0, 64);

    std::atomic<bool> stop{false};
    // Processes in place, the same buffers as input and output, and checks that every snapshot
    // value it reads lies within its parameter's range.
    std::thread audio([&] {
        std::vector<double> left(64, 0.5), right(64, -0.5);
        double* channels[] = {left.data(), right.data()};
        while (!stop.load()) {
            host.ProcessBlock(channels, channels, 64);
            for (int i : {kAdcEnabled, kDacEnabled, kPreEmphasisGain, kDeEmphasisGain}) {
                const double v = plugin.Snapshot().Load(i);
                const Param& p = plugin.GetParam(i);
                ASSERT_TRUE(v >= p.Min() && v <= p.Max()) << i;
            }
        }
    });
    std::thread hostThread([&] {
        // Normalized values in sevenths from 0 to 1, cycling through every parameter.
        for (int k = 0; k < 20000; ++k)
            host.SetParamFromHost(k % kNumParams, (k % 7) / 6.0);
    });
    std::thread editorThread([&] {
        // Normalized values in tenths from 0 to 1, on every parameter in a stride of 5.
        for (int k = 0; k < 20000; ++k)
            plugin.SetParamFromPlugin((k * 5) % kNumParams, (k % 11) / 10.0);
    });
    hostThread.join();
    editorThread.join();
    // The audio thread stops only after both writers finish, so processing overlaps every change.
    stop.store(true);
    audio.join();

    for (int i = 0; i < kNumParams; ++i) {
        // Re-applying each parameter as a host change must bring its snapshot entry to the
        // parameter's final value.
        plugin.ApplyParamChange(i, kSourceHost, -1);
        EXPECT_EQ(plugin.Snapshot().Load(i), plugin.GetParam(i).Value()) << i;
    }
}

} // namespace
} // namespace brelvo
