/*
 * Draws into small in-memory buffers and the simulated desktop, then reads raw pixels back to pin
 * down copying, scaling, clipping and the lifetime of contexts and bitmaps. Two tables feed
 * parameterised tests, one for the clipping of plain copies and one for stretching a row, while
 * the other tests each follow one scenario by hand. The screen, the windows and the injected
 * faults are global, so the tests lean on the GfxTest fixture to put them back to a known state
 * before each run. Contexts from GetWindowDC go back through ReleaseWindowDC, those from
 * CreateCompatibleDC through DeleteDC, and a bitmap has to be deselected before it can be deleted.
 */
#include <gtest/gtest.h>

#include <climits>

#include "gdi_support.hpp"
#include "platform/gdi/internal.hpp"

namespace plat::testing {
namespace {

using gdi::StretchMode;

// Source pixel (x, y) holds the raw value 10 * y + x + 1 (never 0).
void Number(PixelBuffer& b) {
    // Values stay distinct while the buffer is at most 10 pixels wide, so a copied value tells
    // which source pixel it came from: on a 4 by 4 buffer, 34 can only be (3, 3).
    for (int y = 0; y < b.height; ++y)
        for (int x = 0; x < b.width; ++x) b.SetRaw(x, y, static_cast<uint32_t>(10 * y + x + 1));
}

// One BitBlt call and its full effect: a destination pixel missing from the copied list must still
// be 0 afterwards. The name becomes part of the test's name, so it may hold only letters, digits
// and underscores.
struct ClipCase {
    const char* name;
    // Destination corner, the size shared by both blocks, then the source corner, in the order
    // BitBlt takes them.
    int x, y, w, h, sx, sy;
    // Destination pixels expected to change, as (dx, dy) -> source (sx, sy).
    std::vector<std::pair<Point, Point>> copied;
};

class BitBltClipTest : public GfxTest, public ::testing::WithParamInterface<ClipCase> {};

TEST_P(BitBltClipTest, CopiesOnlyWhatLiesInsideBothBuffers) {
    const ClipCase& c = GetParam();
    MemoryCanvas src(4, 4, kLayoutX8R8G8B8), dst(4, 4, kLayoutX8R8G8B8);
    Number(src.Pixels());
    // A copy clipped down to nothing still counts as success, so the rows with an empty list pass
    // through this assertion too.
    ASSERT_TRUE(gdi::BitBlt(dst.dc, c.x, c.y, c.w, c.h, src.dc, c.sx, c.sy));
    PixelBuffer expected;
    ASSERT_TRUE(expected.Allocate(4, 4, kLayoutX8R8G8B8));
    // Starts from a zeroed buffer and places just the listed pixels. Comparing the whole byte
    // arrays then catches stray writes as well as missing ones.
    for (const auto& [to, from] : c.copied) expected.SetRaw(to.x, to.y, src.Pixels().RawAt(from.x, from.y));
    EXPECT_EQ(dst.Pixels().bytes, expected.bytes);
}

// Clipping one side shifts the other by the same amount. A 4 by 4 block at (-3, -3) covers -3 to
// 0, so just (0, 0) is hit, three pixels into the source, at (3, 3). A size of -1 from x = 2
// covers column 1, and from source x = 3 column 2. In HugeSizes the right edge is INT_MIN + 2 +
// INT_MAX = 1, so (0, 0) is covered, but its source column is INT_MAX - 1, far outside. In
// HugeOffsets the source corner plus the size no longer fits an int.
INSTANTIATE_TEST_SUITE_P(
    Edges, BitBltClipTest,
    ::testing::Values(
        ClipCase{"InsideOffset", 1, 1, 2, 1, 0, 0, {{{1, 1}, {0, 0}}, {{2, 1}, {1, 0}}}},
        ClipCase{"DestinationLeftAndAbove", -3, -3, 4, 4, 0, 0, {{{0, 0}, {3, 3}}}},
        ClipCase{"DestinationRightAndBelow", 3, 3, 4, 4, 0, 0, {{{3, 3}, {0, 0}}}},
        ClipCase{"SourceLeftOfItsBuffer", 0, 0, 2, 1, -1, 0, {{{1, 0}, {0, 0}}}},
        ClipCase{"SourceBelowItsBuffer", 0, 0, 1, 3, 0, 2, {{{0, 0}, {0, 2}}, {{0, 1}, {0, 3}}}},
        ClipCase{"WhollyOutside", 4, 0, 2, 2, 0, 0, {}},
        ClipCase{"SourceWhollyOutside", 0, 0, 2, 2, 4, 4, {}},
        ClipCase{"ZeroSize", 0, 0, 0, 3, 0, 0, {}},
        ClipCase{"NegativeSizeNamesTheBlockFromItsOtherCorner", 2, 1, -1, -1, 3, 3, {{{1, 0}, {2, 2}}}},
        ClipCase{"HugeSizes", INT_MIN + 2, INT_MIN + 2, INT_MAX, INT_MAX, 0, 0, {}},
        ClipCase{"HugeOffsets", 0, 0, INT_MAX, INT_MAX, INT_MAX - 1, INT_MAX - 1, {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(GfxTest, BitBltWithinOneBufferMovesTheOriginalPixels) {
    MemoryCanvas canvas(4, 1, kLayout565);
    Number(canvas.Pixels());
    // Source and destination overlap by two pixels. The row 1 2 3 4 must become 1 1 2 3; copying
    // in place from left to right would read pixels it had just overwritten and give 1 1 1 1.
    ASSERT_TRUE(gdi::BitBlt(canvas.dc, 1, 0, 3, 1, canvas.dc, 0, 0));
    EXPECT_EQ(canvas.Pixels().RawAt(0, 0), 1u);
    EXPECT_EQ(canvas.Pixels().RawAt(1, 0), 1u);
    EXPECT_EQ(canvas.Pixels().RawAt(2, 0), 2u);
    EXPECT_EQ(canvas.Pixels().RawAt(3, 0), 3u);
}

// One horizontal stretch of a row of greys. The expected values are compared from destination
// pixel 0 on, and pixels beyond the end of that list are not looked at.
struct StretchCase {
    const char* name;
    StretchMode mode;
    std::vector<int> source;  // one row of greys
    // A negative width mirrors the row.
    int dstWidth;
    std::vector<int> expected;
};

class StretchTest : public GfxTest, public ::testing::WithParamInterface<StretchCase> {};

TEST_P(StretchTest, ScalesARow) {
    const StretchCase& c = GetParam();
    const int sw = static_cast<int>(c.source.size());
    // Six columns are enough for the widest row of the table, PlainDoublingRepeats.
    MemoryCanvas src(sw, 1, kLayoutX8R8G8B8), dst(6, 1, kLayoutX8R8G8B8);
    for (int x = 0; x < sw; ++x) src.Pixels().SetColour(x, 0, Rgb(c.source[x], c.source[x], c.source[x]));
    // The call returns the mode it replaces. A fresh context starts in Plain, so this holds for
    // the Halftone rows as well.
    EXPECT_EQ(gdi::SetStretchBltMode(dst.dc, c.mode), StretchMode::Plain);
    // A block of negative width grows leftwards from its corner. Starting at 3 with width -3
    // covers columns 2, 1 and 0, so the mirrored result also begins at pixel 0.
    const int dx = c.dstWidth < 0 ? -c.dstWidth : 0;
    ASSERT_TRUE(gdi::StretchBlt(dst.dc, dx, 0, c.dstWidth, 1, src.dc, 0, 0, sw, 1));
    for (size_t i = 0; i < c.expected.size(); ++i) {
        const int v = c.expected[i];
        EXPECT_EQ(dst.Pixels().ColourAt(static_cast<int>(i), 0), Rgb(v, v, v)) << "pixel " << i;
    }
}

// Plain takes the source pixel under the centre of each destination pixel. For three to two the
// centres fall at 0.75 and 2.25, giving pixels 0 and 2, so 0 and 180. Halftone weighs by covered
// area, here 1.5 source pixels each: (0 + 90 * 0.5) / 1.5 = 30 and (90 * 0.5 + 180) / 1.5 = 150.
// Averages round to the nearest value, so 0 and 255 give 127.5 and then 128.
INSTANTIATE_TEST_SUITE_P(
    Modes, StretchTest,
    ::testing::Values(
        StretchCase{"PlainHalvingTakesTheCentres", StretchMode::Plain, {0, 255, 0, 255}, 2, {255, 255}},
        StretchCase{"HalftoneHalvingAverages", StretchMode::Halftone, {0, 255, 0, 255}, 2, {128, 128}},
        StretchCase{"HalftoneThreeToTwoWeighsByArea", StretchMode::Halftone, {0, 90, 180}, 2, {30, 150}},
        StretchCase{"PlainThreeToTwo", StretchMode::Plain, {0, 90, 180}, 2, {0, 180}},
        StretchCase{"HalftoneIsExactAtOneToOne", StretchMode::Halftone, {7, 200, 13}, 3, {7, 200, 13}},
        StretchCase{"HalftoneDoublingRepeats", StretchMode::Halftone, {40, 80}, 4, {40, 40, 80, 80}},
        StretchCase{"PlainDoublingRepeats", StretchMode::Plain, {40, 80, 120}, 6, {40, 40, 80, 80, 120, 120}},
        StretchCase{"NegativeWidthMirrors", StretchMode::Plain, {10, 20, 30}, -3, {30, 20, 10}},
        StretchCase{"HalftoneMirrors", StretchMode::Halftone, {0, 90, 180}, -2, {150, 30}}),
    [](const auto& info) { return std::string(info.param.name); });

// Each channel is 255 in two of the four source pixels, so its average is 510 / 4 = 127.5, rounded
// to 128. Averaging along one axis alone could not give this grey.
TEST_F(GfxTest, HalftoneAveragesBothAxesAndEveryChannel) {
    MemoryCanvas src(2, 2, kLayoutX8R8G8B8), dst(1, 1, kLayout565);
    src.Pixels().SetColour(0, 0, Rgb(255, 0, 0));
    src.Pixels().SetColour(1, 0, Rgb(0, 255, 0));
    src.Pixels().SetColour(0, 1, Rgb(0, 0, 255));
    src.Pixels().SetColour(1, 1, Rgb(255, 255, 255));
    gdi::SetStretchBltMode(dst.dc, StretchMode::Halftone);
    ASSERT_TRUE(gdi::StretchBlt(dst.dc, 0, 0, 1, 1, src.dc, 0, 0, 2, 2));
    // (128, 128, 128) narrowed to 5-6-5.
    EXPECT_EQ(dst.Pixels().RawAt(0, 0), (16u << 11) | (32u << 5) | 16u);
}

TEST_F(GfxTest, StretchReadsNothingOutsideTheSource) {
    MemoryCanvas src(2, 2, kLayoutX8R8G8B8), dst(4, 4, kLayoutX8R8G8B8);
    src.Pixels().SetColour(0, 0, Rgb(100, 100, 100));
    src.Pixels().SetColour(1, 0, Rgb(200, 200, 200));
    // Both modes draw into the same destination, so the second round also shows that the extreme
    // Plain requests of the first left pixels 2 and 3 of the top row black.
    for (StretchMode mode : {StretchMode::Plain, StretchMode::Halftone}) {
        gdi::SetStretchBltMode(dst.dc, mode);
        // The source block hangs half off the bitmap: only the part that
        // exists is drawn, the rest of the destination keeps its pixels.
        ASSERT_TRUE(gdi::StretchBlt(dst.dc, 0, 0, 4, 1, src.dc, 1, 0, 2, 1));
        // The source block covers columns 1 and 2, and each feeds two destination pixels. Column 1
        // holds 200 and fills pixels 0 and 1; column 2 does not exist, so pixels 2 and 3 stay 0.
        EXPECT_EQ(dst.Pixels().ColourAt(0, 0), Rgb(200, 200, 200));
        EXPECT_EQ(dst.Pixels().ColourAt(1, 0), Rgb(200, 200, 200));
        EXPECT_EQ(dst.Pixels().ColourAt(2, 0), 0u);
        EXPECT_EQ(dst.Pixels().ColourAt(3, 0), 0u);
        // Absurd requests are harmless.
        EXPECT_TRUE(gdi::StretchBlt(dst.dc, INT_MIN, INT_MIN, INT_MAX, INT_MAX, src.dc, 0, 0, 2, 2));
        // INT_MIN cannot be negated within an int, which makes it the hardest width to mirror. The
        // source rows run from INT_MIN to -2, so none of them exists.
        EXPECT_TRUE(gdi::StretchBlt(dst.dc, 0, 0, 4, 4, src.dc, INT_MAX, INT_MIN, INT_MIN, INT_MAX));
        // Each destination pixel spans about 500000 source pixels, nearly all of them missing. The
        // two real rows and columns lie somewhere in the middle of the block.
        EXPECT_TRUE(gdi::StretchBlt(dst.dc, 0, 0, 4, 4, src.dc, -1000000, -1000000, 2000001, 2000001));
        // A width of zero is a successful stretch that draws nothing, as it is for BitBlt.
        EXPECT_TRUE(gdi::StretchBlt(dst.dc, 0, 0, 0, 4, src.dc, 0, 0, 2, 2));
    }
}

// Setting a mode returns the previous one, so each call also checks what the call before it
// stored. Asking for Failed returns Failed and leaves Halftone in place, which the third call then
// reports.
TEST_F(GfxTest, StretchModeIsKeptPerContextAndBadModesAreRefused) {
    MemoryCanvas canvas(1, 1, kLayout565);
    EXPECT_EQ(gdi::SetStretchBltMode(canvas.dc, StretchMode::Halftone), StretchMode::Plain);
    EXPECT_EQ(gdi::SetStretchBltMode(canvas.dc, StretchMode::Failed), StretchMode::Failed);
    EXPECT_EQ(gdi::SetStretchBltMode(canvas.dc, StretchMode::Plain), StretchMode::Halftone);
    EXPECT_EQ(gdi::SetStretchBltMode(nullptr, StretchMode::Plain), StretchMode::Failed);
}

TEST_F(GfxTest, DesktopWindowContextsDrawOnTheScreen) {
    // Window 0 and the desktop window both stand for the whole screen.
    for (WindowId window : {WindowId{0}, DesktopWindow()}) {
        gdi::Dc* dc = gdi::GetWindowDC(window);
        ASSERT_NE(dc, nullptr);
        // The last pixel of the fixture's 320 by 240 desktop. Column 320, read below, is the first
        // one outside.
        EXPECT_EQ(gdi::SetPixel(dc, 319, 239, Rgb(255, 255, 255)), Rgb(255, 255, 255));
        EXPECT_EQ(Screen().desktop.RawAt(319, 239), 0x00FFFFFFu);
        EXPECT_EQ(gdi::GetPixel(dc, 320, 0), kInvalidColour);
        // Makes the pixel black again, so the second window id has to draw it itself to pass.
        Screen().desktop.SetRaw(319, 239, 0);
        gdi::ReleaseWindowDC(window, dc);
    }
}

// A window context is asked for on every frame: a released one is kept for
// the next, with none of its state, and a stale pointer to it is refused.
TEST_F(GfxTest, WindowContextsComeAndGoWithoutLeftovers) {
    // Counts are compared with this starting value, not with zero, so contexts that already exist
    // do not matter.
    const int live = gdi::LiveContexts();
    gdi::Dc* first = gdi::GetWindowDC(DesktopWindow());
    ASSERT_NE(first, nullptr);
    gdi::SetTextColor(first, Rgb(1, 2, 3));
    gdi::ReleaseWindowDC(DesktopWindow(), first);
    EXPECT_EQ(gdi::LiveContexts(), live);
    EXPECT_EQ(gdi::BitsPerPixel(first), 0) << "a released context is no handle";
    // A released context must refuse drawing even though the caller still holds the pointer.
    EXPECT_EQ(gdi::SetPixel(first, 0, 0, Rgb(255, 255, 255)), kInvalidColour);

    gdi::Dc* a = gdi::GetWindowDC(DesktopWindow());
    gdi::Dc* b = gdi::GetWindowDC(DesktopWindow());
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    // Two contexts held at the same time must be separate objects, even though a released one may
    // be handed out again.
    EXPECT_NE(a, b);
    EXPECT_EQ(gdi::LiveContexts(), live + 2);
    // The setter returns the previous colour. Black is the starting value, so the (1, 2, 3) set
    // before the release has not carried over.
    EXPECT_EQ(gdi::SetTextColor(a, Rgb(9, 9, 9)), Rgb(0, 0, 0)) << "no state from the last one";
    EXPECT_EQ(gdi::BitsPerPixel(a), 32);
    gdi::ReleaseWindowDC(DesktopWindow(), a);
    gdi::ReleaseWindowDC(DesktopWindow(), b);
    gdi::ReleaseWindowDC(DesktopWindow(), b);  // twice: refused quietly
    // If the second release of b were counted, this would come out one below the starting value.
    EXPECT_EQ(gdi::LiveContexts(), live);
}

TEST_F(GfxTest, AProgramWindowDrawsInsideItsClientAreaOnTheDesktop) {
    const WindowId window = Popup(100, 50, 20, 10);
    // The test below turns client coordinates into screen coordinates with this origin, so it must
    // be exact before anything is drawn.
    ASSERT_EQ(ClientOrigin(window), (Point{100, 50}));
    gdi::Dc* dc = gdi::GetWindowDC(window);
    MemoryCanvas white(40, 40, kLayoutX8R8G8B8);
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 40; ++x) white.Pixels().SetColour(x, y, Rgb(255, 255, 255));
    // In client coordinates the white block covers -10 to 29 on both axes and so spills over all
    // four sides of the 20 by 10 client area. Unclipped, it would paint screen columns 90 to 129
    // and rows 40 to 79.
    ASSERT_TRUE(gdi::BitBlt(dc, -10, -10, 40, 40, white.dc, 0, 0));
    int changed = 0;
    for (int y = 0; y < 240; ++y) {
        for (int x = 0; x < 320; ++x) {
            const bool inside = x >= 100 && x < 120 && y >= 50 && y < 60;
            EXPECT_EQ(Screen().desktop.RawAt(x, y) != 0, inside) << x << "," << y;
            changed += Screen().desktop.RawAt(x, y) != 0;
        }
    }
    // 20 * 10 pixels, the whole client area and nothing else.
    EXPECT_EQ(changed, 200);
    EXPECT_EQ(gdi::GetPixel(dc, 0, 0), Rgb(255, 255, 255));
    // Client column 20 is a valid place on the desktop but the first one outside this window, so
    // reading is clipped as well.
    EXPECT_EQ(gdi::GetPixel(dc, 20, 0), kInvalidColour);
    // Drawing straight onto the desktop does not count as presenting a picture; that happens for
    // windows with a buffer of their own.
    EXPECT_EQ(LastPresented(), nullptr);
    gdi::ReleaseWindowDC(window, dc);
}

TEST_F(GfxTest, AWindowWithItsOwnPixelsDrawsThereAndShowsTheCopy) {
    const WindowId host = wm::AddForeignWindow("host", "preview", Rect{10, 10, 162, 122});
    ASSERT_NE(host, 0u);
    // The buffer has the size of the window's rectangle: 162 - 10 = 152 and 122 - 10 = 112.
    ASSERT_TRUE(SetWindowPixels(host, 152, 112));
    gdi::Dc* dc = gdi::GetWindowDC(host);
    MemoryCanvas src(2, 2, kLayoutX8R8G8B8);
    src.Pixels().SetColour(1, 1, Rgb(9, 8, 7));
    // Each source pixel grows to 76 by 56, so the coloured pixel (1, 1) fills the bottom right
    // quarter, including (151, 111).
    ASSERT_TRUE(gdi::StretchBlt(dc, 0, 0, 152, 112, src.dc, 0, 0, 2, 2));
    EXPECT_EQ(LastPresented(), WindowPixels(host));
    EXPECT_EQ(WindowPixels(host)->ColourAt(151, 111), Rgb(9, 8, 7));
    // The window's own buffer takes the drawing, and the desktop behind it stays black.
    for (uint8_t byte : Screen().desktop.bytes) ASSERT_EQ(byte, 0);
    gdi::ReleaseWindowDC(host, dc);
    // Dropping the pixels keeps the shown picture readable.
    DropWindowPixels(host);
    ASSERT_NE(LastPresented(), nullptr);
    EXPECT_EQ(LastPresented()->ColourAt(151, 111), Rgb(9, 8, 7));
}

TEST_F(GfxTest, WindowContextsReportTheCurrentDepth) {
    const WindowId window = Popup(0, 0, 10, 10);
    for (int depth : {8, 16, 24, 32}) {
        ASSERT_TRUE(ResetScreen(64, 48, depth));
        // Takes in the screen, an ordinary window and an id no window was made for. They all get a
        // context with the depth of the screen.
        for (WindowId w : {WindowId{0}, DesktopWindow(), window, WindowId{987654}}) {
            gdi::Dc* dc = gdi::GetWindowDC(w);
            // The reported depth is the one asked of ResetScreen, not the storage size: a 24-bit
            // desktop keeps 32-bit pixels and still answers 24.
            EXPECT_EQ(gdi::BitsPerPixel(dc), depth) << w;
            gdi::ReleaseWindowDC(w, dc);
        }
    }
    // The loop leaves a 32-bit desktop. Once a mode is set, its depth takes over, so the same
    // window now answers 16.
    Screen().modeSet = true;
    Screen().modeDepth = 16;
    gdi::Dc* dc = gdi::GetWindowDC(window);
    EXPECT_EQ(gdi::BitsPerPixel(dc), 16);
    gdi::ReleaseWindowDC(window, dc);
}

TEST_F(GfxTest, ResetScreenMakesTheDesktopOfEachDepth) {
    struct Row {
        int depth;
        PixelLayout layout;
    };
    // Depths 24 and 32 share one layout, so the layout alone cannot tell them apart and
    // desktopDepth has to remember the request.
    for (const Row& row : {Row{8, kLayout8}, Row{16, kLayout565}, Row{24, kLayoutX8R8G8B8}, Row{32, kLayoutX8R8G8B8}}) {
        ASSERT_TRUE(ResetScreen(30, 20, row.depth));
        EXPECT_EQ(Screen().desktop.layout, row.layout);
        EXPECT_EQ(Screen().desktopDepth, row.depth);
        EXPECT_EQ(CurrentDepth(), row.depth);
        EXPECT_EQ(Screen().desktop.width, 30);
    }
    // The last round was 32-bit, and the palette of the earlier 8-bit desktop must not linger.
    EXPECT_EQ(Screen().desktop.palette.size(), 0u);
    ASSERT_TRUE(ResetScreen(30, 20, 8));
    // An 8-bit desktop starts with a grey ramp, where the entry's index is its brightness.
    EXPECT_EQ(Screen().desktop.palette[200], Rgb(200, 200, 200));
    // Zero width, two unsupported depths and a side one past the limit. The width of 30 checked
    // afterwards shows that a refused reset keeps the existing desktop.
    for (auto [w, h, d] : {std::tuple{0, 10, 32}, {10, 10, 15}, {10, 10, 0}, {kMaxSide + 1, 10, 16}})
        EXPECT_FALSE(ResetScreen(w, h, d));
    EXPECT_EQ(Screen().desktop.width, 30);
}

TEST_F(GfxTest, MemoryContextsStartWithOnePixelInTheLayoutTheyAreLike) {
    ASSERT_TRUE(ResetScreen(64, 48, 16));
    // With null the new context is like the screen, here 5-6-5.
    gdi::Dc* dc = gdi::CreateCompatibleDC(nullptr);
    // Before a bitmap is selected there is a single pixel, so (0, 0) can be read and (1, 0)
    // cannot.
    EXPECT_NE(gdi::GetPixel(dc, 0, 0), kInvalidColour);
    EXPECT_EQ(gdi::GetPixel(dc, 1, 0), kInvalidColour);
    gdi::Bitmap* bitmap = gdi::CreateCompatibleBitmap(dc, 5, 4);
    ASSERT_NE(bitmap, nullptr);
    EXPECT_EQ(gdi::BitmapPixels(bitmap)->layout, kLayout565);
    int w = 0, h = 0;
    EXPECT_TRUE(gdi::GetBitmapSize(bitmap, w, h));
    EXPECT_EQ(w, 5);
    EXPECT_EQ(h, 4);

    MemoryCanvas like(2, 2, kLayout555);
    gdi::Dc* second = gdi::CreateCompatibleDC(like.dc);
    // The layout passes through two steps, from the 5-5-5 canvas to the second context and on to
    // its bitmap, although the screen is 5-6-5.
    gdi::Bitmap* other = gdi::CreateCompatibleBitmap(second, 3, 3);
    EXPECT_EQ(gdi::BitmapPixels(other)->layout, kLayout555);

    // Empty, negative and oversized requests give null, so callers have to check the result.
    for (auto [bw, bh] : {std::pair{0, 3}, {3, 0}, {-2, 3}, {kMaxSide + 1, 1}})
        EXPECT_EQ(gdi::CreateCompatibleBitmap(dc, bw, bh), nullptr);
    EXPECT_TRUE(gdi::DeleteBitmap(other));
    EXPECT_TRUE(gdi::DeleteBitmap(bitmap));
    EXPECT_TRUE(gdi::DeleteDC(second));
    EXPECT_TRUE(gdi::DeleteDC(dc));
}

TEST_F(GfxTest, CompatibleBitmapsOfAPalettizedScreenKeepItsPalette) {
    ASSERT_TRUE(ResetScreen(16, 16, 8));
    // Makes one entry differ from the grey ramp, so that a bitmap with a default palette would be
    // noticed.
    Screen().desktop.palette[3] = Rgb(255, 0, 0);
    gdi::Bitmap* bitmap = gdi::CreateCompatibleBitmap(nullptr, 4, 4);
    ASSERT_NE(bitmap, nullptr);
    EXPECT_EQ(gdi::BitmapPixels(bitmap)->layout, kLayout8);
    EXPECT_EQ(gdi::BitmapPixels(bitmap)->palette, Screen().desktop.palette);
    gdi::Dc* dc = gdi::CreateCompatibleDC(nullptr);
    gdi::Bitmap* original = gdi::SelectBitmap(dc, bitmap);
    // The nearest entry wins. Red is off by 5 and 10, a squared distance of 125, far closer than
    // any grey, so index 3 is stored and its exact colour is returned.
    EXPECT_EQ(gdi::SetPixel(dc, 0, 0, Rgb(250, 10, 0)), Rgb(255, 0, 0));
    EXPECT_EQ(gdi::BitmapPixels(bitmap)->RawAt(0, 0), 3u);
    // The bitmap has to leave the context first, as DeleteBitmap refuses one that is still
    // selected.
    gdi::SelectBitmap(dc, original);
    gdi::DeleteDC(dc);
    gdi::DeleteBitmap(bitmap);
}

TEST_F(GfxTest, ASelectedBitmapCannotBeDeletedOrSelectedTwice) {
    gdi::Dc* a = gdi::CreateCompatibleDC(nullptr);
    gdi::Dc* b = gdi::CreateCompatibleDC(nullptr);
    gdi::Bitmap* bitmap = gdi::CreateDibSection(8, 8, kLayoutX8R8G8B8);
    // Selecting returns the bitmap that was there before. It has to be kept, because selecting it
    // again is what frees this one.
    gdi::Bitmap* originalA = gdi::SelectBitmap(a, bitmap);
    ASSERT_NE(originalA, nullptr);
    // A bitmap belongs to at most one context at a time, so b is refused while a holds it.
    EXPECT_EQ(gdi::SelectBitmap(b, bitmap), nullptr);
    EXPECT_FALSE(gdi::DeleteBitmap(bitmap));
    EXPECT_EQ(gdi::SelectBitmap(a, originalA), bitmap);
    EXPECT_TRUE(gdi::DeleteBitmap(bitmap));
    EXPECT_FALSE(gdi::DeleteBitmap(bitmap));  // already gone: refused, not followed
    EXPECT_EQ(gdi::BitmapPixels(bitmap), nullptr);
    // Deleting a context lets go of the bitmap selected in it.
    gdi::Bitmap* kept = gdi::CreateDibSection(2, 2, kLayout565);
    gdi::SelectBitmap(b, kept);
    EXPECT_TRUE(gdi::DeleteDC(b));
    EXPECT_TRUE(gdi::DeleteBitmap(kept));
    EXPECT_TRUE(gdi::DeleteDC(a));
    EXPECT_FALSE(gdi::DeleteDC(a));
}

TEST_F(GfxTest, NullAndDeadHandlesFailQuietly) {
    gdi::Dc* dead = gdi::CreateCompatibleDC(nullptr);
    gdi::DeleteDC(dead);
    // Null and a deleted context have to give the same failure value from each call in this loop.
    for (gdi::Dc* dc : {static_cast<gdi::Dc*>(nullptr), dead}) {
        EXPECT_EQ(gdi::BitsPerPixel(dc), 0);
        EXPECT_FALSE(gdi::BitBlt(dc, 0, 0, 1, 1, dc, 0, 0));
        EXPECT_FALSE(gdi::StretchBlt(dc, 0, 0, 1, 1, dc, 0, 0, 1, 1));
        EXPECT_EQ(gdi::GetPixel(dc, 0, 0), kInvalidColour);
        EXPECT_EQ(gdi::SetPixel(dc, 0, 0, 0), kInvalidColour);
        EXPECT_EQ(gdi::SetTextColor(dc, 0), kInvalidColour);
        EXPECT_EQ(gdi::GetTextColor(dc), kInvalidColour);
        EXPECT_EQ(gdi::SetBkColor(dc, 0), kInvalidColour);
        EXPECT_EQ(gdi::SelectBitmap(dc, nullptr), nullptr);
        EXPECT_EQ(gdi::SelectFont(dc, nullptr), nullptr);
        EXPECT_FALSE(gdi::TextOut(dc, 0, 0, "a", 1));
        Rect r{0, 0, 10, 10};
        EXPECT_EQ(gdi::DrawText(dc, "a", -1, r, 0), 0);
        // Null is left out here because it is a valid argument for both calls and means the
        // screen. A dead context is refused instead of being treated like null.
        if (dc) {
            EXPECT_EQ(gdi::CreateCompatibleDC(dc), nullptr);
            EXPECT_EQ(gdi::CreateCompatibleBitmap(dc, 2, 2), nullptr);
        }
        EXPECT_FALSE(gdi::DeleteDC(dc));
        gdi::ReleaseWindowDC(0, dc);
    }
    int w = 0, h = 0;
    EXPECT_FALSE(gdi::GetBitmapSize(nullptr, w, h));
    EXPECT_FALSE(gdi::DeleteBitmap(nullptr));
    EXPECT_EQ(gdi::BitmapPixels(nullptr), nullptr);
    EXPECT_FALSE(gdi::DeleteFont(nullptr));
    EXPECT_EQ(gdi::CreateBufferDC(nullptr), nullptr);
    EXPECT_EQ(gdi::LoadBitmapFile(nullptr), nullptr);
    EXPECT_EQ(gdi::LoadBitmapResource(nullptr), nullptr);
}

TEST_F(GfxTest, ContextsCanBeRefusedByFault) {
    const int live = gdi::LiveContexts();
    gdi::InjectedGdiFaults().failWindowDC = true;
    EXPECT_EQ(gdi::GetWindowDC(DesktopWindow()), nullptr);
    gdi::Dc* memory = gdi::CreateCompatibleDC(nullptr);
    ASSERT_NE(memory, nullptr) << "memory contexts are a fault of their own";
    EXPECT_EQ(gdi::LiveContexts(), live + 1);
    EXPECT_TRUE(gdi::DeleteDC(memory));

    // Clears the first fault before setting the second, so each half of the test runs with one
    // fault at a time.
    gdi::ResetGdiFaults();
    gdi::InjectedGdiFaults().failCreateDC = true;
    gdi::Dc* screen = gdi::GetWindowDC(DesktopWindow());
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(gdi::CreateCompatibleDC(screen), nullptr);
    EXPECT_EQ(gdi::CreateCompatibleDC(nullptr), nullptr);
    // The one extra context is the window context held above; the two refused calls add nothing to
    // the count.
    EXPECT_EQ(gdi::LiveContexts(), live + 1) << "a refused context leaves nothing behind";
    gdi::ReleaseWindowDC(DesktopWindow(), screen);
    EXPECT_EQ(gdi::LiveContexts(), live);

    gdi::ResetGdiFaults();
    EXPECT_FALSE(gdi::InjectedGdiFaults().failWindowDC);
    EXPECT_FALSE(gdi::InjectedGdiFaults().failCreateDC);
    memory = gdi::CreateCompatibleDC(nullptr);
    EXPECT_NE(memory, nullptr);
    gdi::DeleteDC(memory);
}

// Starting values are black text on a white, opaque background. The setters return the value they
// replace, so most defaults are read through the first call that changes them.
TEST_F(GfxTest, ColourStateOfAFreshContext) {
    MemoryCanvas canvas(1, 1, kLayoutX8R8G8B8);
    EXPECT_EQ(gdi::GetTextColor(canvas.dc), Rgb(0, 0, 0));
    EXPECT_EQ(gdi::SetTextColor(canvas.dc, Rgb(1, 2, 3)), Rgb(0, 0, 0));
    EXPECT_EQ(gdi::GetTextColor(canvas.dc), Rgb(1, 2, 3));
    EXPECT_EQ(gdi::SetBkColor(canvas.dc, Rgb(4, 5, 6)), Rgb(255, 255, 255));
    EXPECT_EQ(gdi::SetBkMode(canvas.dc, gdi::BkMode::Transparent), gdi::BkMode::Opaque);
    EXPECT_EQ(gdi::SetBkMode(canvas.dc, gdi::BkMode::Opaque), gdi::BkMode::Transparent);
}

TEST(GdiChars, OnlyAsciiLettersAndDigitsAreAlphanumeric) {
    int count = 0;
    // Walks all 256 byte values, including those that turn negative where char is signed.
    for (int c = 0; c < 256; ++c) {
        const bool expected = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
        EXPECT_EQ(gdi::IsCharAlphaNumeric(static_cast<char>(c)), expected) << c;
        count += expected;
    }
    // 10 digits and twice 26 letters.
    EXPECT_EQ(count, 62);
    EXPECT_FALSE(gdi::IsCharAlphaNumeric('\xB1'));  // a half-width katakana
}

}  // namespace
}  // namespace plat::testing
