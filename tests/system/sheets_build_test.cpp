// Building the flake sheets: sizes, the averaged and shifted large cells,
// the cell boxes, the rows by phase and the columns by half pixels.
#include <gtest/gtest.h>

#include "tests/system/sheets_fixture.hpp"

namespace tolvi::sheetstest {
namespace {

TEST(FrameOfPhase, RowsRunUpAndBackInTwentyDegreeSteps) {
    gSheets = FlakeSheets{};
    BuildFrameOfPhase();
    struct Span {
        int first, last, row;
    };
    for (Span s : {Span{0, 19, 0}, Span{20, 39, 1}, Span{160, 179, 8}, Span{180, 199, 9}, Span{200, 219, 8},
                   Span{320, 339, 2}, Span{340, 359, 1}}) {
        for (int p = s.first; p <= s.last; ++p) EXPECT_EQ(FrameRowOfPhase(p), s.row) << "phase " << p;
    }
    // Rows 0 and 9 last 20 degrees, every other row 40 in all.
    int degrees[kSheetRows] = {};
    for (int p = 0; p < 360; ++p) ++degrees[FrameRowOfPhase(p)];
    for (int row = 0; row < kSheetRows; ++row) EXPECT_EQ(degrees[row], row == 0 || row == 9 ? 20 : 40) << row;
}

TEST(HalfPixelColumns, PositionBitsPickTheColumnAndTheBoxPlacesTheCopy) {
    gSheets = FlakeSheets{};
    gFlakeField = FlakeField{};
    BuildFrameOfPhase();
    for (int m = 0; m < kSheetColumns; ++m) {
        gSheets.CellLeft[1][0][m] = 10 * m;  // tells the columns apart
        gSheets.CellTop[1][0][m] = 100 * m;
        gSheets.CellWidth[1][0][m] = 3;
        gSheets.CellHeight[1][0][m] = 4;
    }
    struct Case {
        int32_t x, y;
        int column;
        int32_t left, top;
    };
    const Case cases[] = {
        {10 * 65536 + 32768, 3 * 65536 + 16384, 1, 10 + 10, 3 + 100},  // 10.5, 3.25
        {-32768, 0, 1, -1 + 10, 0 + 100},                               // -0.5: pixel -1
        {0, 7 * 65536 + 32768, 2, 0 + 20, 7 + 200},                     // 7.5: bit 1
        {65536 + 32768, -32768, 3, 1 + 30, -1 + 300},
        {65536 + 32767, 65536 + 32767, 0, 1, 1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CellColumn(c.x, c.y), c.column) << c.x << "," << c.y;
        gFlakeField.FlakeX[0] = c.x;
        gFlakeField.FlakeY[0] = c.y;
        const plat::Rect r = FlakeCellRect(1, 0);
        EXPECT_EQ(r, (plat::Rect{c.left, c.top, c.left + 3, c.top + 4})) << c.x << "," << c.y;
    }
}

struct SizeCase {
    int snowSize;
    int small, large;  // bordered flake sides
    int dustSmallW, dustSmallH, dustLargeW, dustLargeH;
};

class SheetSizes : public SheetsFixture, public testing::WithParamInterface<SizeCase> {};

TEST_P(SheetSizes, FollowTheSnowSize) {
    const SizeCase& c = GetParam();
    gSettings.SNOWSIZE = c.snowSize;
    LoadBuiltinFlakes();
    BuildFlakeSheets();
    EXPECT_EQ(gObjects[gScene.FlakeSmall].width, c.small);
    EXPECT_EQ(gObjects[gScene.FlakeSmall].height, c.small);
    EXPECT_EQ(gObjects[gScene.FlakeLarge].width, c.large);
    EXPECT_EQ(gObjects[gScene.FlakeLarge].height, c.large);
    EXPECT_EQ(gObjects[gScene.SheetSmall].width, 4 * c.small);
    EXPECT_EQ(gObjects[gScene.SheetSmall].height, 10 * c.small);
    EXPECT_EQ(gObjects[gScene.SheetLarge].width, 4 * c.large);
    EXPECT_EQ(gObjects[gScene.SheetLarge].height, 10 * c.large);
    EXPECT_EQ(gObjects[gScene.DustSmall].width, c.dustSmallW);
    EXPECT_EQ(gObjects[gScene.DustSmall].height, c.dustSmallH);
    EXPECT_EQ(gObjects[gScene.DustLarge].width, c.dustLargeW);
    EXPECT_EQ(gObjects[gScene.DustLarge].height, c.dustLargeH);
}

INSTANTIATE_TEST_SUITE_P(BuiltIn, SheetSizes,
                         testing::Values(SizeCase{1, 5, 9, 32, 4, 64, 8}, SizeCase{2, 9, 17, 64, 8, 128, 16},
                                         // A wild size is capped instead of asking for huge surfaces.
                                         SizeCase{1000, 4 * kLargestSnowSize + 1, 8 * kLargestSnowSize + 1,
                                                  32 * kLargestSnowSize, 4 * kLargestSnowSize,
                                                  64 * kLargestSnowSize, 8 * kLargestSnowSize}));

class SheetBuild : public SheetsFixture {};

TEST_F(SheetBuild, AnAllBlackFlakeGetsOneTransparentPixelBoxes) {
    LoadSolidFlakes(0, 0);
    BuildFlakeSheets();
    for (int g = 0; g < 2; ++g) {
        const int side = g == 0 ? 5 : 9;
        for (int f = 0; f < kSheetRows; ++f) {
            for (int m = 0; m < kSheetColumns; ++m) {
                SCOPED_TRACE(testing::Message() << g << " " << f << " " << m);
                EXPECT_EQ(gSheets.CellLeft[g][f][m], side - 1);
                EXPECT_EQ(gSheets.CellTop[g][f][m], side - 1);
                EXPECT_EQ(gSheets.CellWidth[g][f][m], 1);
                EXPECT_EQ(gSheets.CellHeight[g][f][m], 1);
            }
        }
    }
}

// A white 8 x 8 large flake is 9 x 9 with its black border. Averaged at full
// size, column 0 of the sheet holds it exactly; half a pixel to the right
// (column 1) the first and the border column are half lit, 5 x 10 of 100
// enlarged pixels: 5 x 10 x 255 / 100 = 127.
TEST_F(SheetBuild, LargeCellsAverageTheEnlargedPictureShiftedByHalfPixels) {
    LoadSolidFlakes(plat::Rgb(255, 255, 255), plat::Rgb(255, 255, 255));
    BuildFlakeSheets();
    const ObjectId sheet = gScene.SheetLarge;
    auto expected = [](int m, int x, int y) -> uint32_t {
        auto edge = [](bool shifted, int v) -> uint32_t {
            if (!shifted) return v < 8 ? 255 : 0;
            return v == 0 || v == 8 ? 127 : 255;
        };
        const uint32_t a = edge(m & 1, x), b = edge(m & 2, y);
        if (a == 0 || b == 0) return 0;
        if (a == 127 && b == 127) return 63;  // a quarter: 25 of 100
        return std::min(a, b);
    };
    for (int m = 0; m < kSheetColumns; ++m) {
        for (int y = 0; y < 9; ++y) {
            for (int x = 0; x < 9; ++x) {
                const uint32_t v = expected(m, x, y);
                ASSERT_EQ(PixelOf(sheet, m * 9 + x, y), plat::Rgb(v, v, v)) << m << " " << x << "," << y;
            }
        }
    }
    EXPECT_EQ(gSheets.CellWidth[1][0][0], 8);
    EXPECT_EQ(gSheets.CellHeight[1][0][0], 8);
    EXPECT_EQ(gSheets.CellWidth[1][0][3], 9);
    EXPECT_EQ(gSheets.CellHeight[1][0][3], 9);
    // The later frames are smaller and darker: row 9 about half size at 0.6.
    const plat::Colour centre = PixelOf(sheet, 4, 9 * 9 + 4);
    EXPECT_GE(plat::RedOf(centre), 150u);
    EXPECT_LE(plat::RedOf(centre), 153u);
    EXPECT_LT(gSheets.CellWidth[1][9][0], 8);
}

// The small cells are scaled down by the stretching copy, not averaged, and
// start at 0.8 of the picture's brightness.
TEST_F(SheetBuild, SmallCellsAreStretchedBackAndDimmed) {
    LoadSolidFlakes(plat::Rgb(255, 255, 255), plat::Rgb(255, 255, 255));
    BuildFlakeSheets();
    for (int y = 0; y < 5; ++y) {
        for (int x = 0; x < 5; ++x) {
            const uint32_t v = x < 4 && y < 4 ? 204 : 0;
            EXPECT_EQ(PixelOf(gScene.SheetSmall, x, y), plat::Rgb(v, v, v)) << x << "," << y;
        }
    }
    EXPECT_EQ(gSheets.CellLeft[0][0][0], 0);
    EXPECT_EQ(gSheets.CellWidth[0][0][0], 4);
}

// Every box holds exactly the lit pixels of its cell in the sheet.
TEST_F(SheetBuild, BoxesAreTheSmallestRectanglesOfTheLitPixels) {
    for (int size : {1, 2}) {
        SCOPED_TRACE(size);
        for (ObjectId id = kFirstFreeObject; id < kObjectCount; ++id)
            if (id != gScene.SceneBackground) ReleaseObject(id);
        gSettings.SNOWSIZE = size;
        LoadBuiltinFlakes();
        BuildFlakeSheets();
        for (int g = 0; g < 2; ++g) {
            const ObjectId sheet = g == 0 ? gScene.SheetSmall : gScene.SheetLarge;
            const int w = gObjects[sheet].width / 4, h = gObjects[sheet].height / 10;
            for (int f = 0; f < kSheetRows; ++f) {
                for (int m = 0; m < kSheetColumns; ++m) {
                    int left = w, top = h, right = -1, bottom = -1;
                    for (int y = 0; y < h; ++y)
                        for (int x = 0; x < w; ++x)
                            if (PixelOf(sheet, m * w + x, f * h + y) != 0) {
                                left = std::min(left, x);
                                right = std::max(right, x);
                                top = std::min(top, y);
                                bottom = std::max(bottom, y);
                            }
                    SCOPED_TRACE(testing::Message() << g << " " << f << " " << m);
                    ASSERT_GE(right, 0) << "the built-in flakes light every cell";
                    EXPECT_EQ(gSheets.CellLeft[g][f][m], left);
                    EXPECT_EQ(gSheets.CellTop[g][f][m], top);
                    EXPECT_EQ(gSheets.CellWidth[g][f][m], right - left + 1);
                    EXPECT_EQ(gSheets.CellHeight[g][f][m], bottom - top + 1);
                }
            }
        }
    }
}

// A white w x h large flake of any size, from one pixel up: the unshifted
// and the half-pixel cells of the full-size row hold exactly the share of
// each pixel that the shifted picture covers, and the boxes stay inside.
TEST_F(SheetBuild, LargeCellsOfEverySizeAreAveragedInsideTheirCell) {
    struct Size {
        int w, h;
    };
    for (Size size : {Size{1, 1}, Size{2, 2}, Size{3, 3}, Size{4, 4}, Size{40, 3}, Size{3, 40}, Size{6, 5}}) {
        SCOPED_TRACE(testing::Message() << size.w << "x" << size.h);
        for (ObjectId id = kFirstFreeObject; id < kObjectCount; ++id)
            if (id != gScene.SceneBackground) ReleaseObject(id);
        SetResources({{"TOLVI_L", drawtest::SolidBmp24(size.w, size.h, plat::Rgb(255, 255, 255))},
                      {"TOLVI_S", drawtest::SolidBmp24(size.w, size.h, plat::Rgb(255, 255, 255))},
                      {"TOLVI_ANIM_L", drawtest::SolidBmp24(64, 8, 0)},
                      {"TOLVI_ANIM_S", drawtest::SolidBmp24(32, 4, 0)}});
        LoadFlakes();
        BuildFlakeSheets();
        const int w = size.w + 1, h = size.h + 1;
        ASSERT_EQ(gObjects[gScene.SheetLarge].width, 4 * w);
        ASSERT_EQ(gObjects[gScene.SheetLarge].height, 10 * h);
        // Of the ten enlarged pixels of output pixel v, how many are lit.
        auto covered = [](int v, int shift, int side) {
            const int lo = std::max(10 * v, shift), hi = std::min(10 * v + 10, 10 * side + shift);
            return std::max(0, hi - lo);
        };
        for (int m = 0; m < kSheetColumns; ++m) {
            for (int y = 0; y < h; ++y) {
                for (int x = 0; x < w; ++x) {
                    const uint32_t v = 255u * covered(x, 5 * (m & 1), size.w) * covered(y, 5 * (m >> 1), size.h) / 100;
                    ASSERT_EQ(PixelOf(gScene.SheetLarge, m * w + x, y), plat::Rgb(v, v, v)) << m << " " << x << "," << y;
                }
            }
        }
        for (int g = 0; g < 2; ++g) {
            for (int f = 0; f < kSheetRows; ++f) {
                for (int m = 0; m < kSheetColumns; ++m) {
                    EXPECT_GE(gSheets.CellLeft[g][f][m], 0);
                    EXPECT_GE(gSheets.CellTop[g][f][m], 0);
                    EXPECT_LE(gSheets.CellLeft[g][f][m] + gSheets.CellWidth[g][f][m], w);
                    EXPECT_LE(gSheets.CellTop[g][f][m] + gSheets.CellHeight[g][f][m], h);
                }
            }
        }
        EXPECT_TRUE(Boxes().empty());
    }
}

// A picture that failed to load is no picture: the sheets are built from a
// one-pixel black flake, every box is that one transparent pixel, and no
// further box is shown.
TEST_F(SheetBuild, MissingFlakePicturesGiveBlackOnePixelCells) {
    gScene.FlakeLarge = 0;
    gScene.FlakeSmall = 0;
    gScene.DustLarge = 0;
    gScene.DustSmall = 0;
    BuildFlakeSheets();
    for (ObjectId sheet : {gScene.SheetLarge, gScene.SheetSmall}) {
        ASSERT_GE(sheet, kFirstFreeObject);
        EXPECT_EQ(gObjects[sheet].width, 4);
        EXPECT_EQ(gObjects[sheet].height, 10);
    }
    for (int g = 0; g < 2; ++g)
        for (int f = 0; f < kSheetRows; ++f)
            for (int m = 0; m < kSheetColumns; ++m) {
                EXPECT_EQ(gSheets.CellLeft[g][f][m], 0);
                EXPECT_EQ(gSheets.CellWidth[g][f][m], 1);
            }
    EXPECT_TRUE(Boxes().empty());
}

// A flake picture too large for its sheet says so once and leaves that
// group without picture; one whose enlarged cells are larger than the
// screen but fit is built in full.
TEST_F(SheetBuild, OversizedFlakePicturesGiveOneBox) {
    struct Case {
        int largeSide;
        size_t boxes;
    };
    for (Case c : {Case{60, 0}, Case{500, 1}}) {
        SCOPED_TRACE(c.largeSide);
        for (ObjectId id = kFirstFreeObject; id < kObjectCount; ++id)
            if (id != gScene.SceneBackground) ReleaseObject(id);
        plat::headless::Recorded().boxes.clear();
        SetResources({{"TOLVI_L", drawtest::SolidBmp24(c.largeSide, c.largeSide, plat::Rgb(255, 255, 255))},
                      {"TOLVI_S", drawtest::SolidBmp24(4, 4, plat::Rgb(255, 255, 255))},
                      {"TOLVI_ANIM_L", drawtest::SolidBmp24(64, 8, plat::Rgb(255, 255, 255))},
                      {"TOLVI_ANIM_S", drawtest::SolidBmp24(32, 4, plat::Rgb(255, 255, 255))}});
        LoadFlakes();
        BuildFlakeSheets();
        ASSERT_EQ(Boxes().size(), c.boxes);
        if (c.boxes == 0) {
            // 61 x 61 cells: ten times that is more than the 480 rows of the screen.
            EXPECT_EQ(gObjects[gScene.SheetLarge].height, 10 * (c.largeSide + 1));
            EXPECT_EQ(PixelOf(gScene.SheetLarge, 30, 30), plat::Rgb(255, 255, 255));
            EXPECT_EQ(gSheets.CellWidth[1][0][0], c.largeSide);
        } else {
            EXPECT_EQ(Boxes()[0].text, "voDraw::CreateObject : スプライトを作成できません");
            EXPECT_EQ(gSheets.CellWidth[1][0][0], 1);
        }
        // The small flakes are built either way.
        EXPECT_EQ(PixelOf(gScene.SheetSmall, 0, 0), plat::Rgb(204, 204, 204));
    }
}

TEST_F(SheetBuild, ScratchCornerIsRestoredAndNoObjectIsLeftOver) {
    drawtest::Paint(gObjects[gScene.SceneBackground].surface, [](int x, int y) { return uint32_t(x * 7 + y * 13); });
    CopyOpaque(0, 0, gScene.SceneBackground, 0, 0, kW, kH);
    LoadBuiltinFlakes();
    const int before = UsedObjects();
    BuildFlakeSheets();
    // The four pictures were replaced; only the two sheets are new.
    EXPECT_EQ(UsedObjects(), before + 2);
    for (int y = 0; y < 11 * 9; ++y)
        for (int x = 0; x < 11 * 9; ++x)
            ASSERT_EQ(drawtest::RawPixel(gDisplay.TargetSurface, x, y) & 0xFFFFFF, uint32_t(x * 7 + y * 13)) << x << "," << y;
}

}  // namespace
}  // namespace tolvi::sheetstest
