// The editor UI under load, for ThreadSanitizer: pages posting changes from several connections
// while the host sends port events, pages replaced by new ones, and the UI hidden and shown again
// with messages in flight. Fixed counts; afterwards the UI still carries a change to the host.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "lv2/FakePage.h"
#include "lv2/LilvHost.h"
#include "lv2/UiHarness.h"
#include "plugin/Params.h"
#include "projects/lv2/Lv2Layout.h"

namespace brelvo::lv2test {
namespace {

constexpr int kRounds = 3;
constexpr int kPosters = 3;
constexpr int kMessagesPerPoster = 60;

TEST(UiStress, PagesHostEventsAndHidingOverlap)
{
    FakeBrowser browser;
    UiHarness ui(kStereoUri);
    for (int round = 0; round < kRounds; ++round) {
        const std::size_t opened = browser.Opened().size();
        ASSERT_EQ(ui.Show(), 0);
        ASSERT_TRUE(WaitUntil([&] { return browser.Opened().size() > opened; }));
        const std::string url = browser.Opened().back();

        FakePage page(url);
        ASSERT_EQ(page.Load(), 200);
        page.Listen();

        std::atomic<bool> stop{false};
        std::vector<std::thread> posters;
        for (int p = 0; p < kPosters; ++p) {
            posters.emplace_back([&, p] {
                FakePage poster(url);
                poster.editor = page.editor;
                for (int m = 0; m < kMessagesPerPoster && !stop; ++m)
                    poster.Post(Spvfui((p * 7 + m) % kNumParams, (m % 11) / 10.0)); // refused once hidden: fine
            });
        }
        std::thread host([&] {
            for (int e = 0; e < 100 && !stop; ++e)
                ui.PortEvents({{static_cast<std::uint32_t>(e % kNumParams), static_cast<float>(e % 2)},
                               {static_cast<std::uint32_t>(lv2::InputLevelPort(2)), -static_cast<float>(e)}});
        });
        // A second page takes over while the first is busy.
        FakePage second(url);
        EXPECT_EQ(second.Load(), 200);
        second.Listen();
        if (round % 2 == 0) {
            ui.Hide(); // with messages in flight
            stop = true;
        }
        for (auto& t : posters)
            t.join();
        stop = true;
        host.join();
        ui.Hide();
    }

    // Still working: a page change reaches the host.
    ASSERT_EQ(ui.Show(), 0);
    ASSERT_TRUE(WaitUntil([&] { return browser.Opened().size() == kRounds + 1; }));
    FakePage page(browser.Opened().back());
    ASSERT_EQ(page.Load(), 200);
    const std::size_t before = ui.Writes().size();
    EXPECT_EQ(page.Post(Spvfui(kOutputDrive, 0.25)), 204);
    EXPECT_TRUE(WaitUntil([&] {
        const auto writes = ui.Writes();
        return writes.size() > before && writes.back().port == kOutputDrive && writes.back().value == 25.0f;
    }));
    ui.Hide();
}

} // namespace
} // namespace brelvo::lv2test
