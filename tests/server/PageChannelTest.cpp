/*
 * Tests for PageChannel's thinning of control-value scripts. A quiet level is set with QuietBelow.
 * A control's repeated values below that level go out only once, until a value at or above the
 * level is sent. Other scripts pass unchanged. Opening a stream starts the record afresh. Without
 * a quiet level, every control value goes out.
 */
#include "projects/server/PageChannel.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace brelvo {
namespace {

// A channel with the meters' quiet level and an open stream for a new editor.
struct Stream {
    PageChannel channel{"token"};
    std::uint64_t id = 0;
    Stream()
    {
        // The quiet level is set before the editor and its stream open.
        channel.QuietBelow(-36);
        id = channel.Begin();
        EXPECT_TRUE(channel.OpenStream(id));
    }
    std::vector<std::string> Take()
    {
        std::vector<std::string> scripts;
        // A zero wait returns only what is already queued.
        EXPECT_TRUE(channel.TakeScripts(id, std::chrono::milliseconds(0), scripts));
        return scripts;
    }
};

TEST(PageChannelTest, QuietControlValuesGoOutOncePerControlUntilOneIsLoudAgain)
{
    Stream s;
    // -36.5 is dropped because it is below -36, while -36.0 is not below and goes out. The next
    // -90 is then sent again. A nan is never below, so both go out.
    for (const char* script : {"SCVFD(0, -120.000000)", "SCVFD(1, -86.586220)", "SCVFD(0, -120.000000)",
                               "SCVFD(1, -36.500000)", "SPVFD(3, 0.500000)", "SCVFD(1, -36.000000)",
                               "SCVFD(1, -90.000000)", "SCVFD(1, -90.000000)", "SCVFD(0, nan)", "SCVFD(0, nan)",
                               "SCVFD(0, -120.000000)", "SCVFD(0, -120.000000)", "SCVFD(0, -5.000000)",
                               "SCVFD(0, -5.000000)"})
        s.channel.EvaluateScript(script);
    EXPECT_EQ(s.Take(), (std::vector<std::string>{
                            "SCVFD(0, -120.000000)", "SCVFD(1, -86.586220)", // each control's first
                            "SPVFD(3, 0.500000)",                            // not a control value
                            "SCVFD(1, -36.000000)",                          // lights the lowest cell
                            "SCVFD(1, -90.000000)", "SCVFD(0, nan)", "SCVFD(0, nan)", "SCVFD(0, -120.000000)",
                            "SCVFD(0, -5.000000)", "SCVFD(0, -5.000000)", // a steady level holds the meter up
                        }));
}

TEST(PageChannelTest, ANewStreamGetsEveryControlsValueAgain)
{
    Stream s;
    s.channel.EvaluateScript("SCVFD(0, -120.000000)");
    s.Take();
    // Closing and reopening the same editor's stream clears its record, so -120 is sent again.
    s.channel.CloseStream(s.id);
    ASSERT_TRUE(s.channel.OpenStream(s.id));
    s.channel.EvaluateScript("SCVFD(0, -120.000000)");
    EXPECT_EQ(s.Take(), std::vector<std::string>{"SCVFD(0, -120.000000)"});

    // A new editor's stream also starts with no values recorded.
    s.id = s.channel.Begin(); // another editor
    ASSERT_TRUE(s.channel.OpenStream(s.id));
    s.channel.EvaluateScript("SCVFD(0, -120.000000)");
    EXPECT_EQ(s.Take(), std::vector<std::string>{"SCVFD(0, -120.000000)"});
}

TEST(PageChannelTest, WithoutAQuietLevelEveryControlValueGoesOut)
{
    PageChannel channel("token");
    const auto id = channel.Begin();
    ASSERT_TRUE(channel.OpenStream(id));
    channel.EvaluateScript("SCVFD(0, -120.000000)");
    channel.EvaluateScript("SCVFD(0, -120.000000)");
    std::vector<std::string> scripts;
    ASSERT_TRUE(channel.TakeScripts(id, std::chrono::milliseconds(0), scripts));
    // Both identical quiet values arrive, since no quiet level was set.
    EXPECT_EQ(scripts.size(), 2U);
}

} // namespace
} // namespace brelvo
