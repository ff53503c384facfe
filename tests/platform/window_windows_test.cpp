/*
 * Checks a window's life from class registration to destruction: its frame geometry, showing and
 * activation, moving and sizing, lookup by name, and which window gets input. Creation, moves,
 * sizes and destruction call the window's procedure at once and are read from Log(), while
 * activation goes through the queue and is read with Drain(). Windows of other programs share the
 * same ids and lookups but cannot be controlled from here. Most tests rely on the class "TEST",
 * whose procedure logs what it receives.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/gdi/screen.hpp"
#include "platform/window/window_backend.hpp"
#include "tests/platform/headless_support.hpp"

namespace plat::testing {
namespace {

using ::testing::ElementsAre;

class WindowsTest : public HeadlessTest {};

TEST_F(WindowsTest, CreationSendsCreateThenMoveWithTheClientOriginBeforeReturning) {
    const WindowId window = Captioned(100, 200, 106, 125);
    ASSERT_NE(window, 0u);
    ASSERT_EQ(Log().size(), 2u);
    EXPECT_EQ(Log()[0], (Logged{window, msg::Create, 0, 0}));
    EXPECT_EQ(Log()[1].message, msg::Move);
    // Move carries the client area's corner, not the window's: 100 + 3 for the border and 200 + 22
    // for the border with the caption.
    EXPECT_EQ(LowWord(Log()[1].lparam), 103u);
    EXPECT_EQ(HighWord(Log()[1].lparam), 222u);
    EXPECT_TRUE(Drain().empty()) << "creation posts nothing";
}

// A window's outer rectangle in screen coordinates with the client rectangle and client corner it
// must lead to. The client rectangle always starts at 0, 0.
struct GeometryCase {
    const char* name;
    uint32_t styleBits;
    Rect outer;
    Rect client;
    Point origin;
};

TEST_F(WindowsTest, ClientAreaIsTheOuterRectangleLessTheFrame) {
    // Only a caption brings a frame: 3 pixels at the left, right and bottom and 22 at the top, so
    // 106x125 outside leaves 100x100. The 1x1 case starts at 509 + 3 = 512 and 371 + 22 = 393. A
    // window smaller than its frame gets an empty client area, never a negative one, but its
    // corner is still offset in full.
    const GeometryCase cases[] = {
        {"full-screen popup", style::Popup | style::SysMenu, {0, 0, 1024, 768}, {0, 0, 1024, 768}, {0, 0}},
        {"popup elsewhere", style::Popup, {10, 20, 50, 60}, {0, 0, 40, 40}, {10, 20}},
        {"captioned", style::Caption | style::SysMenu, {100, 200, 206, 325}, {0, 0, 100, 100}, {103, 222}},
        {"captioned 1x1", style::Caption, {509, 371, 516, 397}, {0, 0, 1, 1}, {512, 393}},
        {"captioned smaller than its frame", style::Caption, {0, 0, 4, 10}, {0, 0, 0, 0}, {3, 22}},
    };
    for (const GeometryCase& c : cases) {
        SCOPED_TRACE(c.name);
        const WindowId window =
            CreateWindow("TEST", "t", c.styleBits, c.outer.left, c.outer.top, c.outer.Width(), c.outer.Height());
        ASSERT_NE(window, 0u);
        EXPECT_EQ(GetWindowRect(window), c.outer);
        EXPECT_EQ(GetClientRect(window), c.client);
        EXPECT_EQ(ClientOrigin(window), c.origin);
    }
}

TEST_F(WindowsTest, OuterSizeFromTheMetricsGivesBackTheClientSize) {
    // Adds up the metrics as a program would to find the outer size for a wanted client area. The
    // sums must equal the frame that the window service itself takes off, or the client area would
    // come out too large or too small.
    const int frameWidth = GetSystemMetrics(Metric::CxBorder) + GetSystemMetrics(Metric::CxEdge) +
                           GetSystemMetrics(Metric::CxDlgFrame);
    const int frameHeight = GetSystemMetrics(Metric::CyCaption) + GetSystemMetrics(Metric::CyEdge) +
                            GetSystemMetrics(Metric::CyBorder) + GetSystemMetrics(Metric::CyDlgFrame);
    EXPECT_EQ(frameWidth, 6);
    EXPECT_EQ(frameHeight, 25);
    // For 152x112 the window is made 158x137 and must give back exactly 152x112.
    for (const auto& [w, h] : std::vector<std::pair<int, int>>{{1, 1}, {152, 112}, {640, 480}}) {
        const WindowId window = Captioned(0, 0, w + frameWidth, h + frameHeight);
        EXPECT_EQ(GetClientRect(window), (Rect{0, 0, w, h}));
        const Point origin = ClientOrigin(window);
        const Rect outer = GetWindowRect(window);
        // The client area also has to lie inside the outer rectangle and below the caption; a
        // matching size alone would not show that.
        EXPECT_GE(origin.x, outer.left);
        EXPECT_GE(origin.y, outer.top + GetSystemMetrics(Metric::CyCaption));
        EXPECT_LE(origin.x + w, outer.right);
        EXPECT_LE(origin.y + h, outer.bottom);
    }
}

TEST_F(WindowsTest, ScreenMetricsAndTheDesktopFollowTheScreenAndTheDisplayMode) {
    EXPECT_EQ(GetSystemMetrics(Metric::CxScreen), 1024);
    EXPECT_EQ(GetSystemMetrics(Metric::CyScreen), 768);
    EXPECT_EQ(GetWindowRect(DesktopWindow()), (Rect{0, 0, 1024, 768}));
    EXPECT_TRUE(IsWindow(DesktopWindow()));
    ASSERT_TRUE(ResetScreen(800, 600, 16));
    EXPECT_EQ(GetSystemMetrics(Metric::CxScreen), 800);
    EXPECT_EQ(GetClientRect(DesktopWindow()), (Rect{0, 0, 800, 600}));
    // Once a display mode is set, its size is reported in place of the screen's 800x600.
    Screen().modeSet = true;
    Screen().modeWidth = 640;
    Screen().modeHeight = 480;
    EXPECT_EQ(GetSystemMetrics(Metric::CxScreen), 640);
    EXPECT_EQ(GetSystemMetrics(Metric::CyScreen), 480);
}

TEST_F(WindowsTest, ClassesMustBeRegisteredOnceAndMatchWithoutRegardToCase) {
    // The class "TEST" exists already, so "test" is a duplicate once case is ignored. An empty
    // name and a missing procedure are refused as well.
    EXPECT_FALSE(RegisterWindowClass(ClassOf("test", LoggingProc)));
    EXPECT_FALSE(RegisterWindowClass(ClassOf("", LoggingProc)));
    EXPECT_FALSE(RegisterWindowClass(ClassOf("NOPROC", nullptr)));
    EXPECT_EQ(CreateWindow("UNKNOWN", "x", style::Popup, 0, 0, 1, 1), 0u);
    EXPECT_EQ(CreateWindow(nullptr, "x", style::Popup, 0, 0, 1, 1), 0u);
    EXPECT_NE(CreateWindow("Test", "x", style::Popup, 0, 0, 1, 1), 0u);
    // The two messages are Create and Move of the last window; the failed attempts called no
    // procedure.
    EXPECT_TRUE(Log().size() == 2u) << "only the window that was made got messages";
}

// Logs first, then answers -1 to Create, which makes the creation fail. Logging is what lets the
// test learn the id, since CreateWindow returns 0.
intptr_t RefusingProc(WindowId window, uint32_t message, uintptr_t wparam, intptr_t lparam) {
    LoggingProc(window, message, wparam, lparam);
    return message == msg::Create ? -1 : 0;
}

TEST_F(WindowsTest, AProcedureRefusingCreateLeavesNoWindow) {
    ASSERT_TRUE(RegisterWindowClass(ClassOf("REFUSE", RefusingProc)));
    EXPECT_EQ(CreateWindow("REFUSE", "r", style::Popup, 0, 0, 10, 10), 0u);
    ASSERT_FALSE(Log().empty());
    const WindowId tried = Log()[0].window;
    EXPECT_FALSE(IsWindow(tried));
    // No Move follows the refusal, but the procedure still gets Destroy and NcDestroy and can
    // release whatever it set up during Create.
    EXPECT_THAT(LoggedMessages(tried), ElementsAre(msg::Create, msg::Destroy, msg::NcDestroy));
    EXPECT_EQ(FindWindow("REFUSE", nullptr), 0u);
}

// What a single show command must do to a new, hidden window; activates tells whether it also
// makes the program the active one.
struct ShowCase {
    ShowCommand command;
    bool visible;
    bool iconic;
    bool activates;
};

TEST_F(WindowsTest, ShowingAWindowMakesItVisibleAndActivatesTheProgramOnce) {
    // Minimize is the odd one: it makes the window visible as an icon like ShowMinimized, but does
    // not activate the program.
    const ShowCase cases[] = {
        {ShowCommand::Show, true, false, true},         {ShowCommand::ShowNormal, true, false, true},
        {ShowCommand::Restore, true, false, true},      {ShowCommand::ShowMinimized, true, true, true},
        {ShowCommand::Minimize, true, true, false},     {ShowCommand::Hide, false, false, false},
    };
    for (const ShowCase& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.command));
        // Every case needs an inactive program and an empty queue. The reset also drops the
        // registered classes, so "TEST" has to be registered again.
        headless::Reset();
        ASSERT_TRUE(RegisterWindowClass(ClassOf("TEST", LoggingProc)));
        const WindowId first = Popup();
        const WindowId second = Captioned(0, 0, 50, 50);
        EXPECT_FALSE(ShowWindow(second, c.command)) << "was hidden before";
        EXPECT_EQ(IsWindowVisible(second), c.visible);
        EXPECT_EQ(IsIconic(second), c.iconic);
        EXPECT_FALSE(IsWindowVisible(first));
        const std::vector<Message> queued = Drain();
        if (c.activates) {
            // Activation concerns the whole program: each of its windows gets the message, oldest
            // first, even the one that is still hidden.
            ASSERT_EQ(queued.size(), 2u);
            EXPECT_EQ(queued[0].window, first);
            EXPECT_EQ(queued[1].window, second);
            for (const Message& m : queued) {
                EXPECT_EQ(m.message, msg::ActivateApp);
                EXPECT_EQ(m.wparam, 1u);
            }
            EXPECT_TRUE(wm::ProgramActive());
        } else {
            EXPECT_TRUE(queued.empty());
            EXPECT_FALSE(wm::ProgramActive());
        }
        // Once active, showing again activates nothing more.
        ShowWindow(first, ShowCommand::Show);
        // Where the case already activated the program, nothing more is queued. After Minimize or
        // Hide this is the first activation, so both windows get their message now.
        EXPECT_EQ(Drain().size(), c.activates ? 0u : 2u);
    }
}

TEST_F(WindowsTest, ShowWindowReturnsWhetherTheWindowWasVisibleAndRestoreEndsTheIcon) {
    const WindowId window = Captioned(0, 0, 50, 50);
    EXPECT_FALSE(ShowWindow(window, ShowCommand::ShowMinimized));
    EXPECT_TRUE(IsIconic(window));
    // The answer is true because a minimised window counts as visible.
    EXPECT_TRUE(ShowWindow(window, ShowCommand::Show));
    EXPECT_TRUE(IsIconic(window)) << "a plain show keeps the window minimised";
    EXPECT_TRUE(ShowWindow(window, ShowCommand::Restore));
    EXPECT_FALSE(IsIconic(window));
    EXPECT_TRUE(ShowWindow(window, ShowCommand::Hide));
    EXPECT_FALSE(IsWindowVisible(window));
    EXPECT_FALSE(ShowWindow(window, ShowCommand::Hide));
    // Works on a hidden window too, and is recorded below as Minimize.
    EXPECT_TRUE(CloseWindow(window));
    EXPECT_TRUE(IsIconic(window));
    // A call without a window fails and leaves no record, so six entries are expected.
    EXPECT_FALSE(ShowWindow(0, ShowCommand::Show));
    const std::vector<headless::ShowRecord> expected = {
        {window, ShowCommand::ShowMinimized}, {window, ShowCommand::Show}, {window, ShowCommand::Restore},
        {window, ShowCommand::Hide},          {window, ShowCommand::Hide}, {window, ShowCommand::Minimize}};
    EXPECT_EQ(headless::Recorded().shows, expected);
}

TEST_F(WindowsTest, SetWindowPosMovesAndSendsMoveUnlessToldNotTo) {
    const WindowId window = Captioned(0, 0, 106, 125);
    Log().clear();
    // With both flags set nothing about the rectangle changes, and so the procedure is not called.
    EXPECT_TRUE(SetWindowPos(window, kTopMost, 0, 0, 0, 0, swp::NoMove | swp::NoSize));
    EXPECT_TRUE(Log().empty());
    EXPECT_EQ(GetWindowRect(window), (Rect{0, 0, 106, 125}));

    // The size arguments are ignored and 106x125 is kept, which puts the far corner at 116, 145.
    // Move again carries the client corner: 10 + 3 and 20 + 22.
    EXPECT_TRUE(SetWindowPos(window, kTopMost, 10, 20, 0, 0, swp::NoSize));
    EXPECT_EQ(GetWindowRect(window), (Rect{10, 20, 116, 145}));
    ASSERT_EQ(Log().size(), 1u);
    EXPECT_EQ(Log()[0].message, msg::Move);
    EXPECT_EQ(Log()[0].lparam, MakeLParam(13, 42));

    Log().clear();
    // Now the 99s are ignored. Size carries the client size, 206 - 6 and 225 - 25, and no Move is
    // sent because the corner stays where it was.
    EXPECT_TRUE(SetWindowPos(window, window, 99, 99, 206, 225, swp::NoMove));
    EXPECT_EQ(GetWindowRect(window), (Rect{10, 20, 216, 245}));
    EXPECT_EQ(GetClientRect(window), (Rect{0, 0, 200, 200}));
    ASSERT_EQ(Log().size(), 1u);
    EXPECT_EQ(Log()[0].message, msg::Size);
    EXPECT_EQ(Log()[0].lparam, MakeLParam(200, 200));

    EXPECT_FALSE(SetWindowPos(0x7777, kTopMost, 0, 0, 0, 0, 0));
}

TEST_F(WindowsTest, NegativePositionsReachTheProcedureAsSixteenBitWords) {
    const WindowId window = Popup(-5, -1, 10, 10);
    ASSERT_EQ(Log().size(), 2u);
    // Each coordinate is cut to 16 bits, so -5 arrives as 0xFFFB and a procedure has to read the
    // word as signed. ClientOrigin returns the full value.
    EXPECT_EQ(LowWord(Log()[1].lparam), 0xFFFBu);
    EXPECT_EQ(HighWord(Log()[1].lparam), 0xFFFFu);
    EXPECT_EQ(ClientOrigin(window), (Point{-5, -1}));
}

// Does during Destroy what could upset the teardown: it posts to the dying window, asks to quit
// and tries to destroy the window a second time.
intptr_t PostingOnDestroyProc(WindowId window, uint32_t message, uintptr_t wparam, intptr_t lparam) {
    LoggingProc(window, message, wparam, lparam);
    if (message == msg::Destroy) {
        PostMessage(window, msg::User + 2, 0, 0);
        PostQuitMessage(3);
        EXPECT_FALSE(DestroyWindow(window)) << "a window is destroyed once";
    }
    return 0;
}

TEST_F(WindowsTest, DestroyWindowSendsDestroyThenNcDestroyAndDropsTheWindowsMessages) {
    ASSERT_TRUE(RegisterWindowClass(ClassOf("POSTER", PostingOnDestroyProc)));
    const WindowId window = CreateWindow("POSTER", "p", style::Popup, 0, 0, 10, 10);
    const WindowId other = Popup();
    // These three fill the queue beforehand: a message and a key for the window about to go, and
    // one for a window that stays.
    PostMessage(window, msg::User, 0, 0);
    PostMessage(other, msg::User + 1, 0, 0);
    wm::PostInput(window, msg::KeyDown, 'A', 1);
    Log().clear();

    EXPECT_TRUE(DestroyWindow(window));
    EXPECT_THAT(LoggedMessages(window), ElementsAre(msg::Destroy, msg::NcDestroy));
    EXPECT_FALSE(IsWindow(window));
    EXPECT_FALSE(DestroyWindow(window));
    // A window that is gone has an empty rectangle.
    EXPECT_EQ(GetWindowRect(window), Rect{});

    const std::vector<Message> left = Drain();
    // Everything aimed at the destroyed window is dropped: the message and key queued before and
    // the one its procedure posted during Destroy. The quit belongs to no window, so it survives.
    ASSERT_EQ(left.size(), 2u);
    EXPECT_EQ(left[0].window, other);
    EXPECT_EQ(left[0].message, msg::User + 1);
    EXPECT_EQ(left[1].message, msg::Quit);
    EXPECT_EQ(left[1].wparam, 3u);
}

TEST_F(WindowsTest, MessagesToAWindowThatIsGoneAreNotDelivered) {
    const WindowId window = Popup();
    DestroyWindow(window);
    Log().clear();
    // Posting reports the failure, whereas sending and dispatching answer 0, which is also an
    // ordinary result.
    EXPECT_FALSE(PostMessage(window, msg::User, 0, 0));
    EXPECT_EQ(SendMessage(window, msg::User, 0, 0), 0);
    EXPECT_EQ(DispatchMessage({window, msg::User, 0, 0}), 0);
    EXPECT_TRUE(Log().empty());
}

TEST_F(WindowsTest, FindWindowTakesTheNewestMatchIncludingOtherProgramsWindows) {
    const WindowId older = CreateWindow("TEST", "tolvi", style::Popup, 0, 0, 1, 1);
    const WindowId newer = CreateWindow("TEST", "tolvi", style::Popup, 0, 0, 1, 1);
    const WindowId otherTitle = CreateWindow("TEST", "else", style::Popup, 0, 0, 1, 1);
    EXPECT_EQ(FindWindow("TEST", "tolvi"), newer);
    EXPECT_EQ(FindWindow("test", "tolvi"), newer) << "class names ignore case";
    EXPECT_EQ(FindWindow("TEST", "TOLVI"), newer) << "titles neither";
    EXPECT_EQ(FindWindow("TEST", "tolv"), 0u) << "but they match whole";
    // A null argument matches everything, so the newest window of the class wins whatever its
    // title; a null class below works the same way for the title.
    EXPECT_EQ(FindWindow("TEST", nullptr), otherTitle);
    EXPECT_EQ(FindWindow(nullptr, "tolvi"), newer);

    const WindowId foreign = wm::AddForeignWindow("TEST", "tolvi", {0, 0, 5, 5});
    ASSERT_NE(foreign, 0u);
    // The other program's window was added last, which makes it the newest match.
    EXPECT_EQ(FindWindow("TEST", "tolvi"), foreign);
    EXPECT_EQ(FindWindow(nullptr, nullptr), foreign);
    EXPECT_TRUE(IsWindow(foreign));

    // With the foreign window and then the newer one taken away, the search falls back to the
    // oldest.
    EXPECT_TRUE(wm::RemoveForeignWindow(foreign));
    DestroyWindow(newer);
    EXPECT_EQ(FindWindow("TEST", "tolvi"), older);
    EXPECT_EQ(FindWindow("OTHER", nullptr), 0u);
}

TEST_F(WindowsTest, OtherProgramsWindowsCannotBeShownMovedOrDestroyedFromHere) {
    // The last argument asks for a particular id, which must be free: a second use of 1234 and the
    // desktop's own id are both refused with 0.
    const WindowId foreign = wm::AddForeignWindow("HOST", "", {0, 0, 152, 112}, 1234);
    EXPECT_EQ(foreign, 1234u);
    EXPECT_EQ(wm::AddForeignWindow("HOST", "", {0, 0, 1, 1}, 1234), 0u) << "the number is taken";
    EXPECT_EQ(wm::AddForeignWindow("HOST", "", {0, 0, 1, 1}, DesktopWindow()), 0u);
    EXPECT_EQ(GetClientRect(foreign), (Rect{0, 0, 152, 112}));
    EXPECT_FALSE(ShowWindow(foreign, ShowCommand::Show));
    EXPECT_FALSE(SetWindowPos(foreign, kTopMost, 1, 1, 1, 1, 0));
    EXPECT_FALSE(DestroyWindow(foreign));
    // Posting reports success, as the window exists, but nothing enters this program's queue.
    EXPECT_TRUE(PostMessage(foreign, msg::User, 0, 0));
    EXPECT_TRUE(Drain().empty()) << "another program's messages are not ours";
    // Resizing through wm:: is the way in for the back end and works where SetWindowPos is
    // refused. There is no frame to take off, so the client area equals the size given.
    EXPECT_TRUE(wm::ResizeForeignWindow(foreign, 200, 100));
    EXPECT_EQ(GetClientRect(foreign), (Rect{0, 0, 200, 100}));
    const WindowId mine = Popup();
    // New windows must avoid an id that a foreign window already holds.
    EXPECT_NE(mine, 1234u);
    EXPECT_THAT(wm::ProgramWindows(), ElementsAre(mine));
}

TEST_F(WindowsTest, TheMainWindowIsTheOldestOfTheProgramStillThere) {
    // 0 means that the program has no window at all.
    EXPECT_EQ(wm::MainProgramWindow(), 0u);
    const WindowId first = Popup();
    const WindowId second = Popup();
    EXPECT_EQ(wm::MainProgramWindow(), first);
    DestroyWindow(first);
    EXPECT_EQ(wm::MainProgramWindow(), second);
}

TEST_F(WindowsTest, InputGoesToTheLastShownWindowWhileItIsVisible) {
    const WindowId first = Popup();
    const WindowId second = Popup();
    // Existing is not enough: until a window has been shown, input has nowhere to go.
    EXPECT_EQ(wm::InputWindow(), 0u);
    ShowWindow(first, ShowCommand::Show);
    EXPECT_EQ(wm::InputWindow(), first);
    ShowWindow(second, ShowCommand::Show);
    EXPECT_EQ(wm::InputWindow(), second);
    DestroyWindow(second);
    // The earlier window was never hidden, so it takes over once the last shown one is gone.
    EXPECT_EQ(wm::InputWindow(), first);
    ShowWindow(first, ShowCommand::Hide);
    // The window still exists, but being hidden it no longer takes input, and no other is left.
    EXPECT_EQ(wm::InputWindow(), 0u);
}

}  // namespace
}  // namespace plat::testing
