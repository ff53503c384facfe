/*
 * Starts whole headless runs from lists of controls and checks their effects: the screen and its
 * picture, host windows, the frame limit, scripted input, the trace, the snapshot and the
 * complaints. The fixture's Start begins a run and registers a window class; a test then acts as
 * the program would, and headless::Finish closes the run and writes what is due at its end. Files
 * go into a temporary directory that lasts for one test. The last two tests go through
 * StartBackend instead, which reads the real process environment.
 */
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>

#include "platform/backend.hpp"
#include "platform/gdi/screen.hpp"
#include "platform/headless/desktop_picture.hpp"
#include "platform/headless/snapshot.hpp"
#include "platform/headless/trace.hpp"
#include "platform/system/profile.hpp"
#include "tests/platform/headless_support.hpp"
#include "tests/platform/picture_bytes.hpp"
#include "tests/support/bmp.hpp"

namespace plat::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::StartsWith;

class RunTest : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp writes the chosen name over the X's, so this has to be a writable array and not
        // a pointer to a literal.
        char pattern[] = "/tmp/tolvi_run_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir_ = pattern;
        // The message log is shared between tests, so each one starts by emptying it.
        Log().clear();
    }
    void TearDown() override {
        // The run is dropped before the directory that its trace and snapshot paths may point into
        // is deleted.
        headless::Reset();
        std::system(("rm -rf '" + dir_ + "'").c_str());
    }
    // Hands back the complaints unjudged, so tests of bad controls can count them. A test may call
    // this repeatedly, each call beginning a new run; the class is therefore registered after the
    // start and not in SetUp. EXPECT is used because the fatal ASSERT forms can't stand in a
    // function that returns a value.
    std::vector<std::string> Start(std::vector<std::string> env) {
        std::vector<std::string> complaints = headless::Start(env);
        EXPECT_TRUE(RegisterWindowClass(ClassOf("TEST", LoggingProc)));
        return complaints;
    }
    std::string Path(const char* name) const { return dir_ + "/" + name; }
    // Returns the whole file as one string; a file that can't be opened gives an empty string.
    static std::string Read(const std::string& path) {
        std::ifstream file(path);
        std::ostringstream text;
        text << file.rdbuf();
        return text.str();
    }
    std::string dir_;
};

TEST_F(RunTest, TheScreenTakesTheSizeAndDepthAsked) {
    EXPECT_TRUE(Start({"TOLVI_SCREEN=640x480x16"}).empty());
    EXPECT_EQ(Screen().desktop.width, 640);
    EXPECT_EQ(Screen().desktop.height, 480);
    EXPECT_EQ(Screen().desktopDepth, 16);
    EXPECT_EQ(GetSystemMetrics(Metric::CxScreen), 640);
    // The cursor starts in the middle of the screen: 640 / 2 and 480 / 2.
    EXPECT_EQ(GetCursorPos(), (Point{320, 240}));
}

TEST_F(RunTest, AnUnusableControlIsReportedAndTheRunGoesOnWithTheDefault) {
    const std::vector<std::string> complaints = Start({"TOLVI_SCREEN=wide", "TOLVI_MAX_FRAMES=none"});
    ASSERT_EQ(complaints.size(), 2u);
    EXPECT_THAT(complaints[0], StartsWith("TOLVI_SCREEN="));
    EXPECT_THAT(complaints[1], StartsWith("TOLVI_MAX_FRAMES="));
    EXPECT_EQ(Screen().desktop.width, 1024);
    EXPECT_EQ(Screen().desktopDepth, 32);
}

TEST_F(RunTest, TheDefaultDesktopIsAColourfulTestPicture) {
    // Besides ordinary sizes, the list has a single pixel and a very narrow, tall screen, where a
    // gradient that divides by the width or height less one would have to cope with small numbers.
    for (const char* screen : {"TOLVI_SCREEN=1024x768x32", "TOLVI_SCREEN=320x200x16", "TOLVI_SCREEN=64x48x8",
                               "TOLVI_SCREEN=1x1x24", "TOLVI_SCREEN=3x2000x32"}) {
        SCOPED_TRACE(screen);
        Start({screen});
        const PixelBuffer& desktop = Screen().desktop;
        std::set<Colour> colours;
        for (int y = 0; y < desktop.height; y += 3) {
            for (int x = 0; x < desktop.width; x += 3) colours.insert(desktop.ColourAt(x, y));
        }
        const size_t pixels = static_cast<size_t>(desktop.width) * desktop.height;
        // A screen with fewer than 20 pixels can't show 20 colours, so the demand drops to its
        // pixel count: 1 for the 1x1 screen. On the 3x2000 screen only column 0 is sampled, so
        // there the colours have to vary down the rows.
        EXPECT_GE(colours.size(), std::min<size_t>(pixels, 20));
    }
    Start({});
    PixelBuffer again;
    again.Allocate(1024, 768, kLayoutX8R8G8B8);
    headless::DrawTestPicture(again);
    // Comparing raw bytes works because the second buffer has the size and pixel layout of the
    // default screen.
    EXPECT_EQ(again.bytes, Screen().desktop.bytes) << "the same picture every run";
    EXPECT_NE(Screen().desktop.ColourAt(0, 0), Screen().desktop.ColourAt(1023, 767 - 40)) << "a gradient";
}

TEST_F(RunTest, ADesktopPictureFileIsScaledToFillTheScreen) {
    // A 2x1 picture: left red, right blue.
    PixelBuffer picture;
    picture.Allocate(2, 1, kLayoutX8R8G8B8);
    picture.SetColour(0, 0, Rgb(255, 0, 0));
    picture.SetColour(1, 0, Rgb(0, 0, 255));
    std::string error;
    // The snapshot writer serves here to make the PNG that the run then loads.
    ASSERT_TRUE(headless::WriteSnapshot(Path("two.png"), picture, error)) << error;
    EXPECT_TRUE(Start({"TOLVI_SCREEN=100x50x32", "TOLVI_DESKTOP=" + Path("two.png")}).empty());
    EXPECT_EQ(Screen().desktop.ColourAt(0, 0), Rgb(255, 0, 0));
    // The two source pixels meet near x = 50, where scaling may blend them, so the samples keep
    // well away from it. Row 49 shows that the single source row was stretched to the full height.
    EXPECT_EQ(Screen().desktop.ColourAt(10, 49), Rgb(255, 0, 0));
    EXPECT_EQ(Screen().desktop.ColourAt(99, 25), Rgb(0, 0, 255));
}

// Checked like the pictures beside the program: a cut-off BMP, a picture too
// large, a JPEG (only BMP and PNG are offered) or a FIFO give the test picture.
TEST_F(RunTest, AMissingOrBrokenDesktopPictureGivesTheTestPicture) {
    // Starts with the BMP signature but has no valid header after it, so a check of the first two
    // bytes alone would let it through.
    std::ofstream(Path("broken.bmp")) << "BM not really";
    const std::vector<uint8_t> bmp = testsupport::SolidBmp24(40, 30, Rgb(1, 2, 3));
    // Writes the bytes and returns the path. The temporary stream is closed at the end of its
    // statement, so the file is complete before anything reads it.
    auto put = [&](const char* name, const std::vector<uint8_t>& bytes) {
        std::ofstream(Path(name), std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                            static_cast<std::streamsize>(bytes.size()));
        return Path(name);
    };
    // A 24-bit row of 40 pixels takes 120 bytes, so cutting 100 leaves the header whole and only
    // one row incomplete.
    const std::string cut = put("cut.bmp", std::vector<uint8_t>(bmp.begin(), bmp.end() - 100));
    // Both pictures are tiny files that claim a huge size, so the refusal has to rest on the
    // claimed dimensions and not on the file length. At four bytes a pixel, 16000x16000 would take
    // about 1 GB.
    const std::string huge = put("huge.png", ClaimingSize(EncodedPicture("png", 8, 8), 65500, 65500));
    const std::string vast = put("vast.png", ClaimingSize(EncodedPicture("png", 8, 8), 16000, 16000));
    const std::string jpeg = put("photo.jpg", EncodedPicture("jpeg", 8, 8));
    // Nothing opens this FIFO for writing, so an ordinary blocking open for reading would hang the
    // test.
    ASSERT_EQ(::mkfifo(Path("fifo.png").c_str(), 0600), 0);
    for (const std::string& file : {Path("missing.png"), Path("broken.bmp"), dir_, cut, huge, vast, jpeg, Path("fifo.png")}) {
        SCOPED_TRACE(file);
        const std::vector<std::string> complaints = Start({"TOLVI_DESKTOP=" + file});
        ASSERT_EQ(complaints.size(), 1u);
        EXPECT_THAT(complaints[0], StartsWith("TOLVI_DESKTOP=" + file + ": "));
        PixelBuffer expected;
        expected.Allocate(1024, 768, kLayoutX8R8G8B8);
        headless::DrawTestPicture(expected);
        // The whole screen is compared, so no part of a half-loaded picture may remain on it.
        EXPECT_EQ(Screen().desktop.bytes, expected.bytes);
    }
}

// An input script must be a regular file of a sensible size; anything else
// is said once and the run has no input (it is never read for ever or
// waited on).
TEST_F(RunTest, AnInputScriptThatIsNoPlainFileIsRefused) {
    ASSERT_EQ(::mkfifo(Path("fifo").c_str(), 0600), 0);
    const std::string big = Path("big.txt");
    std::ofstream(big) << "0 close\n";
    // Stretches the file to one byte over 16 MiB without writing that much data. Its first line is
    // a valid event, so only the size can be the reason for refusal.
    ASSERT_EQ(::truncate(big.c_str(), (16 << 20) + 1), 0);
    for (const std::string& file : {dir_, std::string("/dev/zero"), Path("fifo"), big, Path("missing.txt")}) {
        SCOPED_TRACE(file);
        const std::vector<std::string> complaints = Start({"TOLVI_INPUT=" + file});
        ASSERT_EQ(complaints.size(), 1u);
        EXPECT_THAT(complaints[0], StartsWith("TOLVI_INPUT=" + file + ": cannot read the file ("));
        EXPECT_THAT(complaints[0], ::testing::EndsWith("); no input"));
    }
    // The counter-check: a small regular file given through the same control draws no complaint.
    std::ofstream(Path("ok.txt")) << "5 close\n";
    EXPECT_TRUE(Start({"TOLVI_INPUT=" + Path("ok.txt")}).empty());
}

// A trace file that refuses its lines is reported once, and the run goes on.
TEST_F(RunTest, AnUnwritableTraceFileIsReportedOnce) {
    // /dev/full opens normally and fails on writing, so Start has nothing to report and the
    // trouble shows only once lines are traced.
    EXPECT_TRUE(Start({"TOLVI_TRACE=/dev/full"}).empty());
    ::testing::internal::CaptureStderr();
    for (int i = 0; i < 3; ++i) headless::TraceLine("line %d", i);
    const std::string said = ::testing::internal::GetCapturedStderr();
    EXPECT_THAT(said, HasSubstr("TOLVI_TRACE=/dev/full: cannot write the file"));
    // The first and last finds agree only if the name occurs once; the check above rules out that
    // it is missing altogether.
    EXPECT_EQ(said.find("TOLVI_TRACE"), said.rfind("TOLVI_TRACE")) << said;
    EXPECT_EQ(headless::TraceLines().size(), 3u) << "the lines are still kept";
}

TEST_F(RunTest, HostWindowsExistWithTheirSizeAndPixels) {
    EXPECT_TRUE(Start({"TOLVI_HOSTS=1234:152x112,99:10x20"}).empty());
    EXPECT_TRUE(IsWindow(1234));
    EXPECT_EQ(GetClientRect(1234), (Rect{0, 0, 152, 112}));
    EXPECT_EQ(GetClientRect(99), (Rect{0, 0, 10, 20}));
    ASSERT_NE(WindowPixels(1234), nullptr);
    EXPECT_EQ(WindowPixels(1234)->width, 152);
    EXPECT_EQ(WindowPixels(1234)->height, 112);
    EXPECT_FALSE(IsWindow(1235));
    // Host windows belong to the run: resetting it removes both the windows and their pixels.
    headless::Reset();
    EXPECT_FALSE(IsWindow(1234));
    EXPECT_EQ(WindowPixels(1234), nullptr);
}

TEST_F(RunTest, AHostNumberThatIsTakenIsReportedAndSkipped) {
    // The desktop window's own number is one that is sure to be taken.
    const std::string desktop = std::to_string(DesktopWindow());
    const std::vector<std::string> complaints = Start({"TOLVI_HOSTS=" + desktop + ":10x10,5:10x10"});
    ASSERT_EQ(complaints.size(), 1u);
    EXPECT_THAT(complaints[0], StartsWith("TOLVI_HOSTS"));
    // The refused entry must not have resized the desktop to 10x10, and the entry after it is
    // still used.
    EXPECT_EQ(GetWindowRect(DesktopWindow()), (Rect{0, 0, 1024, 768}));
    EXPECT_TRUE(IsWindow(5));
}

TEST_F(RunTest, TheFrameLimitClosesTheMainWindowOnce) {
    Start({"TOLVI_MAX_FRAMES=3"});
    const WindowId main = CreateWindow("TEST", "tolvi", style::Popup, 0, 0, 1024, 768);
    CreateWindow("TEST", "other", style::Popup, 0, 0, 10, 10);
    // With a limit of 3, two passes do nothing and the third queues the Close, for the first
    // window created only. Passes four and five add nothing, so a program that is slow to shut
    // down isn't asked again.
    NoteFramePass();
    NoteFramePass();
    EXPECT_TRUE(Drain().empty());
    NoteFramePass();
    const std::vector<Message> out = Drain();
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].window, main);
    EXPECT_EQ(out[0].message, msg::Close);
    NoteFramePass();
    NoteFramePass();
    EXPECT_TRUE(Drain().empty());
}

TEST_F(RunTest, TheInputFileIsReadAndItsBadLinesReported) {
    std::ofstream(Path("input.txt")) << "# a run\n100 key A\n200 wave\n300 close\n";
    const std::vector<std::string> complaints = Start({"TOLVI_INPUT=" + Path("input.txt")});
    ASSERT_EQ(complaints.size(), 1u);
    EXPECT_THAT(complaints[0], HasSubstr("line 3"));
    const WindowId main = CreateWindow("TEST", "tolvi", style::Popup, 0, 0, 1024, 768);
    ShowWindow(main, ShowCommand::Show);
    SleepMs(300);
    // By now both the key at 100 and the close at 300 are due. The Close comes out first because,
    // as on Windows, posted messages leave the queue ahead of input messages.
    EXPECT_THAT(Kinds(Drain()), ElementsAre(msg::ActivateApp, msg::Close, msg::KeyDown));

    const std::vector<std::string> missing = Start({"TOLVI_INPUT=" + Path("none.txt")});
    ASSERT_EQ(missing.size(), 1u);
    EXPECT_THAT(missing[0], StartsWith("TOLVI_INPUT="));
    // A script that can't be read leaves a run with no events, so its input counts as ended from
    // the start.
    EXPECT_TRUE(headless::InputEnded());
}

TEST_F(RunTest, TheTraceHoldsWhatAUserWouldHaveSeen) {
    Start({"TOLVI_TRACE=" + Path("trace.txt")});
    const WindowId main = CreateWindow("TEST", "tolvi", style::Popup, 0, 0, 1024, 768);
    ShowWindow(main, ShowCommand::Show);
    // The repeated Show, like the repeated Hide below, changes nothing and must leave no second
    // trace line.
    ShowWindow(main, ShowCommand::Show);
    SleepMs(40);
    const Rect clip{0, 0, 1024, 768};
    ClipCursor(&clip);
    SetCursorPos(5, 6);
    NoteFramePass();
    SleepMs(10);
    // The title is given in CP932 and appears in the trace as UTF-8. The line break in the text is
    // written as \r\n in letters, which keeps each event on one line. The box doesn't hold up the
    // run: the next line has the same time, 50.
    MessageBox(main, "line one\r\nline two", "\x83\x81\x83\x62\x83\x5A\x81\x5B\x83\x57", mb::SystemModal);
    ClipCursor(nullptr);
    ShowWindow(main, ShowCommand::Hide);
    ShowWindow(main, ShowCommand::Hide);
    // Finish adds the frame count and the exit code as the closing lines, so the file is read only
    // after it.
    EXPECT_TRUE(headless::Finish(0).empty());
    // Each line starts with the run's clock in milliseconds: the sleeps of 40 and 10 give the 40
    // and the 50. The frame pass writes no line of its own and shows only in "frames 1".
    EXPECT_EQ(Read(Path("trace.txt")), "0 window show\n"
                                       "40 cursor clip 0 0 1024 768\n"
                                       "40 cursor pos 5 6\n"
                                       "50 box メッセージ | line one\\r\\nline two\n"
                                       "50 cursor unclip\n"
                                       "50 window hide\n"
                                       "50 frames 1\n"
                                       "50 exit 0\n");
    EXPECT_EQ(headless::TraceLines().size(), 8u);
}

TEST_F(RunTest, TraceLineIsOpenToEveryPartOfTheProgram) {
    Start({});
    headless::VirtualClockInstance().Advance(7);
    // Takes a printf-style format and puts the current time in front by itself, so callers don't
    // pass one.
    headless::TraceLine("movie %s %d", "open", 30);
    EXPECT_THAT(headless::TraceLines(), ElementsAre("7 movie open 30"));
}

TEST_F(RunTest, AnUnwritableTraceIsReportedAndTheRunGoesOn) {
    // The directory doesn't exist, so here the failure is already known at Start, unlike with
    // /dev/full. The lines are still collected in memory.
    const std::vector<std::string> complaints = Start({"TOLVI_TRACE=" + Path("no/such/dir/trace.txt")});
    ASSERT_EQ(complaints.size(), 1u);
    EXPECT_THAT(complaints[0], StartsWith("TOLVI_TRACE="));
    headless::TraceLine("still kept");
    EXPECT_EQ(headless::TraceLines().size(), 1u);
}

// Returns null if the file can't be loaded. Otherwise the caller owns the picture and has to
// release it with g_object_unref.
GdkPixbuf* ReadPng(const std::string& path) {
    GError* error = nullptr;
    GdkPixbuf* picture = gdk_pixbuf_new_from_file(path.c_str(), &error);
    if (error != nullptr) g_error_free(error);
    return picture;
}

Colour PngColour(GdkPixbuf* picture, int x, int y) {
    // Rows may be padded, so the offset uses the row stride and not width times channels. The
    // coordinates aren't checked; callers stay inside the picture.
    const guchar* px = gdk_pixbuf_read_pixels(picture) + static_cast<size_t>(y) * gdk_pixbuf_get_rowstride(picture) +
                       static_cast<size_t>(x) * gdk_pixbuf_get_n_channels(picture);
    return Rgb(px[0], px[1], px[2]);
}

TEST_F(RunTest, TheSnapshotIsTheLastPresentedPictureAsAnRgbPng) {
    Start({"TOLVI_SNAPSHOT=" + Path("shot.png")});
    PixelBuffer frame;
    frame.Allocate(4, 3, kLayout565);
    for (int y = 0; y < 3; ++y) {
        // The factors keep the values within a byte: at most 3 * 80 = 240 and 2 * 120 = 240.
        for (int x = 0; x < 4; ++x) frame.SetColour(x, y, Rgb(x * 80, y * 120, 255));
    }
    NotePresented(&frame);
    EXPECT_TRUE(headless::Finish(0).empty());
    GdkPixbuf* shot = ReadPng(Path("shot.png"));
    ASSERT_NE(shot, nullptr);
    EXPECT_EQ(gdk_pixbuf_get_width(shot), 4);
    EXPECT_EQ(gdk_pixbuf_get_height(shot), 3);
    EXPECT_FALSE(gdk_pixbuf_get_has_alpha(shot));
    for (int y = 0; y < 3; ++y) {
        // Compared with what the frame holds, not with the colours put in, because the 5-6-5
        // layout keeps only the upper bits of each channel.
        for (int x = 0; x < 4; ++x) EXPECT_EQ(PngColour(shot, x, y), frame.ColourAt(x, y)) << x << "," << y;
    }
    g_object_unref(shot);
}

TEST_F(RunTest, WithNothingPresentedTheSnapshotIsTheDesktop) {
    Start({"TOLVI_SNAPSHOT=" + Path("desk.png"), "TOLVI_SCREEN=64x48x8"});
    EXPECT_TRUE(headless::Finish(0).empty());
    GdkPixbuf* shot = ReadPng(Path("desk.png"));
    ASSERT_NE(shot, nullptr);
    EXPECT_EQ(gdk_pixbuf_get_width(shot), 64);
    // Samples every seventh pixel. The screen has 8 bits a pixel and the file is RGB, so colours
    // are compared, not bytes.
    for (int y = 0; y < 48; y += 7) {
        for (int x = 0; x < 64; x += 7) EXPECT_EQ(PngColour(shot, x, y), Screen().desktop.ColourAt(x, y));
    }
    g_object_unref(shot);
}

TEST_F(RunTest, ASnapshotThatCannotBeWrittenIsReported) {
    Start({"TOLVI_SNAPSHOT=" + Path("missing/shot.png")});
    // The snapshot is written when the run ends, so the complaint about its path comes from
    // Finish.
    const std::vector<std::string> complaints = headless::Finish(0);
    ASSERT_EQ(complaints.size(), 1u);
    EXPECT_THAT(complaints[0], StartsWith("TOLVI_SNAPSHOT=" + Path("missing/shot.png") + ": "));
}

TEST_F(RunTest, TheWinIniPathIsHandedOn) {
    Start({"TOLVI_WININI=" + Path("win.ini")});
    EXPECT_EQ(WinIniPath(), Path("win.ini"));
}

TEST_F(RunTest, StartBackendReadsTheProcessEnvironment) {
    setenv("TOLVI_SCREEN", "320x240x16", 1);
    // Asked for by name, so that the result doesn't depend on whether the machine running the test
    // has a display.
    setenv("TOLVI_BACKEND", "headless", 1);
    EXPECT_EQ(StartBackend(), BackendKind::Headless);
    // StartBackend has already read the variables, so they are removed at once and don't reach
    // later tests.
    unsetenv("TOLVI_SCREEN");
    unsetenv("TOLVI_BACKEND");
    EXPECT_EQ(CurrentBackend(), BackendKind::Headless);
    EXPECT_EQ(Screen().desktop.width, 320);
    EXPECT_TRUE(headless::Complaints().empty());
    FinishBackend(0);
}

TEST_F(RunTest, WithoutADisplayTheRunIsHeadlessWithANoteUnlessTheDesktopIsDemanded) {
    const char* display = std::getenv("DISPLAY");
    // Copied because the pointer from getenv may not outlast the unsetenv. Whether the variable
    // was set at all is remembered by display being null or not.
    const std::string saved = display != nullptr ? display : "";
    unsetenv("DISPLAY");
    unsetenv("TOLVI_BACKEND");
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(StartBackend(), BackendKind::Headless);
    // The whole of stderr is compared, so the note has to be the only output.
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "tolvi: no display; running headless\n");
    FinishBackend(0);
    // The block runs in a child process, so its setenv doesn't touch this one. The exit with 0 is
    // reached only if StartBackend returns, and would then fail the expected code 1. DISPLAY has
    // to be still unset here, which is why it is restored afterwards.
    EXPECT_EXIT(
        {
            setenv("TOLVI_BACKEND", "desktop", 1);
            StartBackend();
            std::exit(0);
        },
        ::testing::ExitedWithCode(1), "TOLVI_BACKEND=desktop: cannot open the X display");
    if (display != nullptr) setenv("DISPLAY", saved.c_str(), 1);
}

}  // namespace
}  // namespace plat::testing
