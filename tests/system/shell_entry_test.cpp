/*
 * Runs the program's entry with different command lines against the headless platform, and checks
 * which kind of run starts, what window it gets and how it ends. The frame routines are replaced
 * by one that records the first frame in a global view and then ends the run, so a call to the
 * entry returns and the test can read the view, the shell's state and the platform's records. Runs
 * that must stop early are recognised by a frame count of 0. The later tests call the message box
 * routine directly and check its text, owner, cursor handling and order of steps. Records add up
 * between runs, so tests that run more than once either reset them or count across the runs.
 */
#include "tests/system/shell_fixture.hpp"

#include <cstring>
#include <string>

#include "platform/gdi/screen.hpp"
#include "platform/headless/records.hpp"
#include "platform/headless/virtual_clock.hpp"

namespace tolvi::shelltest {
namespace {

namespace msg = plat::msg;

// What a run looked like at its first frame.
struct FirstFrameView {
    int frames = 0;
    int state = 0;
    plat::Rect window{};
    plat::Rect client{};
    bool iconic = false;
};
// A global, because a frame routine takes no arguments and has no other way to hand its findings
// to the test.
FirstFrameView gView;

// Stands in for a frame routine. It must end the run itself, or the entry's loop would go on.
void ViewThenEnd() {
    // The old count is compared, so only the first frame fills the view, while later frames still
    // raise the count and a test for exactly 1 would notice them.
    if (gView.frames++ == 0) {
        gView.state = gShell.SceneState;
        gView.window = plat::GetWindowRect(gShell.MainWindow);
        gView.client = plat::GetClientRect(gShell.MainWindow);
        gView.iconic = plat::IsIconic(gShell.MainWindow);
    }
    // The host's context is given back here and the pointer cleared, so nothing later can release
    // it a second time.
    if (gShell.HostDC != nullptr) {
        plat::gdi::ReleaseWindowDC(gShell.HostWindow, gShell.HostDC);
        gShell.HostDC = nullptr;
    }
    EndRun();
}

class EntryTest : public ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        gView = FirstFrameView{};
        // The whole table is filled, so the run ends at its first frame whichever scene state it
        // starts in.
        for (FrameRoutine& r : gFrameRoutines) r = ViewThenEnd;
    }
    // Class and title stay empty, so the host cannot be taken for a running copy of the program,
    // which is looked for by its title.
    static plat::WindowId AddHost(plat::WindowId id, int width, int height) {
        return plat::wm::AddForeignWindow("", "", {0, 0, width, height}, id);
    }
    // Returns only when the run is over. Where a window opens, that is after ViewThenEnd() has
    // been called.
    int Run(const char* commandLine) { return ProcessEntry(nullptr, nullptr, commandLine, 1); }
};

// The second character alone picks the mode, in either case, and the first is not checked: "cc" is
// a settings run, while " /c" has '/' in second place and becomes a saver run. An empty or null
// line means settings, and "/" with nothing after it means the saver.
TEST(RunMode, TheCharacterAfterTheSwitchDecides) {
    const struct {
        const char* line;
        RunMode mode;
    } cases[] = {
        {"", RunMode::SettingsRun},        {nullptr, RunMode::SettingsRun},  {"/c", RunMode::SettingsRun},
        {"/C", RunMode::SettingsRun},      {"/c:1234", RunMode::SettingsRun}, {"-c", RunMode::SettingsRun},
        {"/p 1234", RunMode::PreviewRun},  {"/P 1234", RunMode::PreviewRun},  {"-p 1234", RunMode::PreviewRun},
        {"/p", RunMode::PreviewRun},       {"/s", RunMode::SaverRun},         {"/S", RunMode::SaverRun},
        {"/a", RunMode::SaverRun},         {"x", RunMode::SaverRun},          {"c", RunMode::SaverRun},
        {"p", RunMode::SaverRun},          {"/", RunMode::SaverRun},          {"cc", RunMode::SettingsRun},
        {" /c", RunMode::SaverRun},
    };
    for (const auto& c : cases) EXPECT_EQ(DecideRunMode(c.line), c.mode) << (c.line ? c.line : "(null)");
}

TEST_F(EntryTest, ASaverRunIsAFullScreenWindowAtIdlePriority) {
    EXPECT_EQ(Run("/s"), 0);
    EXPECT_EQ(gShell.runMode, RunMode::SaverRun);
    EXPECT_EQ(gView.frames, 1);
    EXPECT_EQ(gView.state, 1);
    EXPECT_EQ(gView.window, (plat::Rect{0, 0, 1024, 768}));
    EXPECT_FALSE(gView.iconic);
    EXPECT_TRUE(gDisplay.FullScreen);
    EXPECT_EQ(gShell.WindowFlags, 0);
    EXPECT_EQ(gInput.ExitStage, 2);

    const plat::headless::Records& r = plat::headless::Recorded();
    // The ASSERTs on size come before front() and begin() + 3, which must not be used on a list
    // that is too short.
    ASSERT_FALSE(r.processPriorities.empty());
    EXPECT_EQ(r.processPriorities.front(), plat::PriorityClass::Idle);
    ASSERT_FALSE(r.threadPriorities.empty());
    EXPECT_EQ(r.threadPriorities.front(), plat::ThreadPriority::Idle);
    ASSERT_FALSE(r.imeCalls.empty());
    EXPECT_FALSE(r.imeCalls.front());
    EXPECT_EQ(gShell.ImeEnabled, 0);
    const std::vector<uint32_t>& sleeps = plat::headless::VirtualClockInstance().Sleeps();
    ASSERT_GE(sleeps.size(), 3u);
    // Only the first three waits are fixed, in this order. Later ones are free to differ.
    EXPECT_EQ(std::vector<uint32_t>(sleeps.begin(), sleeps.begin() + 3), (std::vector<uint32_t>{1, 1, 10}));
}

TEST_F(EntryTest, TheEntryReadsTheSettingsFileBesideTheProgram) {
    // The file's values are multiplied, 3 * 2 = 6, so the result shows that both keys were read.
    WriteIni("[tolvi]\r\nSNOWNUM=3\r\nSNOWNUMMULTI=2\r\n");
    Run("/s");
    EXPECT_EQ(gSettings.SNOWNUM, 6);
}

TEST_F(EntryTest, ASettingsRunIsAMinimisedOnePixelWindow) {
    EXPECT_EQ(Run("/c"), 0);
    EXPECT_EQ(gShell.runMode, RunMode::SettingsRun);
    EXPECT_FALSE(gDisplay.FullScreen);
    EXPECT_EQ(gShell.WindowFlags, 7);
    EXPECT_EQ(gShell.ClientWidth, 1);
    EXPECT_EQ(gShell.DefaultHeight, 1);
    EXPECT_EQ(gView.state, 2);
    EXPECT_EQ(gView.client, (plat::Rect{0, 0, 1, 1}));
    const plat::Rect w = gView.window;
    // The outer window is centred, not its 1 x 1 client area, so the expected place is worked out
    // from the measured width and height, frame included.
    EXPECT_EQ(w.left, (1024 - w.Width()) / 2) << "centred on the screen";
    EXPECT_EQ(w.top, (768 - w.Height()) / 2);
    EXPECT_TRUE(gView.iconic);
    EXPECT_TRUE(plat::headless::Recorded().boxes.empty());
}

TEST_F(EntryTest, APreviewTakesTheHostsSizeForThisRunOnly) {
    AddHost(1234, 152, 112);
    // Each value is the opposite of, or different from, what the preview must set, so a setting
    // left as the file had it fails the checks below.
    WriteIni("[tolvi]\r\nWIDTH=800\r\nHEIGHT=600\r\nFORCESIZE=0\r\nFORCECOLORBIT=1\r\n");
    EXPECT_EQ(Run("/p 1234"), 0);
    EXPECT_EQ(gShell.runMode, RunMode::PreviewRun);
    EXPECT_EQ(gShell.HostWindow, 1234u);
    EXPECT_EQ(gShell.ClientWidth, 152);
    EXPECT_EQ(gShell.ClientHeight, 112);
    EXPECT_EQ(gShell.DefaultWidth, 152);
    EXPECT_EQ(gShell.DefaultHeight, 112);
    EXPECT_EQ(gShell.WindowFlags, 7);
    EXPECT_FALSE(gDisplay.FullScreen);
    EXPECT_EQ(gSettings.WIDTH, 152);
    EXPECT_EQ(gSettings.HEIGHT, 112);
    EXPECT_EQ(gSettings.FORCESIZE, 1);
    EXPECT_EQ(gSettings.FORCECOLORBIT, 0);
    EXPECT_EQ(gView.state, 3);
    EXPECT_EQ(gView.client, (plat::Rect{0, 0, 152, 112}));
    // The run's WIDTH is 152 in memory, but the file must still say 800. The default of 0 would
    // show a key that had gone missing.
    EXPECT_EQ(plat::GetPrivateProfileInt("tolvi", "WIDTH", 0, dir_ + "/tolvi.ini"), 800) << "nothing is written";
}

TEST_F(EntryTest, TheHostWindowNeedsTheSlashPattern) {
    // The number is read only after "/p" or "/P", so "-p 1234" is a preview without a host.
    // Negative, zero and non-numeric values also give 0. 4294968530 is 2^32 + 1234, whose low 32
    // bits would name the existing host by accident, and 2147483648 is one more than a signed
    // 32-bit number holds.
    const struct {
        const char* line;
        plat::WindowId host;
    } cases[] = {
        {"/p 1234", 1234}, {"/P 1234", 1234}, {"/p    1234", 1234}, {"/p1234", 1234}, {"-p 1234", 0},
        {"/p", 0},         {"/p x", 0},       {"/p -5", 0},          {"/p 0", 0},
        // Too large for the number: no window (not the number's low bits).
        {"/p 99999999999", 0}, {"/p 4294968530", 0}, {"/p 2147483648", 0}, {"/p +1234", 1234},
    };
    for (const auto& c : cases) {
        plat::headless::Reset();
        ResetRecords();
        // Set after both resets, so that ViewThenEnd() is in place whatever they do to the table.
        for (FrameRoutine& r : gFrameRoutines) r = ViewThenEnd;
        // The host exists in each case, even where it must not be found, so a wrongly accepted
        // 1234 would show up as a width of 160.
        AddHost(1234, 160, 120);
        EXPECT_EQ(Run(c.line), 0);
        EXPECT_EQ(gShell.HostWindow, c.host) << c.line;
        EXPECT_EQ(gShell.ClientWidth, c.host != 0 ? 160 : 0) << c.line;
        EXPECT_EQ(gInput.ExitStage, 2) << c.line;
        // Without a window the preview ends without a box of its own.
        for (const auto& box : plat::headless::Recorded().boxes) EXPECT_NE(box.title, "メッセージ") << c.line;
    }
}

TEST_F(EntryTest, ASecondPreviewEndsAtOnce) {
    AddHost(1234, 152, 112);
    // A window with the program's title already exists, so the new preview must stop before it
    // makes a window or draws a frame. HostWindow stays 0 although the line names a real window.
    plat::wm::AddForeignWindow("DEFAULT", "tolvi", {0, 0, 100, 100});
    EXPECT_EQ(Run("/p 1234"), 0);
    EXPECT_EQ(gShell.MainWindow, 0u);
    EXPECT_EQ(gShell.HostWindow, 0u);
    EXPECT_EQ(gView.frames, 0);
    EXPECT_TRUE(plat::wm::ProgramWindows().empty());

    // Another program's window of another title does not count.
    plat::headless::Reset();
    ResetRecords();
    for (FrameRoutine& r : gFrameRoutines) r = ViewThenEnd;
    AddHost(1234, 152, 112);
    plat::wm::AddForeignWindow("DEFAULT", "other", {0, 0, 100, 100});
    Run("/p 1234");
    EXPECT_EQ(gView.frames, 1);
}

TEST_F(EntryTest, AnEightBitDesktopStopsThePreviewAndTheSettingsRun) {
    ASSERT_TRUE(plat::ResetScreen(640, 480, 8));
    AddHost(1234, 152, 112);
    EXPECT_EQ(Run("/p 1234"), 0);
    EXPECT_EQ(gShell.MainWindow, 0u);
    EXPECT_TRUE(plat::headless::Recorded().boxes.empty()) << "a preview ends without a word";

    // Nothing is reset after the preview, so the one box found below belongs to this run, and the
    // frame count of 0 covers both runs.
    EXPECT_EQ(Run("/c"), 0);
    EXPECT_EQ(gShell.MainWindow, 0u);
    EXPECT_EQ(gView.frames, 0);
    const std::vector<plat::headless::BoxRecord>& boxes = plat::headless::Recorded().boxes;
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "デスクトップが ハイカラー 以下の時は設定できません\r\n");
    EXPECT_EQ(boxes[0].title, "メッセージ");
    // The check comes before the main window is made, so the box has no owner.
    EXPECT_EQ(boxes[0].owner, 0u);
    EXPECT_EQ(boxes[0].style, plat::mb::SystemModal | plat::mb::IconWarning);

    // The saver itself makes no such check.
    plat::headless::Reset();
    ResetRecords();
    for (FrameRoutine& r : gFrameRoutines) r = ViewThenEnd;
    // The depth is set again after the reset, so that this run is sure to start on 8 bits.
    ASSERT_TRUE(plat::ResetScreen(640, 480, 8));
    EXPECT_EQ(Run("/s"), 0);
    EXPECT_EQ(gView.frames, 1);
}

TEST_F(EntryTest, ASixteenBitDesktopIsEnough) {
    // Together with the 8-bit test this fixes the limit: 8 bits is refused and 16 is accepted.
    ASSERT_TRUE(plat::ResetScreen(640, 480, 16));
    Run("/c");
    EXPECT_EQ(gView.frames, 1);
    EXPECT_TRUE(plat::headless::Recorded().boxes.empty());
}

TEST_F(EntryTest, TheDesktopRectangleIsTheScreen) {
    // A size other than the 1024 x 768 of the earlier tests, so that a fixed rectangle would not
    // pass.
    ASSERT_TRUE(plat::ResetScreen(800, 600, 32));
    Run("/s");
    EXPECT_EQ(gCapture.DesktopRect, (plat::Rect{0, 0, 800, 600}));
}

TEST_F(EntryTest, ADesktopCopyWithoutItsContextsEndsTheRunBeforeAnyWindow) {
    const struct {
        const char* name;
        bool noDesktopContext;
        bool noMemoryContext;
    } cases[] = {
        {"desktop context", true, false},
        {"memory context", false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        plat::headless::Reset();
        ResetRecords();
        for (FrameRoutine& r : gFrameRoutines) r = ViewThenEnd;
        // Counted after the reset and before the run. In the second case the desktop context has
        // already been obtained when the memory context fails, so an equal count at the end proves
        // that it was released.
        const int contexts = plat::gdi::LiveContexts();
        plat::gdi::ResetGdiFaults();
        plat::gdi::InjectedGdiFaults().failWindowDC = c.noDesktopContext;
        plat::gdi::InjectedGdiFaults().failCreateDC = c.noMemoryContext;
        EXPECT_EQ(Run("/s"), 0);
        EXPECT_EQ(gInput.ExitStage, 2) << "ended through EndRun";
        EXPECT_EQ(gShell.MainWindow, 0u);
        EXPECT_TRUE(plat::wm::ProgramWindows().empty());
        EXPECT_EQ(gView.frames, 0);
        EXPECT_TRUE(plat::headless::Recorded().shows.empty());
        EXPECT_TRUE(plat::headless::Recorded().boxes.empty());
        EXPECT_EQ(gCapture.dc, nullptr);
        EXPECT_EQ(gCapture.bitmap, nullptr);
        EXPECT_EQ(gCapture.previousBitmap, nullptr);
        EXPECT_EQ(plat::gdi::LiveContexts(), contexts) << "the desktop context is given back";
    }
}

intptr_t RefuseCreation(plat::WindowId window, uint32_t message, uintptr_t wparam, intptr_t lparam) {
    // Answering -1 to the create message makes the creation of the window fail. Other messages get
    // the default treatment.
    if (message == msg::Create) return -1;
    return plat::DefWindowProc(window, message, wparam, lparam);
}

TEST_F(EntryTest, AMainWindowThatCannotBeMadeEndsTheRunQuietly) {
    // The class is taken already, by a procedure that refuses every window.
    plat::RegisterWindowClass({"DEFAULT", RefuseCreation, "", false});
    // The two runs share their records, so the empty lists after the second one speak for both.
    for (const char* line : {"/s", "/c"}) {
        EXPECT_EQ(Run(line), 0);
        EXPECT_EQ(gShell.MainWindow, 0u);
        EXPECT_EQ(gView.frames, 0);
        EXPECT_EQ(gCapture.dc, nullptr) << "the desktop copy is freed";
        EXPECT_TRUE(plat::headless::Recorded().shows.empty());
        EXPECT_TRUE(plat::headless::Recorded().boxes.empty());
    }
}

// ShowMessage ---------------------------------------------------------------

class ShowMessageTest : public ShellTest {
protected:
    // Fails the test unless there is exactly one box, so a test that shows several must clear the
    // records in between. The returned reference points into the records and does not outlive such
    // a clearing.
    const plat::headless::BoxRecord& OnlyBox() {
        const auto& boxes = plat::headless::Recorded().boxes;
        EXPECT_EQ(boxes.size(), 1u);
        // EXPECT does not leave the function, so a missing box still needs something to return.
        // The static object outlives the call and spares back() on an empty list.
        static plat::headless::BoxRecord none;
        return boxes.empty() ? none : boxes.back();
    }
};

TEST_F(ShowMessageTest, FormatsAndOwnsTheBoxByTheMainWindow) {
    ShowMessage("%s %d", "abc", 5);
    EXPECT_EQ(OnlyBox().text, "abc 5\r\n");
    EXPECT_EQ(OnlyBox().title, "メッセージ");
    EXPECT_EQ(OnlyBox().owner, 0u);
    EXPECT_FALSE(gShell.MessageBoxUp);

    plat::headless::Recorded().boxes.clear();
    MakeMainWindow();
    ShowMessage("x");
    EXPECT_EQ(OnlyBox().owner, gShell.MainWindow);
    EXPECT_EQ(OnlyBox().style, plat::mb::SystemModal | plat::mb::IconWarning);
}

TEST_F(ShowMessageTest, LongTextsAreCutToFitTheBuffer) {
    // The buffer holds 256 bytes: 253 of text, 2 for the line end and 1 for the terminator. "デ"
    // takes two bytes, so after 251 letters it just fits at 253, while after 252 it would reach
    // 254 and is dropped whole, leaving 252.
    const struct {
        std::string text;
        std::string shown;
    } cases[] = {
        {std::string(253, 'a'), std::string(253, 'a')},
        {std::string(254, 'a'), std::string(253, 'a')},
        {std::string(4000, 'a'), std::string(253, 'a')},
        // A double-byte character across the cut is left out whole.
        {std::string(252, 'a') + "デ", std::string(252, 'a')},
        {std::string(251, 'a') + "デ", std::string(251, 'a') + "デ"},
        {std::string(251, 'a') + "デス", std::string(251, 'a') + "デ"},
    };
    for (const auto& c : cases) {
        plat::headless::Recorded().boxes.clear();
        ShowMessage("%s", c.text.c_str());
        EXPECT_EQ(OnlyBox().text, c.shown + "\r\n") << c.text.size();
        // The added 1 is the terminator, which size() does not count.
        EXPECT_LE(OnlyBox().text.size() + 1, 256u);
    }
}

TEST_F(ShowMessageTest, AHiddenCursorIsShownForTheBox) {
    // The platform keeps a counter and the shell its own flag, so both are set to hidden. The
    // counter goes from 0 to -1, and showing the cursor for the box brings it back to 0.
    plat::ShowCursor(false);
    gShell.CursorShown = false;
    // Removes the record of the hiding call above, so that only calls made by ShowMessage() are
    // counted.
    plat::headless::Recorded().cursorCalls.clear();
    ShowMessage("x");
    EXPECT_TRUE(gShell.CursorShown);
    ASSERT_EQ(plat::headless::Recorded().cursorCalls.size(), 1u);
    EXPECT_EQ(plat::headless::Recorded().cursorCalls[0].count, 0);
    // The flag now says shown, so the second box must not call again. Another call would raise the
    // counter, and one later hide would no longer be enough.
    ShowMessage("y");
    EXPECT_EQ(plat::headless::Recorded().cursorCalls.size(), 1u);
}

// A back end whose box looks at the shell while it is open.
struct PeekingBackend : plat::WindowBackend {
    bool boxUp = false;
    bool cursorShown = false;
    void Pump(bool) override {}
    int ShowBox(plat::WindowId, const char*, const char*, uint32_t) override {
        // Copied while the box is open, since MessageBoxUp is false again by the time
        // ShowMessage() returns.
        boxUp = gShell.MessageBoxUp;
        cursorShown = gShell.CursorShown;
        return plat::mb::IdOk;
    }
    void Beep(uint32_t) override {}
};

TEST_F(ShowMessageTest, MessageBoxUpHoldsWhileTheBoxIsOpen) {
    // Lives on this test's stack, so it must not remain the installed back end once the test
    // returns.
    PeekingBackend backend;
    plat::SetWindowBackend(&backend);
    gShell.CursorShown = false;
    ShowMessage("x");
    plat::headless::Reset();
    EXPECT_TRUE(backend.boxUp);
    EXPECT_TRUE(backend.cursorShown) << "the cursor is shown before the box opens";
    EXPECT_FALSE(gShell.MessageBoxUp);
}

// A display object that only counts the flips to the GDI surface.
struct FlipCounter : plat::dd::Display {
    int flips = 0;
    // The calls that return a result fail, apart from the flip, so the box has to work without
    // help from the rest of the display.
    plat::dd::Result Fail() { return plat::dd::Result::Failed; }
    plat::dd::Result SetCooperativeLevel(plat::WindowId, bool) override { return Fail(); }
    plat::dd::Result SetDisplayMode(int, int, int) override { return Fail(); }
    plat::dd::Result RestoreDisplayMode() override { return Fail(); }
    plat::dd::Result CreateSurface(const plat::dd::SurfaceDesc&, plat::dd::Surface**) override { return Fail(); }
    plat::dd::Result CreateClipper(plat::dd::Clipper**) override { return Fail(); }
    plat::dd::Result GetCaps(plat::dd::Caps*, plat::dd::Caps*) override { return Fail(); }
    plat::dd::Result WaitForVerticalBlank() override { return Fail(); }
    plat::dd::Result EnumDisplayModes(const std::function<bool(const plat::dd::DisplayMode&)>&) override {
        return Fail();
    }
    plat::dd::Result FlipToGDISurface() override {
        ++flips;
        return plat::dd::Result::Ok;
    }
    // Does nothing, because the object belongs to the test's stack and must not be deleted through
    // this call.
    void Release() override {}
};

TEST_F(ShowMessageTest, TheBoxComesToTheFrontOfADisplay) {
    FlipCounter display;
    gDisplay.display = &display;
    ShowMessage("x");
    // Cleared before the local object goes out of scope, so that no later code reaches it through
    // the global pointer.
    gDisplay.display = nullptr;
    EXPECT_EQ(display.flips, 1);
}

}  // namespace
}  // namespace tolvi::shelltest
