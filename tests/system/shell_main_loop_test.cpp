/*
 * Drives MainLoop through short runs on the headless back end and checks when it draws, when it
 * waits and how it ends. RecordingFrame sits in the frame routine table, so a pass that draws
 * leaves a snapshot in gSeen and a letter in gLog, and the routine itself posts the quit on which
 * the loop returns. SetUp restores these shared records before a test; a test that runs the loop
 * more than once has to clear gSeen between the runs.
 */
#include "tests/system/shell_fixture.hpp"

#include <string>

#include "platform/headless/records.hpp"

namespace tolvi::shelltest {
namespace {

namespace msg = plat::msg;

// What the frame routines saw, pass by pass.
struct Seen {
    int state = 0;
    bool firstFrame = false;
    int mouseDX = 0;
    int mouseDY = 0;
};
std::vector<Seen> gSeen;
std::string gLog;       // 'm' for a message handled by the log window, 'f' for a frame
int gQuitAfter = 0;     // frames until the routine posts a quit
int gChangeTo = 0;      // the first frame switches to this state when not 0
bool gPostEachFrame = false;
plat::WindowId gLogWindow = 0;

void RecordingFrame() {
    // Taken before the state switch below, so the frame that changes the state is still recorded
    // under the old one.
    gSeen.push_back({gShell.SceneState, gShell.FirstFrame, gInput.MouseDX, gInput.MouseDY});
    gLog += 'f';
    if (gChangeTo != 0 && gSeen.size() == 1) gShell.SceneState = gChangeTo;
    if (gPostEachFrame && gLogWindow != 0) plat::PostMessage(gLogWindow, msg::User, 0, 0);
    // Compares for equality, so gSeen must be empty when a run starts. With gQuitAfter 1 and one
    // entry left over, the count would go to 2 and no quit would be posted.
    if (static_cast<int>(gSeen.size()) == gQuitAfter) plat::PostQuitMessage(0);
}

intptr_t LogProc(plat::WindowId window, uint32_t message, uintptr_t wparam, intptr_t lparam) {
    if (message == msg::User) gLog += 'm';
    return plat::DefWindowProc(window, message, wparam, lparam);
}

class MainLoopTest : public ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        gSeen.clear();
        gLog.clear();
        gQuitAfter = 3;
        gChangeTo = 0;
        gPostEachFrame = false;
        gLogWindow = 0;
        // Every slot gets the recorder, so a switch to another state, such as 1 to 3, is recorded
        // too.
        for (FrameRoutine& r : gFrameRoutines) r = RecordingFrame;
        MakeMainWindow();
        Drain();
        // Differs from PrevSceneState below, which is what makes the first pass a first frame.
        gShell.SceneState = 1;
        gShell.PrevSceneState = 0;
        gShell.AppActive = true;
    }
    void MakeLogWindow() {
        plat::RegisterWindowClass({"LOG", LogProc, "", false});
        gLogWindow = plat::CreateWindow("LOG", "log", plat::style::Popup, 0, 0, 10, 10);
        ASSERT_NE(gLogWindow, 0u);
        Drain();
    }
};

TEST_F(MainLoopTest, OnlyTheFirstFrameOfAStateSeesFirstFrame) {
    MainLoop();
    ASSERT_EQ(gSeen.size(), 3u);
    EXPECT_TRUE(gSeen[0].firstFrame);
    EXPECT_FALSE(gSeen[1].firstFrame);
    EXPECT_FALSE(gSeen[2].firstFrame);
    EXPECT_EQ(gShell.PrevSceneState, 1);
    EXPECT_EQ(plat::headless::Recorded().framePasses, 3);
}

TEST_F(MainLoopTest, AStateChangedByAFrameGetsItsOwnFirstFrame) {
    gChangeTo = 3;
    MainLoop();
    ASSERT_EQ(gSeen.size(), 3u);
    EXPECT_EQ(gSeen[0].state, 1);
    EXPECT_TRUE(gSeen[0].firstFrame);
    EXPECT_EQ(gSeen[1].state, 3);
    EXPECT_TRUE(gSeen[1].firstFrame);
    EXPECT_FALSE(gSeen[2].firstFrame);
}

// The three posted messages give "mmm". Each of the three frames then posts one more, which gives
// "fm" three times; the last frame posts its message ahead of the quit, so that one is handled
// too.
TEST_F(MainLoopTest, NoFrameRunsWhileMessagesAreWaiting) {
    MakeLogWindow();
    for (int i = 0; i < 3; ++i) plat::PostMessage(gLogWindow, msg::User, 0, 0);
    gPostEachFrame = true;
    gQuitAfter = 3;
    MainLoop();
    EXPECT_EQ(gLog, "mmmfmfmfm") << "each message is handled before the next frame";
}

TEST_F(MainLoopTest, AnInactiveSaverWaitsInsteadOfDrawing) {
    gShell.AppActive = false;
    gShell.WindowFlags = 0;
    // Nothing can arrive, so the back end closes the program from outside.
    MainLoop();
    EXPECT_TRUE(gSeen.empty());
    EXPECT_EQ(gInput.ExitStage, 2);
}

TEST_F(MainLoopTest, ActivationWakesAWaitingSaver) {
    gShell.AppActive = false;
    gQuitAfter = 1;
    // The event at 500 leaves the saver inactive, so the loop has to go back to waiting; only the
    // one at 900 lets a frame run.
    plat::headless::SetInputScript("500 activate 0\n900 activate 1\n");
    plat::headless::Recorded().framePasses = 0;
    MainLoop();
    ASSERT_EQ(gSeen.size(), 1u);
    EXPECT_EQ(plat::TimeMs(), 900u) << "the loop slept until the activation";
}

TEST_F(MainLoopTest, WindowModeRunsFramesWhileInactive) {
    gShell.AppActive = false;
    gShell.WindowFlags = 7;
    gDisplay.FullScreen = false;
    MainLoop();
    EXPECT_EQ(gSeen.size(), 3u);
}

TEST_F(MainLoopTest, MouseMovementIsFormedBeforeEachFrame) {
    // The movement is current minus previous: 30 - 10 = 20 and 5 - 8 = -3. The loop then copies
    // the position over the previous one, so the second frame sees 0.
    gInput.MouseX = 30;
    gInput.MouseY = 5;
    gInput.PrevMouseX = 10;
    gInput.PrevMouseY = 8;
    gQuitAfter = 2;
    MainLoop();
    ASSERT_EQ(gSeen.size(), 2u);
    EXPECT_EQ(gSeen[0].mouseDX, 20);
    EXPECT_EQ(gSeen[0].mouseDY, -3);
    EXPECT_EQ(gSeen[1].mouseDX, 0);
    EXPECT_EQ(gInput.PrevMouseX, 30);
    EXPECT_EQ(gInput.PrevMouseY, 5);
}

TEST_F(MainLoopTest, TheCursorHidesOverTheWindowInWindowMode) {
    gDisplay.FullScreen = false;
    gShell.WindowFlags = 7;
    // With the window at 50,40 this covers x 50 to 149 and y 40 to 119. The far edges are outside,
    // which is why 150 and 120 show the cursor.
    gShell.ClientWidth = 100;
    gShell.ClientHeight = 80;
    gInput.WindowX = 50;
    gInput.WindowY = 40;
    struct Case {
        plat::Point cursor;
        bool shownAfter;
    } cases[] = {
        {{50, 40}, false}, {{149, 119}, false}, {{150, 60}, true}, {{60, 120}, true}, {{49, 60}, true}, {{100, 100}, false},
    };
    for (const Case& c : cases) {
        plat::SetCursorPos(c.cursor.x, c.cursor.y);
        gSeen.clear();
        gQuitAfter = 1;
        MainLoop();
        EXPECT_EQ(gShell.CursorShown, c.shownAfter) << c.cursor.x << "," << c.cursor.y;
        // ShowCursor returns the count after its change, so one is taken off to get the count the
        // loop left. The call below undoes the extra step before the next case.
        EXPECT_EQ(plat::ShowCursor(true) - 1, c.shownAfter ? 0 : -1) << "the display count follows the flag";
        plat::ShowCursor(false);
    }

    // Not while a message box is open, and never in full screen.
    plat::SetCursorPos(60, 60);
    gShell.CursorShown = true;
    gShell.MessageBoxUp = true;
    gSeen.clear();
    MainLoop();
    EXPECT_TRUE(gShell.CursorShown);
    gShell.MessageBoxUp = false;
    gDisplay.FullScreen = true;
    gSeen.clear();
    MainLoop();
    EXPECT_TRUE(gShell.CursorShown);
}

TEST_F(MainLoopTest, AnOpenDialogIsDestroyedFirstWhenItAskedToClose) {
    MakeLogWindow();
    // The log window plays the dialog here, as the test only needs a live window that the loop can
    // destroy.
    gShell.DialogWindow = gLogWindow;
    gShell.DialogOpen = true;
    gShell.DialogCloseRequest = true;
    plat::PostMessage(gShell.MainWindow, msg::User, 0, 0);
    gQuitAfter = 1;
    MainLoop();
    EXPECT_FALSE(plat::IsWindow(gLogWindow));
}

}  // namespace
}  // namespace tolvi::shelltest
