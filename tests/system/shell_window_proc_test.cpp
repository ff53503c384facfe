/*
 * Feeds messages and keys to the shell's window procedure and its helpers and reads the outcome
 * from the global records, the message queue and the calls the headless back end noted. An input
 * that ends the run moves ExitStage from 0 to 2 and leaves one Close in the queue; dispatching
 * that Close destroys the window and queues the Quit. A Close from outside does the release and
 * the destruction in one go. Because Close is posted and not sent, tests empty the queue before
 * the step under test and look at it afterwards.
 */
#include "tests/system/shell_fixture.hpp"

#include "platform/headless/records.hpp"

namespace tolvi::shelltest {
namespace {

using plat::MakeLParam;
namespace msg = plat::msg;
namespace vk = plat::vk;

// The zero defaults let a table row name just the message, as in {msg::LButtonDown}.
struct Step {
    uint32_t message;
    uintptr_t wparam = 0;
    intptr_t lparam = 0;
};

// One row of the exit table. Ending and hiding are separate columns because a key pressed with Alt
// ends the run but leaves the window visible.
struct ExitCase {
    const char* name;
    int checkMouse;
    int checkKeyboard;
    int saveAvi;
    std::vector<Step> steps;
    bool ends;
    bool hidden;  // the window was hidden before the release (FORCESIZE and FORCECOLORBIT are 0)
};

class WindowProcTest : public ShellTest {
protected:
    // The exit switches as the scene start-up sets them for a saver run.
    void Configure(int checkMouse, int checkKeyboard, int saveAvi) {
        gSettings.CHECKMOUSE = checkMouse;
        gSettings.CHECKKEYBOARD = checkKeyboard;
        gSettings.SAVEAVI = saveAvi;
        // Any recording turns both switches off, whatever the check settings say: 1, 1, 1 gives
        // false and false, while 1, 0, 0 gives true for the mouse and false for keys.
        SetExitOnMouse(saveAvi == 0 && checkMouse == 1);
        SetExitOnKey(saveAvi == 0 && checkKeyboard == 1);
    }
    // Calls the procedure directly, past the queue, so whatever Drain returns afterwards was
    // posted by the code under test and not by the test.
    intptr_t Send(uint32_t message, uintptr_t wparam = 0, intptr_t lparam = 0) {
        return WindowProcedure(gShell.MainWindow, message, wparam, lparam);
    }
    // Searches the whole record, so a hide still counts if the window was shown again later. Cases
    // that share a test need a back end reset between them.
    bool WasHidden() const {
        for (const plat::headless::ShowRecord& r : plat::headless::Recorded().shows)
            if (r.window == gShell.MainWindow && r.command == plat::ShowCommand::Hide) return true;
        return false;
    }
};

TEST_F(WindowProcTest, InputEndsTheRunAsTheSwitchesAllow) {
    // All moves carry the same position, so the third one ends the run by the number of messages
    // and not by the distance travelled.
    const Step move{msg::MouseMove, 0, MakeLParam(5, 6)};
    const ExitCase cases[] = {
        {"two mouse moves", 1, 1, 0, {move, move}, false, false},
        {"third mouse move", 1, 1, 0, {move, move, move}, true, true},
        {"left button", 1, 1, 0, {{msg::LButtonDown}}, true, true},
        {"right button", 1, 1, 0, {{msg::RButtonDown}}, true, true},
        {"button releases", 1, 1, 0, {{msg::LButtonUp}, {msg::RButtonUp}}, false, false},
        {"middle button and wheel", 1, 1, 0, {{msg::MButtonDown}, {msg::MouseWheel}, {msg::LButtonDblClk}}, false, false},
        {"right double click", 1, 1, 0, {{msg::RButtonDblClk}}, false, false},
        {"any key", 1, 1, 0, {{msg::KeyDown, 'A'}}, true, true},
        {"escape", 1, 1, 0, {{msg::KeyDown, vk::Escape}}, true, true},
        {"alt and a key, without hiding", 1, 1, 0, {{msg::SysKeyDown, vk::F1}}, true, false},
        {"key release", 1, 1, 0, {{msg::KeyUp, 'A'}}, false, false},
        {"mouse off", 0, 1, 0, {move, move, move, move, {msg::LButtonDown}, {msg::RButtonDown}}, false, false},
        {"mouse off, key still ends", 0, 1, 0, {move, move, move, {msg::KeyDown, 'A'}}, true, true},
        {"keyboard off", 1, 0, 0, {{msg::KeyDown, 'A'}, {msg::KeyDown, vk::Space}, {msg::SysKeyDown, 'X'}}, false, false},
        {"keyboard off, escape ends", 1, 0, 0, {{msg::KeyDown, 'A'}, {msg::KeyDown, vk::Escape}}, true, true},
        {"keyboard off, mouse still ends", 1, 0, 0, {{msg::LButtonDown}}, true, true},
        {"recording: mouse and keys do not end", 1, 1, 1,
         {move, move, move, {msg::LButtonDown}, {msg::KeyDown, 'A'}, {msg::SysKeyDown, 'A'}}, false, false},
        {"recording: escape ends", 1, 1, 1, {{msg::KeyDown, vk::Escape}}, true, true},
    };
    for (const ExitCase& c : cases) {
        SCOPED_TRACE(c.name);
        // SetUp runs once for the whole table, so each row builds its own fresh state. The window
        // is made after both resets, since ResetRecords also puts gShell back, and with it the
        // window id that Send uses.
        plat::headless::Reset();
        ResetRecords();
        MakeMainWindow();
        gSettings.FORCESIZE = 0;
        gSettings.FORCECOLORBIT = 0;
        Configure(c.checkMouse, c.checkKeyboard, c.saveAvi);
        // Drops what making the window queued, so the Close count below belongs to this row alone.
        Drain();
        for (const Step& s : c.steps) Send(s.message, s.wparam, s.lparam);
        EXPECT_EQ(gInput.ExitStage, c.ends ? 2 : 0);
        EXPECT_EQ(WasHidden(), c.hidden);
        EXPECT_EQ(CountOf(Drain(), msg::Close), c.ends ? 1 : 0) << "the run is closed exactly once";
    }
}

TEST_F(WindowProcTest, HidingWaitsForTheDisplayWhenTheRunSetItsOwnMode) {
    // The first row names the tuple type and the others take it from there. Either setting alone
    // is enough to put off the hiding; the run ends in all four cases.
    for (auto [forceSize, forceBits, hides] : {std::tuple{0, 0, true}, {1, 0, false}, {0, 1, false}, {1, 1, false}}) {
        plat::headless::Reset();
        ResetRecords();
        MakeMainWindow();
        gSettings.FORCESIZE = forceSize;
        gSettings.FORCECOLORBIT = forceBits;
        // Configure is not called here, so the button ends the run through the start value of the
        // mouse switch.
        Send(msg::LButtonDown);
        EXPECT_EQ(WasHidden(), hides) << forceSize << forceBits;
        EXPECT_EQ(gInput.ExitStage, 2);
    }
}

TEST_F(WindowProcTest, MouseAndButtonStateIsKeptAfterTheExitTest) {
    MakeMainWindow();
    SetExitOnMouse(false);
    // Both values lie above 32767. Read as signed words they would come out as -1 and -25536.
    Send(msg::MouseMove, 0, MakeLParam(65535, 40000));
    EXPECT_EQ(gInput.MouseX, 65535) << "the words are read as unsigned numbers";
    EXPECT_EQ(gInput.MouseY, 40000);
    EXPECT_EQ(gInput.MouseMoves, 0) << "moves are counted only while they may end the run";

    SetExitOnMouse(true);
    Send(msg::LButtonDown);
    EXPECT_EQ(gInput.LeftDown, 1) << "a press that ends the run is still recorded";
    // The run has already ended at this point, yet button state is still kept up to date.
    Send(msg::RButtonDown);
    EXPECT_EQ(gInput.RightDown, 1);
    Send(msg::LButtonUp);
    Send(msg::RButtonUp);
    EXPECT_EQ(gInput.LeftDown, 0);
    EXPECT_EQ(gInput.RightDown, 0);
    // The count does not stop at the three moves that end a run.
    for (int i = 0; i < 5; ++i) Send(msg::MouseMove, 0, MakeLParam(1, 2));
    EXPECT_EQ(gInput.MouseMoves, 5);
}

TEST_F(WindowProcTest, KeysAreRememberedUntilReleased) {
    MakeMainWindow();
    SetExitOnKey(false);
    Send(msg::KeyDown, 'Q');
    EXPECT_EQ(gInput.LastKey, 'Q');
    // The release of a key other than the remembered one must not clear it; only the matching
    // release sets LastKey back to 0.
    Send(msg::KeyUp, 'W');
    EXPECT_EQ(gInput.LastKey, 'Q');
    Send(msg::KeyUp, 'Q');
    EXPECT_EQ(gInput.LastKey, 0);
}

TEST_F(WindowProcTest, KeysRestartTheOverlayWhenTheKeyboardDoesNotEndTheRun) {
    MakeMainWindow();
    gSettings.CHECKKEYBOARD = 0;
    SetExitOnKey(false);
    Send(msg::MouseMove, 0, MakeLParam(120, 80));
    HandleKey('A');
    EXPECT_EQ(gOverlay.OverlayCount, 10);
    EXPECT_EQ(gOverlay.OverlayX, 120);
    EXPECT_EQ(gOverlay.OverlayY, 80);
    gOverlay.OverlayCount = 4;
    // Written directly, without a message, to show that the overlay takes the mouse position
    // afresh when a key restarts it.
    gInput.MouseX = 7;
    HandleKey(vk::Space);
    EXPECT_EQ(gOverlay.OverlayCount, 9);
    EXPECT_EQ(gOverlay.OverlayX, 7);
    EXPECT_EQ(gInput.ExitStage, 0);

    // With the keyboard on, keys leave the overlay alone.
    gOverlay = OverlayState{};
    gSettings.CHECKKEYBOARD = 1;
    HandleKey('A');
    EXPECT_EQ(gOverlay.OverlayCount, 0);
    EXPECT_EQ(gInput.ExitStage, 0) << "ending on a key is the window procedure's job, not HandleKey's";
}

TEST_F(WindowProcTest, EscapeClosesTheMovieBeforeEndingARecordingRun) {
    MakeMainWindow();
    gSettings.SAVEAVI = 1;
    // With the key switch off and HandleKey called directly, the end of the run can come only from
    // HandleKey's own treatment of Escape.
    SetExitOnKey(false);
    gMovie.recording = true;
    HandleKey(vk::Escape);
    EXPECT_FALSE(gMovie.recording);
    EXPECT_EQ(gInput.ExitStage, 2);
    EXPECT_EQ(gOverlay.OverlayCount, 0);
}

TEST_F(WindowProcTest, DeactivationShowsAHiddenCursor) {
    MakeMainWindow();
    plat::ShowCursor(false);
    // The flag is set by hand to match the count of -1 left by the call above. The record is then
    // cleared, so that only calls made by the window procedure are counted.
    gShell.CursorShown = false;
    plat::headless::Recorded().cursorCalls.clear();
    EXPECT_EQ(Send(msg::ActivateApp, 1), 0);
    EXPECT_TRUE(gShell.AppActive);
    EXPECT_TRUE(plat::headless::Recorded().cursorCalls.empty());
    EXPECT_EQ(Send(msg::ActivateApp, 0), 0);
    EXPECT_FALSE(gShell.AppActive);
    EXPECT_TRUE(gShell.CursorShown);
    ASSERT_EQ(plat::headless::Recorded().cursorCalls.size(), 1u);
    EXPECT_EQ(plat::headless::Recorded().cursorCalls[0].kind, plat::headless::CursorCallKind::Show);
    EXPECT_EQ(plat::headless::Recorded().cursorCalls[0].count, 0) << "the count moves only between 0 and -1";
    // The flag is already true, so no call is made. A second show would raise the count to 1, and
    // one later hide would then leave the cursor visible.
    Send(msg::ActivateApp, 0);
    EXPECT_EQ(plat::headless::Recorded().cursorCalls.size(), 1u) << "a shown cursor is not shown again";
}

TEST_F(WindowProcTest, TheCursorIsHiddenOverAFullScreenWindowUnlessABoxIsOpen) {
    MakeMainWindow();
    plat::headless::Recorded().cursorCalls.clear();
    gDisplay.FullScreen = true;
    EXPECT_EQ(Send(msg::SetCursor), 1);
    ASSERT_EQ(plat::headless::Recorded().cursorCalls.size(), 1u);
    EXPECT_EQ(plat::headless::Recorded().cursorCalls[0].kind, plat::headless::CursorCallKind::HideShape);

    // Full screen is still on here, so the open box alone stops the hiding. The next send has no
    // box but is in window mode. Neither adds to the one recorded call.
    gShell.MessageBoxUp = true;
    Send(msg::SetCursor);
    gShell.MessageBoxUp = false;
    gDisplay.FullScreen = false;
    Send(msg::SetCursor);
    EXPECT_EQ(plat::headless::Recorded().cursorCalls.size(), 1u);
}

// The rectangle is the new position plus the screen size: 10 + 640 = 650 and 20 + 480 = 500. As
// with the mouse, the words are unsigned, so 0xFFFF becomes 65535 and not -1.
TEST_F(WindowProcTest, MoveSetsTheWindowPositionAndThePresentRect) {
    MakeMainWindow();
    gDisplay.ScreenWidth = 640;
    gDisplay.ScreenHeight = 480;
    Send(msg::Move, 0, MakeLParam(10, 20));
    EXPECT_EQ(gInput.WindowX, 10);
    EXPECT_EQ(gInput.WindowY, 20);
    EXPECT_EQ(gDisplay.PresentRect, (plat::Rect{10, 20, 650, 500}));
    Send(msg::Move, 0, MakeLParam(0xFFFF, 0));
    EXPECT_EQ(gInput.WindowX, 65535);
}

TEST_F(WindowProcTest, ACloseFromOutsideReleasesTheRunThenDestroysTheWindow) {
    const plat::WindowId window = MakeMainWindow();
    // Gives the release something to drop, so the null pointer below proves that it ran as part of
    // the Close.
    gDisplay.fontRecord = new plat::gdi::LogFont{};
    Drain();
    EXPECT_EQ(Send(msg::Close), 0);
    EXPECT_EQ(gInput.ExitStage, 2);
    EXPECT_EQ(gDisplay.fontRecord, nullptr);
    EXPECT_FALSE(plat::IsWindow(window));
    const std::vector<plat::Message> queued = Drain();
    EXPECT_EQ(CountOf(queued, msg::Close), 0) << "no second close is posted";
    ASSERT_EQ(CountOf(queued, msg::Quit), 1);
    EXPECT_EQ(queued.back().wparam, 0u);
}

TEST_F(WindowProcTest, TheNormalEndGoesThroughCloseWithoutReleasingTwice) {
    const plat::WindowId window = MakeMainWindow();
    Drain();
    Send(msg::KeyDown, 'A');
    EXPECT_EQ(gInput.ExitStage, 2);
    std::vector<plat::Message> queued = Drain();
    ASSERT_EQ(CountOf(queued, msg::Close), 1);
    // The window lives until this point, because the key only posted the Close. When the Close
    // arrives ExitStage is already 2, so the window is destroyed without another release and
    // without a further Close in the queue.
    for (const plat::Message& m : queued) plat::DispatchMessage(m);
    EXPECT_FALSE(plat::IsWindow(window));
    queued = Drain();
    EXPECT_EQ(CountOf(queued, msg::Quit), 1);
    EXPECT_EQ(CountOf(queued, msg::Close), 0);
}

TEST_F(WindowProcTest, OtherMessagesGoToTheDefaultHandling) {
    MakeMainWindow();
    // A copy, so that the flag can be compared with its value from before the four messages.
    const ShellState shellBefore = gShell;
    for (uint32_t m : {msg::MciNotify, msg::SysCommand, msg::User, msg::Size}) {
        EXPECT_EQ(Send(m, 1, 2), plat::DefWindowProc(gShell.MainWindow, m, 1, 2)) << m;
    }
    EXPECT_EQ(gInput.ExitStage, 0);
    EXPECT_EQ(gShell.AppActive, shellBefore.AppActive);
}

// Sound objects that count what is done to them.
struct CountingBuffer : plat::sound::Buffer {
    int stops = 0, releases = 0;
    void Stop() override { ++stops; }
    // Only counts. The object lives on the test's stack, so it must not delete itself as a real
    // sound object may.
    void Release() override { ++releases; }
};
struct CountingDevice : plat::sound::Device {
    int releases = 0;
    bool SetCooperativeLevel(plat::WindowId) override { return true; }
    // Not needed to supply a buffer, as the test puts its own into gDisplay.
    bool CreatePrimaryBuffer(plat::sound::Buffer**) override { return false; }
    void Release() override { ++releases; }
};

TEST_F(WindowProcTest, EndRunReleasesEverythingOnceAndClosesOnce) {
    MakeMainWindow();
    CountingBuffer buffer;
    CountingDevice device;
    gDisplay.SoundReady = true;
    gDisplay.primarySound = &buffer;
    gDisplay.sound = &device;
    gDisplay.fontRecord = new plat::gdi::LogFont{};
    ClipCursorTo(1, 2, 30, 40);
    EXPECT_TRUE(gInput.CursorClipped);
    Drain();

    EXPECT_EQ(EndRun(), 1);
    // The second call finds the run already ended: it returns 1 again but releases nothing and
    // posts nothing, which keeps the counts below at 1.
    EXPECT_EQ(EndRun(), 1);
    EXPECT_EQ(buffer.stops, 1);
    EXPECT_EQ(buffer.releases, 1);
    EXPECT_EQ(device.releases, 1);
    EXPECT_FALSE(gDisplay.SoundReady);
    // The pointers must be cleared by now, since buffer and device are gone by the time TearDown
    // calls EndRun once more.
    EXPECT_EQ(gDisplay.sound, nullptr);
    EXPECT_EQ(gDisplay.primarySound, nullptr);
    EXPECT_EQ(gDisplay.fontRecord, nullptr);
    EXPECT_FALSE(gInput.CursorClipped);
    EXPECT_EQ(gInput.ExitStage, 2);
    const std::vector<plat::Message> queued = Drain();
    EXPECT_EQ(CountOf(queued, msg::Close), 1);
    EXPECT_EQ(queued.front().window, gShell.MainWindow);
}

// With no window made, the stage still has to reach 2, so that a repeated call also returns at
// once with 1.
TEST_F(WindowProcTest, EndRunBeforeAnyWindowExistsIsHarmless) {
    EXPECT_EQ(EndRun(), 1);
    EXPECT_EQ(gInput.ExitStage, 2);
    EXPECT_EQ(EndRun(), 1);
}

TEST_F(WindowProcTest, CursorHelpersWorkInClientCoordinates) {
    MakeMainWindow();
    gInput.WindowX = 100;
    gInput.WindowY = 50;
    // Window position plus client position: 100 + 10 = 110 and 50 + 20 = 70.
    SetCursorInWindow(10, 20);
    EXPECT_EQ(plat::GetCursorPos(), (plat::Point{110, 70}));
    // Unlike SetCursorInWindow, this takes screen coordinates: the window position is not added.
    // The next call aims at 600,550 and is held at 299,249, as the right and bottom edges lie
    // outside the clip.
    ClipCursorTo(100, 50, 300, 250);
    EXPECT_TRUE(gInput.CursorClipped);
    SetCursorInWindow(500, 500);
    EXPECT_EQ(plat::GetCursorPos(), (plat::Point{299, 249})) << "the clip holds the cursor";
    ReleaseCursorClip();
    EXPECT_FALSE(gInput.CursorClipped);
    SetCursorInWindow(500, 500);
    EXPECT_EQ(plat::GetCursorPos(), (plat::Point{600, 550}));
}

}  // namespace
}  // namespace tolvi::shelltest
