/*
 * Plays timed input scripts into the headless backend and checks which messages come out of the
 * program's queue, when they come, and what they carry. SetInputScript loads the events, SleepMs
 * or WaitMessage moves the clock on to them, and Drain takes out what is queued. Windows are made
 * before the script is set, since delivery depends on which ones exist and are visible. The clock
 * is virtual, so long waits cost no real time, except in the last test, which restarts the run on
 * the real clock.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/gdi/screen.hpp"
#include "platform/window/window_backend.hpp"
#include "tests/platform/headless_support.hpp"

namespace plat::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

class InputTest : public HeadlessTest {
protected:
    // A shown full-screen window, its activation taken out of the queue.
    WindowId ShownPopup() {
        const WindowId window = Popup();
        ShowWindow(window, ShowCommand::Show);
        // Showing a window queues an activation message, which would otherwise come out ahead of
        // the scripted input and upset the exact counts in the tests.
        Drain();
        return window;
    }
};

TEST_F(InputTest, EventsArriveWhenTheirTimeHasCome) {
    const WindowId window = ShownPopup();
    headless::SetInputScript("0 key A\n100 key B\n100 key C\n250 key D\n");
    EXPECT_THAT(Kinds(Drain()), ElementsAre(msg::KeyDown));
    // 99 ms is one short of the two events at 100; the next millisecond releases both at once, in
    // script order, B before C.
    SleepMs(99);
    EXPECT_TRUE(Drain().empty());
    SleepMs(1);
    const std::vector<Message> due = Drain();
    ASSERT_EQ(due.size(), 2u);
    EXPECT_EQ(due[0].wparam, 'B');
    EXPECT_EQ(due[1].wparam, 'C');
    EXPECT_EQ(due[0].window, window);
    // D at 250 is still to come. InputEnded turns true only once the last event has been
    // delivered, not when the script has been read.
    EXPECT_FALSE(headless::InputEnded());
    // The sleep runs far past 250, and the overdue event is still delivered, once.
    SleepMs(1000);
    EXPECT_EQ(Drain().size(), 1u);
    EXPECT_TRUE(headless::InputEnded());
}

TEST_F(InputTest, MouseMovesPlaceTheCursorAndReportClientCoordinates) {
    const WindowId window = Captioned(100, 200, 206, 225);  // client origin (103, 222)
    ShowWindow(window, ShowCommand::ShowNormal);
    Drain();
    headless::SetInputScript("0 mousemove 150 250\n0 mousemove -50 5000\n0 lbutton down\n0 rbutton down\n"
                             "0 mousemove 110 230\n0 lbutton up\n0 rbutton up\n");
    const std::vector<Message> out = Drain();
    ASSERT_EQ(out.size(), 7u);
    EXPECT_EQ(out[0].message, msg::MouseMove);
    // Screen position less client origin: 150 - 103 = 47 and 250 - 222 = 28.
    EXPECT_EQ(out[0].lparam, MakeLParam(47, 28));
    EXPECT_EQ(out[0].wparam, 0u);
    // Clamped to the screen, then given relative to the client area.
    EXPECT_EQ(out[1].lparam, MakeLParam(static_cast<uint32_t>(0 - 103), static_cast<uint32_t>(767 - 222)));
    EXPECT_EQ(out[2].message, msg::LButtonDown);
    // wparam holds the buttons down after the event, 1 for left and 2 for right: pressing the
    // second one gives 3, and releasing the last gives 0.
    EXPECT_EQ(out[2].wparam, 1u);
    EXPECT_EQ(out[3].message, msg::RButtonDown);
    EXPECT_EQ(out[3].wparam, 3u);
    EXPECT_EQ(out[4].wparam, 3u) << "a move with both buttons held";
    EXPECT_EQ(out[4].lparam, MakeLParam(7, 8));
    EXPECT_EQ(out[5].message, msg::LButtonUp);
    // Button events name no position in the script; they use the cursor's latest one, here (110,
    // 230) less the client origin.
    EXPECT_EQ(out[5].lparam, MakeLParam(7, 8));
    EXPECT_EQ(out[6].message, msg::RButtonUp);
    EXPECT_EQ(out[6].wparam, 0u);
    for (const Message& m : out) EXPECT_EQ(m.window, window);
}

TEST_F(InputTest, EachMouseMessageIsPrecededByACursorShapeRequest) {
    const WindowId window = ShownPopup();
    // Drops what creating and showing the window logged, so that the log holds only messages sent
    // directly to the window procedure by the input. Queued messages come out through Drain
    // instead.
    Log().clear();
    headless::SetInputScript("0 mousemove 1 1\n0 rbutton down\n0 key A\n");
    Drain();
    ASSERT_EQ(Log().size(), 2u) << "sent while the input came in, nothing for the key";
    // As on Windows, the low half of lparam is the hit-test code, 1 for the client area, and the
    // high half is the mouse message that follows.
    EXPECT_EQ(Log()[0], (Logged{window, msg::SetCursor, window, MakeLParam(1, msg::MouseMove)}));
    EXPECT_EQ(Log()[1], (Logged{window, msg::SetCursor, window, MakeLParam(1, msg::RButtonDown)}));
}

TEST_F(InputTest, TheScriptsMouseStaysInsideTheProgramsClip) {
    ShownPopup();
    const Rect clip{10, 10, 20, 20};
    ClipCursor(&clip);
    headless::SetInputScript("0 mousemove 500 0\n");
    const std::vector<Message> out = Drain();
    ASSERT_EQ(out.size(), 1u);
    // Right and bottom of a clip are exclusive: 500 is pulled in to 19, not 20, while 0 is raised
    // to the top edge, 10.
    EXPECT_EQ(out[0].lparam, MakeLParam(19, 10));
}

TEST_F(InputTest, KeysCarryTheirCodes) {
    const WindowId window = ShownPopup();
    headless::SetInputScript("0 key Escape\n0 keyup Escape\n0 syskey F4\n0 key space\n");
    const std::vector<Message> out = Drain();
    EXPECT_THAT(Kinds(out), ElementsAre(msg::KeyDown, msg::KeyUp, msg::SysKeyDown, msg::KeyDown));
    EXPECT_EQ(out[0].wparam, vk::Escape);
    EXPECT_EQ(out[1].wparam, vk::Escape);
    // Function keys have consecutive codes, so F4 is F1 + 3.
    EXPECT_EQ(out[2].wparam, vk::F1 + 3);
    EXPECT_EQ(out[3].wparam, vk::Space);
    EXPECT_EQ(out[0].window, window);
}

TEST_F(InputTest, InputWithoutAVisibleWindowOfTheProgramGoesNowhere) {
    const WindowId window = Popup();  // never shown
    headless::SetInputScript("0 key A\n0 mousemove 1 1\n0 lbutton down\n");
    EXPECT_TRUE(Drain().empty());
    EXPECT_EQ(GetCursorPos(), (Point{1, 1})) << "the cursor moves all the same";
    EXPECT_TRUE(IsWindow(window));
}

TEST_F(InputTest, ActivationChangesReachEveryWindowOfTheProgram) {
    const WindowId a = Popup();
    const WindowId b = Popup();
    // A run starts inactive, so the event at 0 is a change, as are those at 2 and 4; those at 1
    // and 3 repeat the current state. Three changes for two windows make six messages. Neither
    // window is shown, so activation, unlike key and mouse input, doesn't need a visible window.
    headless::SetInputScript("0 activate 1\n1 activate 1\n2 activate 0\n3 activate 0\n4 activate 1\n");
    SleepMs(10);
    const std::vector<Message> out = Drain();
    ASSERT_EQ(out.size(), 6u) << "only changes are announced";
    const uintptr_t states[] = {1, 1, 0, 0, 1, 1};
    const WindowId windows[] = {a, b, a, b, a, b};
    for (size_t i = 0; i < out.size(); ++i) {
        EXPECT_EQ(out[i].message, msg::ActivateApp);
        EXPECT_EQ(out[i].wparam, states[i]);
        EXPECT_EQ(out[i].window, windows[i]);
    }
}

TEST_F(InputTest, CloseFromOutsideGoesToTheMainWindow) {
    const WindowId main = Popup();
    Popup();
    headless::SetInputScript("0 close\n");
    const std::vector<Message> out = Drain();
    // Only the window created first is asked to close. This differs from the end of input, where
    // WaitMessage asks every window.
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].window, main);
    EXPECT_EQ(out[0].message, msg::Close);
}

TEST_F(InputTest, OtherProgramsWindowsComeGoAndChangeSize) {
    ASSERT_EQ(wm::AddForeignWindow("", "", {0, 0, 152, 112}, 1234), 1234u);
    // Gives the foreign window pixels, so that the resize and the close can be seen to act on them
    // as well as on the rectangle.
    ASSERT_TRUE(SetWindowPixels(1234, 152, 112));
    // All five lines are well formed. The last two fail only when they fall due: by 30 ms window
    // 1234 has been closed, and 99 never existed. Their complaints still carry the script line
    // number.
    headless::SetInputScript("0 appear DEFAULT tolvi\n10 hostresize 1234 200x100\n20 hostclose 1234\n"
                             "30 hostclose 1234\n30 hostresize 99 5x5\n");
    Drain();
    const WindowId appeared = FindWindow("DEFAULT", "tolvi");
    EXPECT_NE(appeared, 0u);
    EXPECT_TRUE(IsWindow(appeared));
    SleepMs(10);
    Drain();
    EXPECT_EQ(GetClientRect(1234), (Rect{0, 0, 200, 100}));
    ASSERT_NE(WindowPixels(1234), nullptr);
    EXPECT_EQ(WindowPixels(1234)->width, 200);
    EXPECT_EQ(WindowPixels(1234)->height, 100);
    SleepMs(10);
    Drain();
    EXPECT_FALSE(IsWindow(1234));
    EXPECT_EQ(WindowPixels(1234), nullptr);
    SleepMs(10);
    Drain();
    ASSERT_EQ(headless::Complaints().size(), 2u);
    EXPECT_THAT(headless::Complaints()[0], HasSubstr("line 4"));
    EXPECT_THAT(headless::Complaints()[1], HasSubstr("line 5"));
}

TEST_F(InputTest, WaitMessageJumpsTheVirtualClockToTheNextEvent) {
    ShownPopup();
    headless::SetInputScript("5000 key A\n7000 appear X Y\n9000 key B\n");
    // Nothing is queued, so the wait moves the clock straight to the event at 5000.
    WaitMessage();
    EXPECT_EQ(TimeMs(), 5000u);
    EXPECT_EQ(Drain().size(), 1u);
    WaitMessage();  // the window that appears queues nothing: on to the key
    EXPECT_EQ(TimeMs(), 9000u);
    const std::vector<Message> out = Drain();
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].wparam, 'B');
    EXPECT_NE(FindWindow("X", "Y"), 0u);
    EXPECT_TRUE(headless::Recorded().cursorCalls.empty());
    EXPECT_TRUE(headless::VirtualClockInstance().Sleeps().empty()) << "a jump is not a sleep";
}

TEST_F(InputTest, WhenInputHasEndedWaitClosesTheProgramOnceThenQuits) {
    const WindowId a = Popup();
    const WindowId b = Popup();
    headless::SetInputScript("10 key A\n");
    ShowWindow(a, ShowCommand::Show);
    Drain();
    WaitMessage();
    EXPECT_EQ(Drain().size(), 1u);
    // With the script used up, this wait queues one Close for each window, in creation order and
    // including b, which was never shown. The clock stays at 10 because there is no later event to
    // jump to.
    WaitMessage();
    const std::vector<Message> closes = Drain();
    ASSERT_EQ(closes.size(), 2u);
    EXPECT_EQ(closes[0].window, a);
    EXPECT_EQ(closes[1].window, b);
    EXPECT_THAT(Kinds(closes), ElementsAre(msg::Close, msg::Close));
    EXPECT_EQ(TimeMs(), 10u);
    // The windows still exist, as the Close messages were only drained. The next wait therefore
    // queues Quit, which ends even a program that ignores Close.
    WaitMessage();
    EXPECT_THAT(Kinds(Drain()), ElementsAre(msg::Quit));
    WaitMessage();
    EXPECT_THAT(Kinds(Drain()), ElementsAre(msg::Quit)) << "a program that goes on waiting is told again";
}

TEST_F(InputTest, WaitWithNoWindowAndNoInputQuitsAtOnce) {
    // With no window to close, the Close step is skipped and the first wait already gives Quit.
    WaitMessage();
    EXPECT_THAT(Kinds(Drain()), ElementsAre(msg::Quit));
}

// A run as the shell drives it: the loop ends by itself when input runs out.
intptr_t ClosingProc(WindowId window, uint32_t message, uintptr_t wparam, intptr_t lparam) {
    LoggingProc(window, message, wparam, lparam);
    // This turns the destruction of the window into the Quit that ends the loop in the next test,
    // without a further wait.
    if (message == msg::Destroy) PostQuitMessage(0);
    return 0;
}

TEST_F(InputTest, AWaitingMainLoopEndsWhenTheScriptHasNoMoreInput) {
    ASSERT_TRUE(RegisterWindowClass(ClassOf("LOOP", ClosingProc)));
    const WindowId window = CreateWindow("LOOP", "tolvi", style::Popup, 0, 0, 1024, 768);
    ShowWindow(window, ShowCommand::Show);
    headless::SetInputScript("100 key A\n200 mousemove 3 4\n");
    // The cap makes a loop that never gets Quit fail the test instead of hanging it.
    int passes = 0;
    Message m;
    for (; passes < 1000; ++passes) {
        if (PeekMessage(m)) {
            if (m.message == msg::Quit) break;
            if (m.message == msg::Close) {
                // The loop has to destroy the window itself, since ClosingProc does nothing with
                // Close beyond logging it.
                DestroyWindow(m.window);
                continue;
            }
            DispatchMessage(m);
            continue;
        }
        // Reached only with an empty queue. The waits go to 100, then 200, and the next one brings
        // the Close.
        WaitMessage();
    }
    EXPECT_LT(passes, 1000);
    EXPECT_FALSE(IsWindow(window));
    // The time of the last scripted event: closing down takes no virtual time.
    EXPECT_EQ(TimeMs(), 200u);
    EXPECT_EQ(m.message, msg::Quit);
}

TEST_F(InputTest, OnTheRealClockWaitSleepsUntilTheEvent) {
    // Starting again replaces the run the fixture set up, so the window class has to be registered
    // anew before a window can be made.
    headless::Start({"TOLVI_CLOCK=real"});
    ASSERT_TRUE(RegisterWindowClass(ClassOf("TEST", LoggingProc)));
    ShownPopup();
    headless::SetInputScript("30 key A\n");
    WaitMessage();
    // Only a lower bound is checked, because a real sleep may run over.
    EXPECT_GE(headless::RunClockMs(), 30u);
    EXPECT_EQ(Drain().size(), 1u);
}

}  // namespace
}  // namespace plat::testing
