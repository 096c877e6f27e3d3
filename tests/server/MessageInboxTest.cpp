/*
 * Tests for MessageInbox: adding batches per editor, merging value changes, refusing batches that
 * do not fit, and draining with Take. Each case adds one or more batches with Add, then compares
 * the texts that Take returns. A value change replaces a waiting change only when that change is
 * for the same parameter and editor and is the last message waiting. A batch is either kept whole
 * or refused whole against the capacity given to the constructor.
 */
#include "projects/server/MessageInbox.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace brelvo {
namespace {

// Builds a value-change text; std::to_string(double) prints six decimals (0.1 becomes "0.100000"),
// so equal arguments give equal strings to compare.
std::string Value(int index, double value)
{
    return R"({"msg":"SPVFUI","paramIdx":)" + std::to_string(index) + R"(,"value":)" + std::to_string(value) + "}";
}

// Keeps only each message's text, so a whole Take can be compared with one expected vector.
std::vector<std::string> Texts(const std::vector<PageMessage>& messages)
{
    std::vector<std::string> texts;
    for (const auto& m : messages)
        texts.push_back(m.text);
    return texts;
}

TEST(MessageInbox, AValueChangeReplacesOnlyTheChangeOfTheSameParameterRightBeforeIt)
{
    const std::string begin11 = R"({"msg":"BPCFUI","paramIdx":11})";
    const std::string end11 = R"({"msg":"EPCFUI","paramIdx":11})";
    const struct {
        const char* why;
        // Each inner vector goes to a single Add call, so a case can place a merge inside one
        // batch or across two requests.
        std::vector<std::vector<std::string>> posts; // one batch per request
        std::vector<std::string> taken;
    } cases[] = {
        {"a drag costs one message",
         {{begin11, Value(11, 0.1), Value(11, 0.2)}, {Value(11, 0.3)}, {end11}},
         {begin11, Value(11, 0.3), end11}},
        {"with a link, the order of changes to two parameters decides the outcome",
         {{Value(11, 0.1), Value(15, 0.5)}, {Value(11, 0.2)}},
         {Value(11, 0.1), Value(15, 0.5), Value(11, 0.2)}},
        {"a gesture's end is never passed",
         {{Value(11, 0.1), end11, Value(11, 0.2)}},
         {Value(11, 0.1), end11, Value(11, 0.2)}},
        {"other messages and text that is not JSON are kept as they are",
         {{"not json", "not json", R"({"msg":"SAMFUI","msgTag":-99})", R"({"msg":"SAMFUI","msgTag":-99})"}},
         {"not json", "not json", R"({"msg":"SAMFUI","msgTag":-99})", R"({"msg":"SAMFUI","msgTag":-99})"}},
    };
    // For example, in the first case 0.2 replaces 0.1 within its batch and 0.3 replaces 0.2 from
    // the next batch, leaving begin, 0.3 and end. In the second case parameter 15 sits between the
    // two changes to 11, so nothing merges.
    for (const auto& c : cases) {
        // The capacity is far above these texts, so no case can come back Full.
        MessageInbox inbox(1 << 20);
        for (const auto& post : c.posts)
            EXPECT_NE(inbox.Add(1, post), MessageInbox::Added::Full) << c.why;
        EXPECT_EQ(Texts(inbox.Take()), c.taken) << c.why;
        // A second Take must be empty, which shows Take drains the inbox.
        EXPECT_TRUE(inbox.Take().empty()) << c.why;
    }
}

TEST(MessageInbox, ChangesForAnotherEditorAreNotMerged)
{
    MessageInbox inbox(1 << 20);
    EXPECT_EQ(inbox.Add(1, {Value(11, 0.1)}), MessageInbox::Added::First);
    // The second editor's change to the same parameter stays separate, and More shows a message
    // was already waiting.
    EXPECT_EQ(inbox.Add(2, {Value(11, 0.2)}), MessageInbox::Added::More);
    const auto taken = inbox.Take();
    ASSERT_EQ(taken.size(), 2u);
    EXPECT_EQ(taken[0].editor, 1u);
    EXPECT_EQ(taken[1].editor, 2u);
}

TEST(MessageInbox, ABatchThatDoesNotFitIsRefusedWholeAndTakingMakesRoom)
{
    const std::string message(100, 'x');
    const std::size_t capacity = 10 * MessageInbox::Cost(message);
    MessageInbox inbox(capacity);
    EXPECT_EQ(inbox.Add(1, std::vector<std::string>(6, message)), MessageInbox::Added::First);
    // 6 + 5 = 11 messages against room for 10.
    EXPECT_EQ(inbox.Add(1, std::vector<std::string>(5, message)), MessageInbox::Added::Full) << "11 of 10";
    EXPECT_EQ(inbox.Add(1, std::vector<std::string>(4, message)), MessageInbox::Added::More) << "exactly full";
    // Once the inbox is exactly full, even a one-character message is refused.
    EXPECT_EQ(inbox.Add(1, {"y"}), MessageInbox::Added::Full);
    EXPECT_EQ(inbox.Take().size(), 10u) << "nothing of a refused batch was kept";
    // Take freed all room, so the inbox reports First again and takes a full 10.
    EXPECT_EQ(inbox.Add(1, std::vector<std::string>(10, message)), MessageInbox::Added::First);

    // A change that replaces a waiting one costs only the difference, so a drag goes on in a full inbox.
    MessageInbox full(3 * MessageInbox::Cost(Value(11, 0.1)));
    EXPECT_EQ(full.Add(1, {Value(12, 0.1), Value(13, 0.1), Value(11, 0.1)}), MessageInbox::Added::First);
    // This replaces the waiting change to parameter 11 instead of adding a fourth message.
    EXPECT_EQ(full.Add(1, {Value(11, 0.2)}), MessageInbox::Added::More);
    EXPECT_EQ(full.Add(1, {Value(14, 0.2)}), MessageInbox::Added::Full);
    EXPECT_EQ(Texts(full.Take()), (std::vector<std::string>{Value(12, 0.1), Value(13, 0.1), Value(11, 0.2)}));
}

} // namespace
} // namespace brelvo
