// The shade (mean of the four neighbours, in place, in one pass) and the
// colour fill.
#include <algorithm>

#include "tests/system/effects_fixture.hpp"

namespace tolvi::fxtest {
namespace {

// The pass written out plainly: rows from the top, each from the left, on
// the picture being changed, so the left and upper neighbours are new ones.
Picture ShadeModel(Picture p, int x, int y, int w, int h, bool sixteen) {
    // The layout comes from the global gPixelFormat at the moment of the call, so the model must
    // run while the display it describes is still open.
    const PixelFormat& f = gPixelFormat;
    // The loops stop one pixel short of each edge, so the outer frame is read and left as it was.
    // With w or h below 3 the body never runs and the copy comes back unchanged.
    for (int j = 1; j < h - 1; ++j)
        for (int i = 1; i < w - 1; ++i) {
            const int px = x + i, py = y + j;
            const uint32_t n[4] = {p.at(px - 1, py), p.at(px + 1, py), p.at(px, py - 1), p.at(px, py + 1)};
            Rgb sum;
            for (uint32_t v : n) {
                // In 16-bit modes the mean is taken on five-bit values, so green's lowest bit is
                // lost before the sum. Whole green fields would give other results.
                const Rgb c = sixteen ? Reduce(f, v) : Split(f, v);
                sum.r += c.r;
                sum.g += c.g;
                sum.b += c.b;
            }
            // The division comes after the sum and drops the remainder: neighbours 63, 63, 0 and 0
            // give 126 / 4 = 31. Dividing each neighbour first would give 15 + 15 = 30.
            const Rgb mean{sum.r / 4, sum.g / 4, sum.b / 4};
            p.at(px, py) = sixteen ? JoinReduced(f, mean) : Join(f, mean);
        }
    return p;
}

class ShadeTest : public EffectsTest {
protected:
    int Shade(int x, int y, int w, int h) { return Sixteen() ? ShadeRect16(x, y, w, h) : ShadeRect(x, y, w, h); }
};

TEST_P(ShadeTest, RandomPicturesMatchThePassWrittenOut) {
    plat::dd::Surface* target = MakeTarget(37, 23);
    struct Area {
        int x, y, w, h;
    };
    // An area keeps a frame of one pixel, so 3x3 at (5, 5) writes only (6, 6), the width of 4
    // writes columns 11 and 12, and 35x3 writes the single row y = 2.
    const Area areas[] = {{0, 0, 37, 23}, {3, 2, 20, 15}, {5, 5, 3, 3}, {10, 4, 4, 17}, {1, 1, 35, 3}};
    for (const Area& a : areas) {
        const Picture before = RandomPicture(37, 23, 5);
        // The shade works in place, so the target needs a fresh picture for each area. Otherwise
        // the model would start from other pixels than the library.
        Write(target, before);
        EXPECT_EQ(Shade(a.x, a.y, a.w, a.h), 1);
        EXPECT_TRUE(SamePicture(ShadeModel(before, a.x, a.y, a.w, a.h, Sixteen()), Read(target)))
            << "area " << a.x << "," << a.y << " " << a.w << "x" << a.h;
    }
}

TEST_P(ShadeTest, FrameIsReadButNeverWritten) {
    plat::dd::Surface* target = MakeTarget(16, 12);
    const Picture before = RandomPicture(16, 12, 0);
    Write(target, before);
    ASSERT_EQ(Shade(2, 1, 10, 8), 1);
    const Picture after = Read(target);
    for (int y = 0; y < 12; ++y)
        for (int x = 0; x < 16; ++x) {
            // The area covers columns 2 to 11 and rows 1 to 8. Without its frame that leaves
            // columns 3 to 10 and rows 2 to 7, which this test does not check.
            const bool inside = x > 2 && x < 11 && y > 1 && y < 8;
            if (!inside) {
                EXPECT_EQ(after.at(x, y), before.at(x, y)) << x << "," << y;
            }
        }
}

TEST_P(ShadeTest, UniformAreaIsUnchanged) {
    plat::dd::Surface* target = MakeTarget(9, 7);
    // Four equal values divide back exactly, as in 4 * 51 / 4 = 51 for the byte 0x33. The colour
    // must also survive being written again: the 16-bit one is built by JoinReduced, so green has
    // no lowest bit to lose, and the 32-bit one has byte 3 clear.
    const uint32_t colour = Sixteen() ? JoinReduced(gPixelFormat, {17, 9, 30}) : 0x00336699;
    Fill(target, colour);
    ASSERT_EQ(Shade(0, 0, 9, 7), 1);
    EXPECT_TRUE(SamePicture(Picture(9, 7, colour), Read(target)));
}

TEST_P(ShadeTest, ThreeByThreeChangesOnlyTheCentre) {
    plat::dd::Surface* target = MakeTarget(3, 3);
    // Pixels are listed row by row, so entries 1, 3, 5 and 7 are the upper, left, right and lower
    // neighbours. The corners are 0 and the centre is white; neither may enter the mean.
    Picture before(3, 3);
    if (Sixteen()) {
        before.px = {0, JoinReduced(gPixelFormat, {4, 8, 12}), 0, JoinReduced(gPixelFormat, {1, 2, 3}), 0xFFFF,
                     JoinReduced(gPixelFormat, {31, 31, 31}), 0, JoinReduced(gPixelFormat, {2, 2, 2}), 0};
    } else {
        before.px = {0, 0x0004080C, 0, 0x00010203, 0xFFFFFFFF, 0x00FFFFFF, 0, 0x00020202, 0};
    }
    Write(target, before);
    ASSERT_EQ(Shade(0, 0, 3, 3), 1);
    // In bytes the sums are 4+1+255+2 = 262, 8+2+255+2 = 267 and 12+3+255+2 = 272, so the means
    // are 65, 66 and 68, or 0x41, 0x42 and 0x44. Byte 3 of the old centre, 0xFF, comes out as 0.
    Picture expected = before;
    // (4+1+31+2)/4, (8+2+31+2)/4, (12+3+31+2)/4 in reduced values; bytes likewise.
    expected.at(1, 1) = Sixteen() ? JoinReduced(gPixelFormat, {9, 10, 12}) : 0x00414244;
    EXPECT_TRUE(SamePicture(expected, Read(target)));
}

TEST_P(ShadeTest, AreasUnderThreePixelsLeaveTheSurfaceAlone) {
    plat::dd::Surface* target = MakeTarget(8, 8);
    const Picture before = RandomPicture(8, 8, 0);
    Write(target, before);
    // Every pair has a side below 3, so there is no inner pixel. Zero and negative sizes count as
    // nothing to do and return 1, not as a failure.
    for (const auto& [w, h] : {std::pair{2, 8}, {8, 2}, {1, 1}, {0, 5}, {-4, 6}, {6, -1}}) {
        EXPECT_EQ(Shade(0, 0, w, h), 1);
        EXPECT_TRUE(SamePicture(before, Read(target))) << w << "x" << h;
    }
}

// The shade has no clipping; an area reaching off the surface is cut to it.
TEST_P(ShadeTest, AreaOffTheSurfaceIsCutToIt) {
    plat::dd::Surface* target = MakeTarget(10, 9);
    const Picture before = RandomPicture(10, 9, 0);
    Write(target, before);
    // The frame belongs to the area after cutting, so row 0 and column 0 of the surface stay
    // unchanged although the requested area began outside them.
    ASSERT_EQ(Shade(-3, -2, 100, 100), 1);
    EXPECT_TRUE(SamePicture(ShadeModel(before, 0, 0, 10, 9, Sixteen()), Read(target)));
    // Only (-100, -100) leaves something to shade, the whole surface. The others start at or
    // beyond the right or lower edge, except the last, whose right edge is -2147483647 +
    // 2147483647 = 0.
    for (const auto& [x, y] : {std::pair{10, 0}, {0, 9}, {-100, -100}, {2147483600, 2147483600}, {-2147483647, 3}}) {
        Write(target, before);
        EXPECT_EQ(Shade(x, y, 2147483647, 2147483647), 1);
        const int cx = std::max(x, 0), cy = std::max(y, 0);
        // The far edge is added in 64 bits, because 2147483600 + 2147483647 does not fit an int. A
        // start beyond the surface gives a negative width here, which the test for 3 below turns
        // away.
        const int64_t cw = std::min<int64_t>(int64_t{x} + 2147483647, 10) - cx;
        const int64_t ch = std::min<int64_t>(int64_t{y} + 2147483647, 9) - cy;
        const Picture expected = (cw >= 3 && ch >= 3) ? ShadeModel(before, cx, cy, int(cw), int(ch), Sixteen()) : before;
        EXPECT_TRUE(SamePicture(expected, Read(target))) << x << "," << y;
    }
}

TEST_P(ShadeTest, FailedLockReturnsZeroAndLeavesTheSurface) {
    plat::dd::Surface* target = MakeTarget(6, 6);
    const Picture before = RandomPicture(6, 6, 0);
    Write(target, before);
    // This switch is shared state and stays on until cleared, so it goes off again before the
    // surface is read back.
    plat::dd::InjectedFaults().failLocks = true;
    EXPECT_EQ(Shade(0, 0, 6, 6), 0);
    plat::dd::InjectedFaults().failLocks = false;
    EXPECT_TRUE(Unlocked(target));
    EXPECT_TRUE(SamePicture(before, Read(target)));
    // A missing target gives the same 0 as a failed lock.
    gDisplay.TargetSurface = nullptr;
    EXPECT_EQ(Shade(0, 0, 6, 6), 0);
}

INSTANTIATE_TEST_SUITE_P(Layouts, ShadeTest, testing::ValuesIn(kAllModes), ModeName);

// Each test opens its own layout; the parameter is the path.
class ShadePathTest : public testing::TestWithParam<bool>, public EffectsFixture {
protected:
    void TearDown() override { Close(); }
};

// One white pixel at (5, 5) on black, shaded over (0, 0, 12, 12).
TEST_P(ShadePathTest, SingleWhitePixelSpreadsRightAndDown) {
    Open({32, GetParam()});
    plat::dd::Surface* target = MakeTarget(12, 12);
    Picture before(12, 12);
    before.at(5, 5) = 0x00FFFFFF;
    Write(target, before);
    ASSERT_EQ(ShadeRect(0, 0, 12, 12), 1);
    Picture expected(12, 12);
    // Each pixel is the sum of its new left and upper and old right and lower neighbours, divided
    // by 4. (5, 4) and (4, 5) see the white pixel: 255 / 4 = 63. Then (5, 5) is (63 + 63) / 4 =
    // 31, (6, 4) is 63 / 4 = 15 and (6, 5) is (31 + 15) / 4 = 11. The light dies out at column and
    // row 8, where 3 / 4 = 0.
    const struct {
        int x, y;
        uint32_t v;
    } lit[] = {{5, 4, 63}, {4, 5, 63}, {5, 5, 31}, {6, 4, 15}, {4, 6, 15}, {6, 5, 11}, {5, 6, 11}, {6, 6, 5},
               {7, 4, 3},  {7, 5, 3},  {4, 7, 3},  {5, 7, 3},  {7, 6, 2}, {6, 7, 2},  {7, 7, 1}};
    // The multiplication copies the gray value into the three colour bytes: 31 becomes 0x1F1F1F.
    for (const auto& p : lit) expected.at(p.x, p.y) = p.v * 0x010101;
    EXPECT_TRUE(SamePicture(expected, Read(target)));
}

TEST_P(ShadePathTest, FiveSixFiveGreenKeepsItsLowestBitClear) {
    Open({16, GetParam()});
    plat::dd::Surface* target = MakeTarget(20, 20);
    Picture before(20, 20, 0x07E0);  // green 63 everywhere
    Write(target, before);
    ASSERT_EQ(ShadeRect16(0, 0, 20, 20), 1);
    const Picture after = Read(target);
    // Green 63 reduces to 31, the mean of four is 31, and it is written back as 62. The loop
    // leaves out the frame, which still holds 63.
    for (int y = 1; y < 19; ++y)
        for (int x = 1; x < 19; ++x) EXPECT_EQ(after.at(x, y), 62u << 5) << x << "," << y;
    Write(target, RandomPicture(20, 20, 0));
    ASSERT_EQ(ShadeRect16(0, 0, 20, 20), 1);
    const Picture random = Read(target);
    for (int y = 1; y < 19; ++y)
        for (int x = 1; x < 19; ++x) EXPECT_EQ(random.at(x, y) & 0x20, 0u) << x << "," << y;
}

// A 32-bit display with red in byte 0, and the 5-5-5 layout.
TEST_P(ShadePathTest, OtherFormatsMatchThePassWrittenOut) {
    for (const PixelFormat* format : {&kFormat8888Bgr, &kFormat555}) {
        // The format is recognised by its address, and the answer picks the depth, the library
        // call and the model's arithmetic together.
        const bool sixteen = format == &kFormat555;
        Open({sixteen ? 16 : 32, GetParam()}, format);
        plat::dd::Surface* target = MakeTarget(19, 13);
        const Picture before = RandomPicture(19, 13, 0);
        Write(target, before);
        ASSERT_EQ(sixteen ? ShadeRect16(1, 2, 17, 10) : ShadeRect(1, 2, 17, 10), 1);
        EXPECT_TRUE(SamePicture(ShadeModel(before, 1, 2, 17, 10, sixteen), Read(target)));
        // Each format needs its own display. TearDown calls Close once more after the last round,
        // so Close has to bear a second call.
        Close();
    }
}

INSTANTIATE_TEST_SUITE_P(Paths, ShadePathTest, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& i) { return i.param ? "Packed" : "Scalar"; });

class ColorFillTest : public testing::Test, public EffectsFixture {
protected:
    void TearDown() override { Close(); }
};

TEST_F(ColorFillTest, FillValueFollowsTheLayout) {
    const struct {
        int depth;
        const PixelFormat* format;
        uint32_t expected;
    } cases[] = {
        {16, &kFormat565, 0x0042},          // red 0, green 8 >> 3 = 1 at bit 6, blue 16 >> 3 = 2
        {16, &kFormat555, 0x0022},          // green 1 at bit 5
        {32, &kFormat8888, 0x00000810},     // R 0, G 8, B 16
        {32, &kFormat8888Bgr, 0x00100800},  // red in byte 0
    };
    // The fill colour carries red in byte 0, whatever the display's layout: 0x00100800 is red 0,
    // green 8, blue 16.
    for (const auto& c : cases) {
        Open({c.depth, false}, c.format);
        plat::dd::Surface* target = MakeTarget(6, 4);
        // The last two coordinates are the right and bottom edges, not a size, and are themselves
        // left out: columns 1 to 3 and rows 1 to 2 are filled.
        EXPECT_EQ(ColorFillRect(1, 1, 4, 3, 0x00100800), plat::dd::Result::Ok);
        Picture expected(6, 4);
        for (int y = 1; y < 3; ++y)
            for (int x = 1; x < 4; ++x) expected.at(x, y) = c.expected;
        EXPECT_TRUE(SamePicture(expected, Read(target))) << c.depth;
        Close();
    }
}

TEST_F(ColorFillTest, RefusedRectangleLeavesTheSurface) {
    Open({32, false});
    plat::dd::Surface* target = MakeTarget(6, 4);
    // Unlike the shade, the fill does not cut a rectangle to the surface. One column too far to
    // the left, or a right edge of 7 on a width of 6, refuses the whole fill.
    EXPECT_NE(ColorFillRect(-1, 0, 3, 3, 0x00FFFFFF), plat::dd::Result::Ok);
    EXPECT_NE(ColorFillRect(0, 0, 7, 3, 0x00FFFFFF), plat::dd::Result::Ok);
    EXPECT_TRUE(SamePicture(Picture(6, 4), Read(target)));
    gDisplay.TargetSurface = nullptr;
    EXPECT_NE(ColorFillRect(0, 0, 1, 1, 0x00FFFFFF), plat::dd::Result::Ok);
}

}  // namespace
}  // namespace tolvi::fxtest
