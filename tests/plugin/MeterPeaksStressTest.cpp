// The meters' hand-over between the audio thread and a reader, raced: the audio thread raises the held
// peaks while a reader takes them. Run under ThreadSanitizer in CI: it must report nothing, and no peak
// may be lost or reported twice.
#include <gtest/gtest.h>

#include <atomic>
#include <iostream>
#include <thread>
#include <vector>

#include "plugin/MeterPeaks.h"

namespace brelvo {
namespace {

// The audio thread raises kRaises rising values, one at a time, and counts them; the reader takes
// between them. With rising values each reading is the last value raised before it: the readings rise
// strictly (a peak read twice would repeat), and a reading is never below a value that was surely
// raised after the reading before it ended and before it began (a lost peak would be).
TEST(MeterPeaksStress, EveryPeakIsTakenOnceWhileTheAudioThreadRaises)
{
    constexpr long kRaises = 100000;
    HeldMeterPeaks held;
    std::atomic<long> raised{0};

    std::thread audio([&] {
        for (long i = 1; i <= kRaises; ++i) {
            held.Raise({static_cast<double>(i), 2.0 * i});
            raised.store(i);
            if (i % 16 == 0)
                std::this_thread::yield(); // lets the reader in between raises
        }
    });

    struct Reading {
        long raisedBefore; // raises surely done before the reading began
        long raisedAfter;  // raises surely begun after the reading ended, from this one + 2 on
        MeterPeaks peaks;
    };
    std::vector<Reading> readings;
    readings.reserve(1 << 20);
    for (;;) {
        const long before = raised.load();
        const MeterPeaks p = held.Take();
        readings.push_back({before, raised.load(), p});
        if (before == kRaises)
            break;
        std::this_thread::yield();
    }
    audio.join();

    // Each meter on its own: a reading may take the input of one raise and the output of the next.
    for (const double scale : {1.0, 2.0}) {
        double last = 0;
        long endOfLast = 0;
        for (const Reading& r : readings) {
            const double taken = scale == 1.0 ? r.peaks.input : r.peaks.output;
            if (r.raisedBefore >= endOfLast + 2) {
                ASSERT_GE(taken, scale * r.raisedBefore) << "a peak raised after the last reading was lost";
            }
            if (taken != 0.0) {
                ASSERT_GT(taken, last) << "a peak was taken twice";
                last = taken;
            }
            endOfLast = r.raisedAfter;
        }
        EXPECT_EQ(last, scale * kRaises) << "the last raise was taken";
    }
    std::cout << readings.size() << " readings over " << kRaises << " raises\n";
}

} // namespace
} // namespace brelvo
