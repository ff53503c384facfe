// Recording: the frame buffer's layout by the compressor's row alignment, the
// capture at 16, 24 and 32 bits, the movie's life (start, frames, end, every
// way out), a full disk, and the folder the movie goes into. Movies are read
// back with ffprobe/ffmpeg.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "movie/movie.hpp"
#include "platform/avi/faults.hpp"
#include "shell/shell.hpp"
#include "tests/support/ffmpeg.hpp"
#include "tests/support/files.hpp"
#include "tests/system/draw_fixture.hpp"

namespace tolvi::drawtest {
namespace {

namespace avi = plat::avi;

// Records movies from the headless display and checks both the in-memory frame buffer and the
// finished file. A test opens a display with FullScreen, starts a movie with StartMovie, adds
// frames with AddMovieFrame or fills the buffer directly with CaptureFrame, and closes it with
// EndMovie before reading the file back. The compressor is chosen through the TOLVI_COMPRESSOR
// environment variable, and failures are provoked through the avi fault switches. Both outlive a
// test, as does gMovie, so the fixture clears them on the way in and out.
class MovieTest : public DrawFixture {
protected:
    void SetUp() override {
        DrawFixture::SetUp();
        unsetenv("TOLVI_COMPRESSOR");
        avi::ResetFaults();
    }
    // The movie is closed before the base class takes the display and folder away. Tests that have
    // already ended it lose nothing, as EndMovie without a recording just returns 0.
    void TearDown() override {
        EndMovie();
        unsetenv("TOLVI_COMPRESSOR");
        avi::ResetFaults();
        DrawFixture::TearDown();
    }
    // The depth is set before the screen is opened and checked afterwards, because the capture
    // depends on the pixel layout. The target is then pointed at the back buffer, where the tests
    // paint. A failed ASSERT here leaves only this helper, not the calling test.
    void FullScreen(int width, int height, int depth) {
        gDisplay.FullScreen = true;
        gDisplay.DisplayDepth = depth;
        ASSERT_EQ(voDraw::Screen(width, height, 3), 1);
        ASSERT_EQ(DesktopDepth(), depth);
        gDisplay.TargetSurface = gDisplay.back;
    }
    // The tests pass StartMovie a relative name and expect the file in the fixture's own folder.
    std::string MoviePath() const { return dir_ + "/tolvi.avi"; }
};

// A row is three bytes a pixel, rounded up to the compressor's alignment. For 642 pixels that is
// 1926 bytes, which grows to 1928 at alignment 4 but stays 1926 at alignment 2. The rectangle from
// (10, 20) to (33, 31) has 23 pixels a row, so 69 bytes plus 3 of padding, times 11 rows. A
// rectangle of all -1 stands for the whole screen.
TEST_F(MovieTest, StartMovieSizesTheBufferByTheCompressorsRowAlignment) {
    const struct {
        const char* compressor;
        plat::Rect rect;
        plat::Rect recorded;
        uint32_t handler;
        int alignment;
        int bufferSize;
    } cases[] = {
        {"uncompressed", {-1, -1, -1, -1}, {0, 0, 800, 600}, avi::kUncompressed, 4, 2400 * 600},
        {"uncompressed", {0, 0, 640, 480}, {0, 0, 640, 480}, avi::kUncompressed, 4, 921600},
        {"uncompressed", {0, 0, 642, 10}, {0, 0, 642, 10}, avi::kUncompressed, 4, 1928 * 10},
        {"DIV3", {0, 0, 642, 10}, {0, 0, 642, 10}, avi::FourCC('D', 'I', 'V', '3'), 2, 1926 * 10},
        {"lossless", {10, 20, 33, 31}, {10, 20, 33, 31}, avi::LosslessHandler(), 4, (69 + 3) * 11},
    };
    FullScreen(800, 600, 32);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.compressor);
        setenv("TOLVI_COMPRESSOR", c.compressor, 1);
        ASSERT_EQ(StartMovie("tolvi.avi", c.rect, 1, 30), 1);
        // The refused second start must leave the running movie as it was, which the checks that
        // follow confirm.
        EXPECT_EQ(StartMovie("tolvi.avi", c.rect, 1, 30), 0) << "one movie at a time";
        EXPECT_EQ(gMovie.RecordRect, c.recorded);
        EXPECT_EQ(gMovie.rowAlignment, c.alignment);
        EXPECT_EQ(gMovie.bufferSize, c.bufferSize);
        EXPECT_EQ(gMovie.header.handler, c.handler);
        EXPECT_EQ(gMovie.header.rate, 30u);
        EXPECT_EQ(gMovie.header.scale, 1u);
        EXPECT_EQ(gMovie.header.length, 0xFFFFFFFFu);
        EXPECT_EQ(gMovie.header.quality, 0xFFFFFFFFu);
        // The header holds only the size, moved to the origin, while RecordRect keeps the position
        // on the screen.
        EXPECT_EQ(gMovie.header.frame, (plat::Rect{0, 0, c.recorded.Width(), c.recorded.Height()}));
        EXPECT_STREQ(gMovie.header.name, "Video #1");
        EXPECT_EQ(gMovie.format.height, c.recorded.Height()) << "positive: bottom-up";
        EXPECT_EQ(AddMovieFrame(gMovie.RecordRect), 1);
        EXPECT_EQ(EndMovie(), 1);
        // Ending puts the rectangle back to -1.
        EXPECT_EQ(gMovie.RecordRect, (plat::Rect{-1, -1, -1, -1}));
        // The file is probed only after EndMovie has finished it.
        const testsupport::Probe p = testsupport::ProbeMovie(MoviePath());
        EXPECT_EQ(p.frames, 1);
        EXPECT_EQ(p.width, c.recorded.Width());
        EXPECT_EQ(p.rate, "30/1");
    }
}

// The code is compared without regard to case, letter by letter, so a mixed 'DiV4' counts too.
// Anything else, including 0, gets alignment 4.
TEST_F(MovieTest, RowAlignmentIsTwoOnlyForDiv3AndDiv4InAnyCase) {
    const struct {
        uint32_t handler;
        int alignment;
    } cases[] = {
        {avi::FourCC('d', 'i', 'v', '3'), 2}, {avi::FourCC('D', 'I', 'V', '3'), 2}, {avi::FourCC('D', 'i', 'V', '4'), 2},
        {avi::FourCC('d', 'i', 'v', '5'), 4}, {avi::FourCC('D', 'I', 'B', ' '), 4}, {avi::FourCC('M', 'J', 'P', 'G'), 4},
        {0, 4},
    };
    for (const auto& c : cases) EXPECT_EQ(RowAlignmentFor(c.handler), c.alignment) << std::hex << c.handler;
}

// A 3 x 2 rectangle at (5, 7): rows bottom-up, blue-green-red, three zero bytes after each.
TEST_F(MovieTest, CaptureWritesBottomUpBgrRowsWithZeroPaddingAtEveryDepth) {
    // In the 16-bit case 0xF800 is pure red and lands in the third byte. 0x8410 has red 16, green
    // 32 and blue 16, which widen to 132, 130 and 132, while full fields become 255.
    const struct {
        int depth;
        uint32_t pixels[2][3];       // raw values, top row first
        uint8_t bytes[2][3][3];      // what the buffer must hold, top row first
    } cases[] = {
        {16,
         {{0xFFFF, 0xF800, 0x07E0}, {0x001F, 0x8410, 0x0000}},
         {{{255, 255, 255}, {0, 0, 255}, {0, 255, 0}}, {{255, 0, 0}, {132, 130, 132}, {0, 0, 0}}}},
        {32,
         {{0x00FF8040, 0x00000001, 0x00FFFFFF}, {0x00102030, 0x00800000, 0x0000FF00}},
         {{{0x40, 0x80, 0xFF}, {1, 0, 0}, {255, 255, 255}}, {{0x30, 0x20, 0x10}, {0, 0, 0x80}, {0, 0xFF, 0}}}},
        {24,
         {{0x00FF8040, 0x00000001, 0x00FFFFFF}, {0x00102030, 0x00800000, 0x0000FF00}},
         {{{0x40, 0x80, 0xFF}, {1, 0, 0}, {255, 255, 255}}, {{0x30, 0x20, 0x10}, {0, 0, 0x80}, {0, 0xFF, 0}}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.depth);
        FullScreen(640, 480, c.depth);
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 3; ++x) SetRawPixel(gDisplay.back, 5 + x, 7 + y, c.pixels[y][x]);
        ASSERT_EQ(StartMovie("tolvi.avi", {5, 7, 8, 9}, 0, 30), 1);
        // Three pixels take 9 bytes, padded to 12, and two rows make 24.
        ASSERT_EQ(gMovie.bufferSize, 24);
        // With a non-zero fill, padding that the capture skipped would show up as 0xAA instead of
        // 0.
        std::fill(gMovie.buffer.begin(), gMovie.buffer.end(), 0xAA);
        // CaptureFrame writes from writeOffset onwards, so a direct call needs it back at the
        // start.
        gMovie.writeOffset = 0;
        ASSERT_EQ(CaptureFrame(5, 7, 8, 9), 1);
        EXPECT_EQ(gMovie.writeOffset, 24);
        std::vector<uint8_t> want;
        // The expected bytes start with the lower row, as the movie stores pictures bottom-up.
        for (int y = 1; y >= 0; --y) {
            for (int x = 0; x < 3; ++x) want.insert(want.end(), c.bytes[y][x], c.bytes[y][x] + 3);
            want.insert(want.end(), 3, 0);
        }
        EXPECT_EQ(gMovie.buffer, want);
        EndMovie();
        // The next case opens the display at another depth, so this one is shut down first.
        ShutdownDisplay();
        ReleaseSoundAndFont();
    }
}

TEST_F(MovieTest, FramesGoInOnlyWhileRecordingAndAnOldMovieIsReplaced) {
    FullScreen(640, 480, 32);
    // The old file is longer than a bare header and is not a movie, so remains of it would be
    // noticed.
    testsupport::PutFile(MoviePath(), std::string(5000, 'x'));
    EXPECT_EQ(AddMovieFrame({0, 0, 64, 48}), 0) << "before the start";
    EXPECT_EQ(EndMovie(), 0);
    ASSERT_EQ(StartMovie("tolvi.avi", {0, 0, 64, 48}, 0, 30), 1);
    EXPECT_EQ(testsupport::GetFile(MoviePath()).substr(0, 4), "RIFF") << "the old file went first";
    for (int k = 0; k < 3; ++k) EXPECT_EQ(AddMovieFrame(gMovie.RecordRect), 1);
    EXPECT_EQ(gMovie.frameIndex, 3);
    EXPECT_EQ(EndMovie(), 1);
    // The size is taken after closing and compared after one more attempt, showing that a late
    // frame does not reach the finished file.
    const auto size = std::filesystem::file_size(MoviePath());
    EXPECT_EQ(AddMovieFrame({0, 0, 64, 48}), 0) << "after the end";
    EXPECT_EQ(std::filesystem::file_size(MoviePath()), size);
    EXPECT_EQ(testsupport::ProbeMovie(MoviePath()).frames, 3);
}

TEST_F(MovieTest, TheCapturedPictureIsTheMoviesPicture) {
    FullScreen(640, 480, 32);
    // Each channel gets its own pattern, so a swapped channel or shifted row shows. Inside the
    // recorded rectangle x * 3 is at most 147 and y * 5 at most 215, so neither spills into the
    // next channel.
    Paint(gDisplay.back, [](int x, int y) { return static_cast<uint32_t>((x * 3) << 16 | (y * 5) << 8 | (x ^ y)); });
    setenv("TOLVI_COMPRESSOR", "lossless", 1);
    ASSERT_EQ(StartMovie("tolvi.avi", {10, 20, 50, 44}, 1, 30), 1);
    ASSERT_EQ(AddMovieFrame(gMovie.RecordRect), 1);
    EndMovie();
    const std::vector<std::string> frames = testsupport::DecodeBgr(MoviePath(), 40, 24);
    ASSERT_EQ(frames.size(), 1u);
    int wrong = 0;
    for (int y = 0; y < 24; ++y)
        for (int x = 0; x < 40; ++x) {
            // Decoded rows run top-down, so pixel (0, 0) of the movie is screen pixel (10, 20).
            const int sx = x + 10, sy = y + 20;
            const char* p = frames[0].data() + (y * 40 + x) * 3;
            wrong += static_cast<uint8_t>(p[0]) != ((sx ^ sy) & 0xFF) || static_cast<uint8_t>(p[1]) != ((sy * 5) & 0xFF) ||
                     static_cast<uint8_t>(p[2]) != ((sx * 3) & 0xFF);
        }
    EXPECT_EQ(wrong, 0);
}

// The buffer is sized at the start for 16 x 8 pixels, 48 x 8 = 384 bytes, and must not grow later.
// The rectangles then ask for more than that, run backwards, leave the screen or are empty; each
// call still returns 1 and the write position stays within the buffer.
TEST_F(MovieTest, NoRectangleWritesPastTheFrameBuffer) {
    FullScreen(640, 480, 32);
    ASSERT_EQ(StartMovie("tolvi.avi", {0, 0, 16, 8}, 0, 30), 1);
    const plat::Rect rects[] = {{0, 0, 640, 480}, {16, 8, 0, 0}, {-50, -50, 5000, 5000}, {600, 470, 700, 500}, {3, 3, 3, 3}};
    for (const plat::Rect& r : rects) {
        gMovie.writeOffset = 0;
        EXPECT_EQ(CaptureFrame(r.left, r.top, r.right, r.bottom), 1);
        EXPECT_LE(gMovie.writeOffset, gMovie.bufferSize);
        EXPECT_EQ(AddMovieFrame(r), 1);
    }
    EXPECT_EQ(gMovie.buffer.size(), 16u * 3 * 8);
}

TEST_F(MovieTest, CancelAnUnknownCompressorOrAnUnwritableFileLeavesRecordingOff) {
    FullScreen(640, 480, 32);
    for (const char* answer : {"cancel", "no-such-codec"}) {
        SCOPED_TRACE(answer);
        setenv("TOLVI_COMPRESSOR", answer, 1);
        // Keeps what the refused compressor prints on stderr out of the test output.
        testing::internal::CaptureStderr();
        EXPECT_EQ(StartMovie("tolvi.avi", {-1, -1, -1, -1}, 1, 30), 0);
        testing::internal::GetCapturedStderr();
        EXPECT_FALSE(gMovie.recording);
        // The rectangle is worked out before the compressor is chosen, so a failed start leaves
        // the full screen in it. Whether a movie runs must therefore be read from the recording
        // flag.
        EXPECT_EQ(gMovie.RecordRect, (plat::Rect{0, 0, 640, 480}));
        EXPECT_FALSE(std::filesystem::exists(MoviePath()));
        EXPECT_EQ(AddMovieFrame(gMovie.RecordRect), 0);
    }
    unsetenv("TOLVI_COMPRESSOR");
    avi::InjectedFaults().failOpen = true;
    EXPECT_EQ(StartMovie("tolvi.avi", {-1, -1, -1, -1}, 1, 30), 0);
    avi::ResetFaults();
    avi::InjectedFaults().noCodecs = true;
    setenv("TOLVI_COMPRESSOR", "mjpeg", 1);
    EXPECT_EQ(StartMovie("tolvi.avi", {-1, -1, -1, -1}, 1, 30), 0);
    EXPECT_FALSE(gMovie.recording);
    EXPECT_FALSE(std::filesystem::exists(MoviePath())) << "no empty file where the codec would not open";
    EXPECT_TRUE(Boxes().empty()) << "a movie that does not start says nothing";
}

TEST_F(MovieTest, AFullDiskEndsTheRecordingKeepsTheFramesAndSaysSoOnce) {
    FullScreen(640, 480, 32);
    // A frame is 64 x 3 x 48 = 9216 bytes, so at most 32 fit in 300000. The limit is therefore met
    // well within the 100 attempts, but after more than ten frames.
    avi::InjectedFaults().diskSpace = 300000;
    ASSERT_EQ(StartMovie("tolvi.avi", {0, 0, 64, 48}, 0, 30), 1);
    int added = 0;
    for (int k = 0; k < 100; ++k) added += AddMovieFrame(gMovie.RecordRect);
    EXPECT_FALSE(gMovie.recording);
    EXPECT_GT(added, 10);
    EXPECT_LT(added, 100);
    // The frame that fails switches recording off, and later calls return 0 before they could
    // raise another box.
    ASSERT_EQ(Boxes().size(), 1u);
    EXPECT_EQ(Boxes()[0].title, "メッセージ");
    EXPECT_NE(Boxes()[0].text.find("録画を終了しました"), std::string::npos);
    avi::ResetFaults();
    // The count of successful calls must match the frames in the file, so the frame that failed is
    // not counted in either.
    EXPECT_EQ(testsupport::ProbeMovie(MoviePath()).frames, added);
}

TEST_F(MovieTest, EndingTheRunFinishesTheMovie) {
    FullScreen(640, 480, 32);
    ASSERT_EQ(StartMovie("tolvi.avi", {0, 0, 32, 16}, 0, 30), 1);
    AddMovieFrame(gMovie.RecordRect);
    AddMovieFrame(gMovie.RecordRect);
    // EndMovie is not called here: the end of the run has to close the file by itself.
    EndRun();
    EXPECT_FALSE(gMovie.recording);
    EXPECT_EQ(testsupport::ProbeMovie(MoviePath()).frames, 2);
}

// The last part of the path is the file and is not created as a folder. The third case meets a and
// b already made by the second. It fails where an ordinary file stands in the way, and for a bare
// name with no folder in it.
TEST_F(MovieTest, EnsureFolderMakesMissingFoldersOutermostFirst) {
    testsupport::PutFile(dir_ + "/plain", "x");
    const struct {
        std::string path;
        int result;
        std::string made;
    } cases[] = {
        {dir_ + "/tolvi.avi", 1, dir_},
        {dir_ + "/a/b/c/tolvi.avi", 1, dir_ + "/a/b/c"},
        {dir_ + "/a/b/d/tolvi.avi", 1, dir_ + "/a/b/d"},
        {dir_ + "/plain/sub/tolvi.avi", 0, ""},
        {"tolvi.avi", 0, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(EnsureFolder(c.path), c.result);
        if (!c.made.empty()) {
            EXPECT_TRUE(std::filesystem::is_directory(c.made));
        }
    }
    ASSERT_EQ(StartMovie("sub/dir/tolvi.avi", {0, 0, 8, 8}, 0, 30), 1) << "the movie's own folders are made";
    EndMovie();
    EXPECT_TRUE(std::filesystem::is_regular_file(dir_ + "/sub/dir/tolvi.avi"));
}

}  // namespace
}  // namespace tolvi::drawtest
