/*
 * Checks the order in which messages leave the queue and how they reach a window's procedure.
 * Posted messages come out first, then a pending quit, then input, whatever order they were put
 * in. Sending and dispatching call the procedure directly, and translating a key posts a
 * character. Tests drain the queue to see what waits there and read Log() to see what a procedure
 * received, clearing the log first when creation messages would get in the way.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/window/window_backend.hpp"
#include "tests/platform/headless_support.hpp"

namespace plat::testing {
namespace {

using ::testing::ElementsAre;

class QueueTest : public HeadlessTest {};

TEST_F(QueueTest, PostedMessagesComeOutInTheOrderTheyWerePosted) {
    const WindowId a = Popup();
    const WindowId b = Popup();
    PostMessage(a, msg::User, 1, 10);
    PostMessage(0, msg::User, 2, 20);  // a message for the thread
    PostMessage(b, msg::User, 3, 30);
    PostMessage(a, msg::User, 4, 40);
    const std::vector<Message> out = Drain();
    ASSERT_EQ(out.size(), 4u);
    // The parameters encode each message's place, wparam 1 to 4 and lparam ten times that, so a
    // swap shows even between the two messages for the same window.
    const WindowId windows[] = {a, 0, b, a};
    for (size_t i = 0; i < out.size(); ++i) {
        EXPECT_EQ(out[i].window, windows[i]);
        EXPECT_EQ(out[i].wparam, i + 1);
        EXPECT_EQ(out[i].lparam, static_cast<intptr_t>((i + 1) * 10));
    }
    Message m;
    EXPECT_FALSE(PeekMessage(m));
}

TEST_F(QueueTest, QuitComesOnceAfterEveryPostedMessageAndBeforeInput) {
    const WindowId window = Popup();
    wm::PostInput(window, msg::KeyDown, 'A', 1);
    PostMessage(window, msg::User, 0, 0);
    PostQuitMessage(7);
    PostMessage(window, msg::User + 1, 0, 0);  // posted after the quit, still comes first
    const std::vector<Message> out = Drain();
    // The key was queued first and comes out last. The quit waits even for a message posted after
    // it, and is returned once.
    EXPECT_THAT(Kinds(out), ElementsAre(msg::User, msg::User + 1, msg::Quit, msg::KeyDown));
    // The quit belongs to no window and carries the exit code in wparam.
    EXPECT_EQ(out[2].window, 0u);
    EXPECT_EQ(out[2].wparam, 7u);
}

TEST_F(QueueTest, DispatchCallsTheClassProcedureAndReturnsItsResult) {
    const WindowId window = Popup();
    Log().clear();
    EXPECT_EQ(DispatchMessage({window, msg::User, 5, 6}), 0);
    EXPECT_THAT(Log(), ElementsAre(Logged{window, msg::User, 5, 6}));
    EXPECT_EQ(DispatchMessage({0, msg::Quit, 0, 0}), 0);
    // A message without a window has no procedure to go to, so the log has not grown.
    EXPECT_EQ(Log().size(), 1u);
}

TEST_F(QueueTest, SendCallsTheProcedureAtOnceWithoutQueueing) {
    const WindowId window = Popup();
    Log().clear();
    SendMessage(window, msg::User, 1, 2);
    EXPECT_THAT(Log(), ElementsAre(Logged{window, msg::User, 1, 2}));
    EXPECT_TRUE(Drain().empty());
}

TEST_F(QueueTest, DefaultHandlingDestroysOnCloseAndAnswersZeroOtherwise) {
    const WindowId window = Popup();
    // Called directly, this bypasses the class procedure, which is why User is missing from the
    // log below.
    EXPECT_EQ(DefWindowProc(window, msg::User, 0, 0), 0);
    EXPECT_TRUE(IsWindow(window));
    PostMessage(window, msg::Close, 0, 0);
    for (const Message& m : Drain()) DispatchMessage(m);
    EXPECT_FALSE(IsWindow(window));
    // The log was not cleared, so it begins with creation's Create and Move. Close reaches the
    // procedure first; the default handling then destroys the window.
    EXPECT_THAT(LoggedMessages(window), ElementsAre(msg::Create, msg::Move, msg::Close, msg::Destroy, msg::NcDestroy));
}

// One input message and the character message expected from it; character is not looked at when
// produced is 0.
struct TranslateCase {
    uint32_t message;
    uint32_t key;
    uint32_t produced;   // 0: nothing
    uint32_t character;
};

TEST_F(QueueTest, TranslateMessageTurnsCharacterKeysIntoCharacters) {
    // Letters come out in lower case since no Shift is held, and a system key gives SysChar in
    // place of Char. Keys without a character, key releases and messages that are not keys produce
    // nothing, even when wparam happens to hold 'A'.
    const TranslateCase cases[] = {
        {msg::KeyDown, 'A', msg::Char, 'a'},          {msg::KeyDown, 'Z', msg::Char, 'z'},
        {msg::KeyDown, '7', msg::Char, '7'},          {msg::KeyDown, vk::Space, msg::Char, ' '},
        {msg::KeyDown, vk::Return, msg::Char, '\r'},  {msg::KeyDown, vk::Escape, msg::Char, 0x1B},
        {msg::KeyDown, vk::Back, msg::Char, 0x08},    {msg::KeyDown, vk::Tab, msg::Char, '\t'},
        {msg::SysKeyDown, 'X', msg::SysChar, 'x'},    {msg::KeyDown, vk::F1, 0, 0},
        {msg::KeyDown, vk::Left, 0, 0},               {msg::KeyDown, vk::Shift, 0, 0},
        {msg::KeyUp, 'A', 0, 0},                      {msg::MouseMove, 'A', 0, 0},
    };
    const WindowId window = Popup();
    for (const TranslateCase& c : cases) {
        SCOPED_TRACE(c.key);
        EXPECT_EQ(TranslateMessage({window, c.message, c.key, 1}), c.produced != 0);
        // Draining in every round also keeps one case's character from being counted in the next.
        const std::vector<Message> out = Drain();
        if (c.produced == 0) {
            EXPECT_TRUE(out.empty());
        } else {
            ASSERT_EQ(out.size(), 1u);
            EXPECT_EQ(out[0].window, window);
            EXPECT_EQ(out[0].message, c.produced);
            EXPECT_EQ(out[0].wparam, c.character);
        }
    }
}

TEST_F(QueueTest, TheCharacterComesBeforeInputThatWasAlreadyQueued) {
    const WindowId window = Popup();
    wm::PostInput(window, msg::KeyDown, 'A', 1);
    wm::PostInput(window, msg::KeyUp, 'A', 1);
    Message m;
    ASSERT_TRUE(PeekMessage(m));
    TranslateMessage(m);
    // The character is posted, so it overtakes the key release that was already waiting as input.
    // A program therefore sees it between the press and the release.
    EXPECT_THAT(Kinds(Drain()), ElementsAre(msg::Char, msg::KeyUp));
}

TEST_F(QueueTest, WaitMessageReturnsAtOnceWhenSomethingIsQueued) {
    const WindowId window = Popup();
    // The only other thing to wait for lies at 5000 ms; a wait that overlooked the posted message
    // would move the virtual clock there.
    headless::SetInputScript("5000 key A\n");
    PostMessage(window, msg::User, 0, 0);
    WaitMessage();
    EXPECT_EQ(TimeMs(), 0u) << "the clock did not jump to the scripted key";
    EXPECT_THAT(Kinds(Drain()), ElementsAre(msg::User));
}

TEST_F(QueueTest, NoDialogTakesMessagesYet) {
    const WindowId window = Popup();
    // An ordinary window is not a dialog, so even Tab is left to the program.
    EXPECT_FALSE(IsDialogMessage(window, {window, msg::KeyDown, vk::Tab, 1}));
}

TEST_F(QueueTest, WithoutABackEndNothingArrivesAndWaitDoesNotBlock) {
    // With no back end to supply events, a wait that blocked would never end. The message box
    // still has to answer, as callers use its result.
    SetWindowBackend(nullptr);
    Message m;
    EXPECT_FALSE(PeekMessage(m));
    WaitMessage();
    EXPECT_FALSE(PeekMessage(m));
    EXPECT_EQ(MessageBox(0, "t", "c", mb::Ok), mb::IdOk);
}

}  // namespace
}  // namespace plat::testing
