// One snow step: the fade-in, the flakes drawn from their cells, the dust
// and its glitter frames, and the dust left alone without DIAMONDDUST.
#include <gtest/gtest.h>

#include <cmath>

#include "platform/display/faults.hpp"
#include "platform/headless/virtual_clock.hpp"
#include "tests/system/sheets_fixture.hpp"

namespace tolvi::sheetstest {
namespace {

constexpr int32_t kOne = 65536;

class SnowStepTest : public SheetsFixture {
protected:
    void SetUp() override {
        SheetsFixture::SetUp();
        if (HasFatalFailure()) return;
        gSettings.SNOWNUM = 1;
        LoadBuiltinFlakes();
        BuildFlakeSheets();
        gFlakeField.FlakeCount = 1;
        // Still tables: no sway, no fall, no wind.
        gSettings.MoveFactor = 0.0f;
        gSettings.FallFactor = 0.0f;
        gSettings.BLOWUP = 0;
        BuildMotionTables();
        // Every flake waits at the bottom edge: it goes back to just above
        // the top, where it is drawn wholly outside the screen.
        for (int i = 0; i < 200; ++i) {
            gFlakeField.FlakeX[i] = 300 * kOne;
            gFlakeField.FlakeY[i] = kH * kOne;
            gFlakeField.FlakePhase[i] = 0;
        }
    }
    static plat::headless::VirtualClock& Clock() { return plat::headless::VirtualClockInstance(); }

    static uint64_t TargetBrightness() {
        uint64_t sum = 0;
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x) {
                const plat::Colour c = TargetPixel(x, y);
                sum += plat::RedOf(c) + plat::GreenOf(c) + plat::BlueOf(c);
            }
        return sum;
    }
    // Flake i placed at whole pixels (column 0 of its sheet).
    static void Place(int i, int x, int y) {
        gFlakeField.FlakeX[i] = x * kOne;
        gFlakeField.FlakeY[i] = y * kOne;
    }
    // The target shows cell (row, column 0) of `sheet` at (x, y).
    void ExpectCellAt(ObjectId sheet, int row, int x, int y) {
        const int cw = gObjects[sheet].width / 4, ch = gObjects[sheet].height / 10;
        for (int v = 0; v < ch; ++v)
            for (int u = 0; u < cw; ++u)
                ASSERT_EQ(TargetPixel(x + u, y + v), PixelOf(sheet, u, row * ch + v)) << u << "," << v;
    }
};

TEST_F(SnowStepTest, FadeInStartsInvisibleAndEndsAtFullBrightness) {
    Place(0, 100, 100);  // a small flake
    Place(LargeFlakesBegin(1), 200, 150);
    gSettings.DIAMONDDUST = 0;
    const ObjectId sheetLarge = gScene.SheetLarge, sheetSmall = gScene.SheetSmall;
    const int objects = UsedObjects();

    SnowStep();
    EXPECT_EQ(TargetBrightness(), 0u) << "the first frame draws with brightness 0";
    EXPECT_EQ(gSheets.FadeCount, 15);  // the fade timer only started
    EXPECT_EQ(gScene.SheetLarge, sheetLarge);
    EXPECT_EQ(gScene.SheetSmall, sheetSmall);
    EXPECT_EQ(UsedObjects(), objects) << "the darkened copies are released";

    uint64_t previous = 0;
    for (int step = 0; step < 15; ++step) {
        Clock().Advance(101);
        SnowStep();
        const uint64_t now = TargetBrightness();
        EXPECT_GE(now, previous) << step;
        previous = now;
    }
    EXPECT_EQ(gSheets.FadeCount, 0);
    EXPECT_GT(previous, 0u);

    SnowStep();
    EXPECT_GT(TargetBrightness(), previous);
    // Phase 17 by now: still row 0.
    ExpectCellAt(gScene.SheetSmall, 0, 100, 100);
    ExpectCellAt(gScene.SheetLarge, 0, 200, 150);
    EXPECT_EQ(UsedObjects(), objects);
}

TEST_F(SnowStepTest, WithoutDiamondDustTheGrainsKeepTheirPlaces) {
    gSettings = Settings{};
    gSettings.SNOWNUM = 1;
    gSettings.DIAMONDDUST = 0;
    BuildMotionTables();
    const int dust[] = {SmallDustBegin(1), LargeDustBegin(1)};
    for (int i : dust) {
        Place(i, 50, 60);
        gFlakeField.FlakePhase[i] = 10;
    }
    Place(1, 50, 60);
    for (int step = 0; step < 3; ++step) SnowStep();
    for (int i : dust) {
        EXPECT_EQ(gFlakeField.FlakeX[i], 50 * kOne);
        EXPECT_EQ(gFlakeField.FlakeY[i], 60 * kOne);
        EXPECT_EQ(gFlakeField.FlakePhase[i], 10);
    }
    EXPECT_NE(gFlakeField.FlakeY[1], 60 * kOne);  // the flakes did move

    gSettings.DIAMONDDUST = 1;
    SnowStep();
    EXPECT_EQ(gFlakeField.FlakeY[dust[0]], 60 * kOne + kOne / 2);
    EXPECT_EQ(gFlakeField.FlakeY[dust[1]], 61 * kOne);
}

TEST_F(SnowStepTest, AGrainShowsTheGlitterFrameOfItsIndexAndTheDustFrame) {
    gSheets.FadeCount = 0;
    gSheets.DustFrame = 3;
    const int i = LargeDustBegin(1);  // 199: frame (199 + 3) mod 8 = 2
    Place(i, 400, 200);
    SnowStep();
    // Fell one pixel and drifted one (WIDTH 640) before it was drawn.
    ASSERT_EQ(gFlakeField.FlakeX[i], 401 * kOne);
    ASSERT_EQ(gFlakeField.FlakeY[i], 201 * kOne);
    for (int v = 0; v < 8; ++v)
        for (int u = 0; u < 8; ++u)
            ASSERT_EQ(TargetPixel(401 + u, 201 + v), PixelOf(gScene.DustLarge, 2 * 8 + u, v)) << u << "," << v;
}

TEST_F(SnowStepTest, TimersPaceTheGlitterAndTheFade) {
    SnowStep();
    EXPECT_EQ(gSheets.DustFrame, 0);
    EXPECT_EQ(gSheets.FadeCount, 15);
    Clock().Advance(50);  // not more than 50 ms
    SnowStep();
    EXPECT_EQ(gSheets.DustFrame, 0);
    Clock().Advance(1);
    SnowStep();
    EXPECT_EQ(gSheets.DustFrame, 1);
    EXPECT_EQ(gSheets.FadeCount, 15);
    Clock().Advance(50);  // 101 ms since the fade timer started, 50 since the glitter's
    SnowStep();
    EXPECT_EQ(gSheets.FadeCount, 14);
    EXPECT_EQ(gSheets.DustFrame, 1);
}

TEST_F(SnowStepTest, ARecordingCountsFramesInsteadOfTime) {
    gSettings.SAVEAVI = 1;
    const int dustFrames[] = {1, 1, 2, 2, 3};
    for (int step = 0; step < 5; ++step) {
        SnowStep();
        EXPECT_EQ(gSheets.FadeCount, 14 - step);
        EXPECT_EQ(gSheets.DustFrame, dustFrames[step]);
    }
    for (int step = 5; step < 20; ++step) SnowStep();
    EXPECT_EQ(gSheets.FadeCount, 0);
    EXPECT_EQ(gSheets.DustFrame, (20 + 1) / 2 % 8);
}

TEST_F(SnowStepTest, FailedLocksSkipTheDrawingButNotTheMotion) {
    gSheets.FadeCount = 0;
    gSettings = Settings{};
    gSettings.SNOWNUM = 1;
    BuildMotionTables();
    Place(0, 100, 100);
    plat::dd::InjectedFaults().failLocks = true;
    EXPECT_EQ(SnowStep(), 1);
    plat::dd::InjectedFaults().failLocks = false;
    EXPECT_NE(gFlakeField.FlakeY[0], 100 * kOne);
    EXPECT_EQ(TargetBrightness(), 0u);
}

// A screen smaller than the sheets, as a small preview window is: each fade
// step darkens the whole sheets and strips all the same, as a screen large
// enough for them does (the darkening drawn into a surface of the picture's
// size), and a flake drawn during the fade-in shows its darkened cell.
class SmallScreenFade : public SheetsFixture {
protected:
    static constexpr int kSmallW = 48, kSmallH = 40;
    void SetUp() override {
        DrawFixture::SetUp();
        if (HasFatalFailure()) return;
        Windowed(kSmallW, kSmallH);
        if (HasFatalFailure()) return;
        gScene.SceneBackground = voDraw::CreateObject(kSmallW, kSmallH, 1);
        ClearObject(gScene.SceneBackground);
        ClearTargetRect(0, 0, kSmallW, kSmallH);
        gSettings.SNOWNUM = 1;
        LoadBuiltinFlakes();
        BuildFlakeSheets();
    }
    static float Brightness(int n) {
        return static_cast<float>(1.0 - std::cos(((15 - n) / 15.0) * kDegreeFactor * 90.0));
    }
    // The picture darkened by e where nothing cuts it: pixel (x, y) of the result.
    static std::vector<plat::Colour> Darkened(ObjectId picture, float e) {
        const int w = gObjects[picture].width, h = gObjects[picture].height;
        const ObjectId room = voDraw::CreateObject(w, h, 1);
        plat::dd::Surface* saved = gDisplay.TargetSurface;
        const plat::Rect savedClip = gDisplay.ClipRect;
        gDisplay.TargetSurface = gObjects[room].surface;
        gDisplay.ClipRect = plat::Rect{0, 0, w, h};
        ClearTargetRect(0, 0, w, h);
        ScaleObject(0, 0, e, picture, 0, 0, w, h);
        std::vector<plat::Colour> out;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) out.push_back(TargetPixel(x, y));
        gDisplay.TargetSurface = saved;
        gDisplay.ClipRect = savedClip;
        ReleaseObject(room);
        return out;
    }
};

TEST_F(SmallScreenFade, SheetsDarkenWholeOnAScreenSmallerThanThem) {
    ASSERT_GT(gObjects[gScene.SheetLarge].height, kSmallH);
    const ObjectId sheets[] = {gScene.SheetLarge, gScene.SheetSmall, gScene.DustLarge, gScene.DustSmall};
    for (int n : {14, 8, 1}) {
        SCOPED_TRACE(n);
        std::vector<plat::Colour> expected[4];
        for (int k = 0; k < 4; ++k) expected[k] = Darkened(sheets[k], Brightness(n));
        FadeSheets(n);
        const ObjectId dark[] = {gScene.SheetLarge, gScene.SheetSmall, gScene.DustLarge, gScene.DustSmall};
        int lit = 0;
        for (int k = 0; k < 4; ++k) {
            ASSERT_NE(dark[k], sheets[k]);
            const int w = gObjects[sheets[k]].width, h = gObjects[sheets[k]].height;
            ASSERT_EQ(gObjects[dark[k]].width, w);
            ASSERT_EQ(gObjects[dark[k]].height, h);
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x) {
                    const plat::Colour e = expected[k][static_cast<size_t>(y) * w + x];
                    ASSERT_EQ(PixelOf(dark[k], x, y), e) << "picture " << k << " at " << x << "," << y;
                    if (e != 0) ++lit;
                }
        }
        // Even the darkest step leaves some pixels lit.
        EXPECT_GT(lit, 10);
        UnfadeSheets();
        EXPECT_EQ(gScene.SheetLarge, sheets[0]);
    }

    // A large flake drawn at fade step 8 onto the black screen.
    gSettings.MoveFactor = 0.0f;
    gSettings.FallFactor = 0.0f;
    gSettings.BLOWUP = 0;
    gSettings.DIAMONDDUST = 0;
    BuildMotionTables();
    gFlakeField.FlakeCount = 1;
    // Every other flake waits at the bottom edge and goes back above the top.
    for (int i = 0; i < 200; ++i) {
        gFlakeField.FlakeX[i] = 20 * kOne;
        gFlakeField.FlakeY[i] = kSmallH * kOne;
        gFlakeField.FlakePhase[i] = 0;
    }
    gFlakeField.FlakeY[LargeFlakesBegin(1)] = 5 * kOne;
    gSheets.FadeCount = 8;
    const std::vector<plat::Colour> dark = Darkened(gScene.SheetLarge, Brightness(8));
    SnowStep();
    const int sw = gObjects[gScene.SheetLarge].width;
    const int cw = sw / 4, ch = gObjects[gScene.SheetLarge].height / 10;
    int lit = 0;
    for (int v = 0; v < ch; ++v)
        for (int u = 0; u < cw; ++u) {
            const plat::Colour e = dark[static_cast<size_t>(v) * sw + u];
            ASSERT_EQ(TargetPixel(20 + u, 5 + v), e) << u << "," << v;
            if (e != 0) ++lit;
        }
    EXPECT_GT(lit, 10);
}

}  // namespace
}  // namespace tolvi::sheetstest
