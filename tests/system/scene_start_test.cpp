// The scene's start-up and the background treatment: run-mode states, the
// display depth, the picture sources, the tint, the gray weights and the frame.
#include <gtest/gtest.h>

#include "scene_fixture.hpp"

namespace tolvi::scenetest {
namespace {

// Starts the scene on a simulated desktop and reads back the pixels and shared state it leaves. A
// test describes the desktop, fills gSettings and calls Start, then PrepareScene where the treated
// background matters. That order counts, because start-up copies the desktop and reads the
// settings. Results are read from globals such as gScene, gDisplay, gInput and gCapture, so tests
// that loop over cases call TearDown and SetUp by hand to begin each case afresh.
constexpr plat::Colour kWhite = plat::Rgb(255, 255, 255);

class SceneStart : public SceneFixture {
protected:
    // A 32-bit saver run on a 320 x 240 desktop of one colour, prepared.
    void PreparedOn(plat::Colour desktop, int depth = 32) {
        // FORCESIZE and COLORBIT are overwritten here, so a test's own values for those two would
        // be lost. Other settings must be in place before the call, since both Start and
        // PrepareScene run inside it.
        Desktop(320, 240, depth, desktop);
        gSettings.FORCESIZE = 0;
        gSettings.COLORBIT = depth;
        Start();
        // A failed ASSERT leaves only this helper: PrepareScene is skipped, but the calling test
        // carries on with its own checks.
        ASSERT_NE(gDisplay.back, nullptr);
        PrepareScene();
    }
    // Reads the object at the moment of the call, so it must come after PreparedOn for the treated
    // picture to be seen.
    SurfacePixels Background() { return ReadObject(gScene.SceneBackground); }
};

// One row of the tint table: four switches for gSettings, the colour that fills the desktop, and
// the colour expected at the sampled points. Zero can stand for "the same" in packed because no
// row expects black; even a black desktop ends at the tint's base colour.
struct TintCase {
    const char* name;
    int marine, blue, sepia, gray;
    plat::Colour desktop;
    plat::Colour expected;
    plat::Colour packed = 0;  // where the packed scale rounds otherwise; 0: the same
};

TEST_F(SceneStart, TintDarkensOntoTheBaseColourIn32Bits) {
    // Each channel is scaled, cut to a whole number and added to the base. Sepia on (100, 50, 200)
    // gives 50 + 16 = 66, 20 + 8 = 28 and 60 + 0 = 60. On white, 127.5 is cut to 127, so red is
    // 143. The gray row is where the two paths part: 253 x 0.3 = 75.9 becomes 75 in the scalar
    // path and 76 in the packed one.
    const TintCase cases[] = {
        {"sepia white", 0, 1, 1, 0, kWhite, plat::Rgb(143, 110, 76)},
        {"plain white", 0, 1, 0, 0, kWhite, plat::Rgb(118, 118, 118)},
        {"marine blue white", 1, 1, 1, 0, kWhite, plat::Rgb(51, 110, 169)},
        {"marine grey white", 1, 0, 1, 0, kWhite, plat::Rgb(118, 118, 118)},
        {"sepia colour", 0, 1, 1, 0, plat::Rgb(100, 50, 200), plat::Rgb(66, 28, 60)},
        {"sepia black stays the base", 0, 1, 1, 0, plat::Rgb(0, 0, 0), plat::Rgb(16, 8, 0)},
        {"marine black stays the base", 1, 1, 0, 0, plat::Rgb(0, 0, 0), plat::Rgb(0, 8, 16)},
        // Gray white is 58 + 114 + 81 = 253 before the tint (254 would give red 127 + 16).
        {"gray white, sepia", 0, 1, 1, 1, kWhite, plat::Rgb(142, 109, 75), plat::Rgb(142, 109, 76)},
        {"gray white, plain", 0, 1, 0, 1, kWhite, plat::Rgb(117, 117, 117)},
    };
    for (const bool packed : {false, true}) {
        for (const TintCase& c : cases) {
            SCOPED_TRACE(testing::Message() << c.name << (packed ? ", packed" : ", scalar"));
            // The fixture is rebuilt by hand for each row, so settings and scene objects of the
            // row before cannot reach this one. Everything set below must therefore follow SetUp.
            TearDown();
            SetUp();
            gEffectFlags.ProcessorChecked = true;
            // The value must last through Start and PrepareScene, because the gray sepia row
            // expects a different blue from each path.
            gEffectFlags.PackedPath = packed;
            gSettings.MARINE = c.marine;
            gSettings.BLUE = c.blue;
            gSettings.SEPIA = c.sepia;
            gSettings.GRAYSCALE = c.gray;
            PreparedOn(c.desktop);
            const SurfacePixels bg = Background();
            // The first pair gives the list its element type, and the bare braces after it are
            // converted to it. The points take in two opposite corners and the middle, so a
            // treatment that stops short of the last row or column shows up.
            for (const auto& [x, y] : {std::pair{0, 0}, {160, 120}, {319, 239}, {5, 200}})
                EXPECT_EQ(Rgb32(bg.Raw(x, y)), packed && c.packed != 0 ? c.packed : c.expected) << "at " << x << "," << y;
        }
    }
}

TEST_F(SceneStart, SepiaWhiteIn565) {
    // Scale 31, 63, 31 by 0.5, 0.4, 0.3 gives 15, 25, 9; the base 16, 8, 0 is
    // 2, 1 (green, reduced), 0; the reduced sums 17, 13, 9 put back at the
    // five-bit positions: green 26 with its lowest bit clear. Softening white
    // first (green 62) ends the same.
    for (const bool packed : {false, true}) {
        // Softening turns green 63 into 62, and 62 x 0.4 = 24.8 is cut to 24 where 63 gives 25.
        // Reduced to five bits both are 12, so with the base 1 both end at 13.
        for (const int shade : {0, 1}) {
            SCOPED_TRACE(testing::Message() << (packed ? "packed" : "scalar") << ", shade " << shade);
            TearDown();
            SetUp();
            gEffectFlags.ProcessorChecked = true;
            gEffectFlags.PackedPath = packed;
            gSettings.SHADE = shade;
            gSettings.FORCECOLORBIT = 0;  // a 16-bit desktop gives a 16-bit display
            PreparedOn(kWhite, 16);
            // The expected value is packed as five, six and five bits, so checking pixels at
            // another depth would only give misleading failures.
            ASSERT_EQ(gDisplay.DisplayDepth, 16);
            const SurfacePixels bg = Background();
            EXPECT_EQ(bg.bytes, 2);
            for (const auto& [x, y] : {std::pair{0, 0}, {160, 120}, {319, 239}, {1, 1}, {318, 200}})
                EXPECT_EQ(bg.Raw(x, y), (17u << 11) | (26u << 5) | 9u) << "at " << x << "," << y;
        }
    }
}

TEST_F(SceneStart, WithoutTheDesktopTheBackgroundStaysBlackAndUntreated) {
    // With USEDESKTOP 0 the white desktop must not show at all. Gray and softening are switched on
    // to prove that they are skipped or change nothing.
    gSettings.USEDESKTOP = 0;
    gSettings.GRAYSCALE = 1;
    gSettings.SHADE = 1;
    PreparedOn(kWhite);
    const SurfacePixels bg = Background();
    // Every pixel is checked, not a sample. Zero also rules out the tint, which would have lifted
    // black to its base colour, (16, 8, 0) for sepia. The mask drops the top byte, which holds no
    // colour.
    for (int y = 0; y < 240; ++y)
        for (int x = 0; x < 320; ++x) ASSERT_EQ(bg.Raw(x, y) & 0xFFFFFF, 0u) << "at " << x << "," << y;
}

// A 2 x 2 frame whose top-left pixel is red 100: stretched, it covers the
// top-left quarter of the screen.
class SceneFrameLayer : public SceneStart {
protected:
    void SetUp() override {
        SceneStart::SetUp();
        // The file has to exist before PreparedOn, because the scene looks for its pictures during
        // start-up. Only one of the four pixels is not black, so the frame can change only one
        // quarter and there only the red channel.
        WriteFile("frame.bmp", Bmp24(2, 2, {plat::Rgb(100, 0, 0), 0, 0, 0}));
    }
    void ExpectQuarters(plat::Colour topLeft, plat::Colour elsewhere) {
        // The name proves that the file was taken as the frame picture; without this a wrong
        // source could be mistaken for wrong blending.
        EXPECT_STREQ(gObjects[gScene.FramePicture].name, "frame.bmp");
        const SurfacePixels bg = Background();
        EXPECT_EQ(Rgb32(bg.Raw(40, 30)), topLeft);
        // On a 320 x 240 screen each frame pixel covers 160 x 120. This point lies ten pixels
        // inside both inner edges of the quarter, so it checks the stretched size as well as the
        // colour.
        EXPECT_EQ(Rgb32(bg.Raw(150, 110)), topLeft);
        EXPECT_EQ(Rgb32(bg.Raw(200, 30)), elsewhere);
        EXPECT_EQ(Rgb32(bg.Raw(40, 200)), elsewhere);
        EXPECT_EQ(Rgb32(bg.Raw(300, 220)), elsewhere);
    }
};

TEST_F(SceneFrameLayer, LightFrameAddsSaturating) {
    gSettings.FRAME = 1;
    PreparedOn(kWhite);
    // The frame is laid on after the tint: sepia white has red 143, and 143 + 100 = 243. Added
    // before the tint, the red would have been held at 255 and come out as 143 again.
    ExpectQuarters(plat::Rgb(243, 110, 76), plat::Rgb(143, 110, 76));
}

TEST_F(SceneFrameLayer, DarkFrameSubtractsWhereTheFrameIsNotBlack) {
    gSettings.FRAME = -1;
    PreparedOn(kWhite);
    // Red is 143 - 100 = 43, again after the tint; subtracting first would give 155 x 0.5, cut to
    // 77, plus 16 = 93. The three black frame pixels take nothing away, so the other quarters keep
    // the plain sepia white.
    ExpectQuarters(plat::Rgb(43, 110, 76), plat::Rgb(143, 110, 76));
}

TEST_F(SceneFrameLayer, LightFrameShowsAloneWithoutTheDesktop) {
    gSettings.FRAME = 1;
    gSettings.USEDESKTOP = 0;
    PreparedOn(kWhite);
    // The frame's red stays exactly 100. Had the tint been applied to it, sepia would have made it
    // 50 + 16 = 66 and lifted the black quarters to the base colour.
    ExpectQuarters(plat::Rgb(100, 0, 0), plat::Rgb(0, 0, 0));
}

TEST_F(SceneFrameLayer, DarkFrameLeavesABlackBackgroundBlack) {
    gSettings.FRAME = -1;
    gSettings.USEDESKTOP = 0;
    PreparedOn(kWhite);
    // Taking 100 from 0 has to stop at 0; a channel that wrapped round would show as a bright red
    // quarter.
    ExpectQuarters(plat::Rgb(0, 0, 0), plat::Rgb(0, 0, 0));
}

TEST_F(SceneFrameLayer, TheDarkFramesScratchObjectIsGivenBack) {
    gSettings.FRAME = -1;
    PreparedOn(kWhite);
    int created = 0;
    // Screen-sized scene objects are recognised by their size, as wide as the screen but one row
    // higher, 241 for 240. A scratch object of that size left behind would raise the count to 4.
    for (int id = kFirstFreeObject; id < kObjectCount; ++id)
        if (gObjects[id].surface != nullptr && gObjects[id].width == 320 && gObjects[id].height == 241) ++created;
    // Background, work buffer and restore copy; not the stretched frame.
    EXPECT_EQ(created, 3);
}

TEST_F(SceneStart, APictureFileBesideTheProgramReplacesTheBuiltInFlake) {
    // The file is 6 x 3 where the built-in flake is 4 x 4, so the size alone tells which was used.
    // The 18 colours are its 6 x 3 pixels.
    WriteFile("tolvi_S.bmp", Bmp24(6, 3, std::vector<plat::Colour>(18, plat::Rgb(200, 200, 255))));
    Desktop(320, 240, 32, kWhite);
    gSettings.FORCESIZE = 0;
    Start();
    EXPECT_STREQ(gObjects[gScene.FlakeSmall].name, "tolvi_S.bmp");
    EXPECT_EQ(gObjects[gScene.FlakeSmall].width, 6);
    EXPECT_EQ(gObjects[gScene.FlakeSmall].height, 3);
    // Replacement works picture by picture: the large flake has no file and stays built in. The
    // entry's name tells the source, with ".bmp" for a file and the bare stem for a built-in
    // picture.
    EXPECT_STREQ(gObjects[gScene.FlakeLarge].name, "tolvi_L");
    EXPECT_EQ(gObjects[gScene.FlakeLarge].width, 8);

    // Without the file the built-in picture comes back.
    TearDown();
    SetUp();
    Desktop(320, 240, 32, kWhite);
    gSettings.FORCESIZE = 0;
    Start();
    EXPECT_STREQ(gObjects[gScene.FlakeSmall].name, "tolvi_S");
    EXPECT_EQ(gObjects[gScene.FlakeSmall].width, 4);
    EXPECT_EQ(gObjects[gScene.FlakeSmall].height, 4);
    EXPECT_STREQ(gObjects[gScene.DustLarge].name, "tolvi_anim_L");
    EXPECT_EQ(gObjects[gScene.DustLarge].width, 64);
    EXPECT_STREQ(gObjects[gScene.DustSmall].name, "tolvi_anim_S");
    // A missing replacement file is the normal case and must not raise a message, unlike a file
    // that is there but cannot be read.
    EXPECT_TRUE(Boxes().empty());
}

// A replacement that cannot be loaded shows the load's box and then the
// built-in picture of the same stem takes its place, in the entry the failed
// load claimed; nothing else is reported.
TEST_F(SceneStart, ABrokenPictureFileFallsBackToTheBuiltInPicture) {
    struct Case {
        const char* stem;
        int width, height;
        // A pointer to member, so that one loop can check four different fields of gScene.
        ObjectId SceneObjects::*slot;
    };
    const Case cases[] = {{"tolvi_L", 8, 8, &SceneObjects::FlakeLarge},
                          {"tolvi_S", 4, 4, &SceneObjects::FlakeSmall},
                          {"tolvi_anim_L", 64, 8, &SceneObjects::DustLarge},
                          {"tolvi_anim_S", 32, 4, &SceneObjects::DustSmall}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stem);
        TearDown();
        SetUp();
        // Five bytes starting with the BMP mark: the file is found and looks like a bitmap, but
        // ends before its 14-byte file header is complete.
        WriteFile(std::string(c.stem) + ".bmp", std::vector<uint8_t>{'B', 'M', 1, 2, 3});
        Desktop(320, 240, 32, kWhite);
        gSettings.FORCESIZE = 0;
        Start();
        // An ASSERT, because the next line indexes the first box and would read past an empty
        // list.
        ASSERT_EQ(Boxes().size(), 1u);
        EXPECT_EQ(Boxes()[0].text, "voDraw::LoadObject : BMPファイルを読み込めません");
        const ObjectId id = gScene.*c.slot;
        // The id is used as an index below, so an entry outside the free range must stop the test
        // here.
        ASSERT_GE(id, kFirstFreeObject);
        EXPECT_STREQ(gObjects[id].name, c.stem);
        EXPECT_NE(gObjects[id].surface, nullptr);
        EXPECT_EQ(gObjects[id].width, c.width);
        EXPECT_EQ(gObjects[id].height, c.height);
        // The fallback picture must be usable, not just present: the first frame builds the flake
        // sheets from it, and the count of boxes has to stay at one.
        FirstFrame();
        EXPECT_EQ(Boxes().size(), 1u) << "the flake sheets build without a further box";
    }
}

TEST_F(SceneStart, DisplayDepthFollowsTheDesktopUnlessForced) {
    // In the unforced rows COLORBIT differs from the expected depth, so a start-up that used it by
    // mistake would fail. A 24-bit desktop is shown at 32 bits. In the forced rows COLORBIT wins
    // over the desktop.
    const struct {
        int desktopDepth, forceColorBit, colorBit, expected;
    } cases[] = {
        {16, 0, 32, 16},
        {32, 0, 16, 32},
        {24, 0, 16, 32},
        {32, 1, 16, 16},
        {16, 1, 32, 32},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "desktop " << c.desktopDepth << ", forced " << c.forceColorBit);
        TearDown();
        SetUp();
        Desktop(320, 240, c.desktopDepth, kWhite);
        gSettings.FORCESIZE = 0;
        gSettings.FORCECOLORBIT = c.forceColorBit;
        gSettings.COLORBIT = c.colorBit;
        Start();
        EXPECT_EQ(gDisplay.DisplayDepth, c.expected);
        EXPECT_TRUE(plat::Screen().modeSet);
        // The mode really set on the screen is compared too, as DisplayDepth alone would not show
        // a mismatch between the two.
        EXPECT_EQ(plat::Screen().modeDepth, c.expected);
        EXPECT_EQ(gDisplay.ScreenWidth, 320);
    }
}

TEST_F(SceneStart, ForcedSizeTakesTheConfiguredMode) {
    Desktop(1024, 768, 32, kWhite);
    gSettings.FORCESIZE = 1;
    gSettings.WIDTH = 640;
    gSettings.HEIGHT = 480;
    Start();
    EXPECT_EQ(gDisplay.ScreenWidth, 640);
    EXPECT_EQ(gDisplay.ScreenHeight, 480);
    // The last pixel is read, so the shrunken copy must reach the far corner. PrepareScene has not
    // run, which is why white is still 255 and not tinted.
    EXPECT_EQ(plat::Screen().modeWidth, 640);
    // The whole desktop is averaged down onto the smaller screen.
    EXPECT_EQ(Rgb32(ReadObject(gScene.SceneBackground).Raw(639, 479)), kWhite);
}

TEST_F(SceneStart, SaverRunDrawsIntoTheWorkBufferAndFreesTheCapture) {
    Desktop(320, 240, 32, plat::Rgb(10, 20, 30));
    gSettings.FORCESIZE = 0;
    Start();
    EXPECT_EQ(gShell.SceneState, 1);
    EXPECT_EQ(gShell.PrevSceneState, 0);
    // Zero means that no object was made. Both ids are checked first because WorkBuffer is used as
    // an index just below.
    ASSERT_NE(gScene.WorkBuffer, 0);
    ASSERT_NE(gScene.RestoreCopy, 0);
    // Drawing is redirected: TargetSurface now points at the work buffer, and the back surface it
    // replaced is kept in SavedTarget.
    EXPECT_EQ(gScene.SavedTarget, gDisplay.back);
    EXPECT_EQ(gDisplay.TargetSurface, gObjects[gScene.WorkBuffer].surface);
    EXPECT_EQ(gCapture.dc, nullptr);
    EXPECT_EQ(gCapture.bitmap, nullptr);
    EXPECT_TRUE(gInput.ExitOnMouse);
    EXPECT_TRUE(gInput.ExitOnKey);
    EXPECT_FALSE(gDisplay.WaitVBlank);  // WAITVB 0
    // The untreated copy of the desktop is in the target and the background.
    EXPECT_EQ(Rgb32(ReadObject(gScene.SceneBackground).Raw(100, 100)), plat::Rgb(10, 20, 30));
    EXPECT_EQ(Rgb32(ReadSurface(gDisplay.TargetSurface).Raw(100, 100)), plat::Rgb(10, 20, 30));
    EXPECT_TRUE(Boxes().empty());
}

TEST_F(SceneStart, PreviewStaysOnTheBackSurfaceWithoutExits) {
    Desktop(1024, 768, 32, kWhite);
    gSettings.WIDTH = 152;
    gSettings.HEIGHT = 112;
    gSettings.FORCESIZE = 1;
    gSettings.FORCECOLORBIT = 0;
    Start(RunMode::PreviewRun);
    EXPECT_EQ(gShell.SceneState, 3);
    // A preview draws straight to the back surface, so the two extra objects are not made and
    // there is no earlier target to remember.
    EXPECT_EQ(gScene.WorkBuffer, 0);
    EXPECT_EQ(gScene.RestoreCopy, 0);
    EXPECT_EQ(gScene.SavedTarget, nullptr);
    EXPECT_EQ(gDisplay.TargetSurface, gDisplay.back);
    EXPECT_FALSE(gInput.ExitOnMouse);
    EXPECT_FALSE(gInput.ExitOnKey);
    EXPECT_FALSE(plat::IsWindowVisible(gShell.MainWindow));
    EXPECT_EQ(gDisplay.ScreenWidth, 152);
}

TEST_F(SceneStart, ExitSwitchesAndVerticalBlankFollowTheSettings) {
    // In the last row SAVEAVI turns both exits off although their switches are 1. WAITVB is
    // independent of it and still takes effect.
    const struct {
        int checkMouse, checkKeyboard, saveAvi, waitVb;
        bool mouse, key, vblank;
    } cases[] = {
        {1, 1, 0, 0, true, true, false},
        {0, 1, 0, 1, false, true, true},
        {1, 0, 0, 0, true, false, false},
        {1, 1, 1, 1, false, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "mouse " << c.checkMouse << " keys " << c.checkKeyboard << " avi "
                                        << c.saveAvi);
        TearDown();
        SetUp();
        Desktop(320, 240, 32, kWhite);
        gSettings.FORCESIZE = 0;
        gSettings.CHECKMOUSE = c.checkMouse;
        gSettings.CHECKKEYBOARD = c.checkKeyboard;
        gSettings.SAVEAVI = c.saveAvi;
        gSettings.WAITVB = c.waitVb;
        Start();
        EXPECT_EQ(gInput.ExitOnMouse, c.mouse);
        EXPECT_EQ(gInput.ExitOnKey, c.key);
        EXPECT_EQ(gDisplay.WaitVBlank, c.vblank);
    }
}

TEST_F(SceneStart, SettingsRunListsModesThroughADisplayOnlyWithoutAList) {
    Desktop(320, 240, 32, kWhite);
    Start(RunMode::SettingsRun);
    EXPECT_EQ(gShell.SceneState, 2);
    EXPECT_EQ(gShell.PrevSceneState, 0);
    // No mode list was stored, so start-up needs a display to ask for one. SceneBackground stays 0
    // because a settings run builds no scene.
    EXPECT_NE(gDisplay.display, nullptr);
    EXPECT_FALSE(gInput.ExitOnMouse);
    EXPECT_FALSE(gInput.ExitOnKey);
    EXPECT_EQ(gScene.SceneBackground, 0);

    TearDown();
    SetUp();
    Desktop(320, 240, 32, kWhite);
    // One stored mode is enough to make the display needless, and gDisplay.display must then stay
    // null.
    gSettings.ResolutionCount = 1;
    gSettings.ResolutionList[0] = {640, 480, 16};
    Start(RunMode::SettingsRun);
    EXPECT_EQ(gShell.SceneState, 2);
    EXPECT_EQ(gDisplay.display, nullptr);
}

TEST_F(SceneStart, AWallpaperThatCannotBeLoadedLeavesTheDesktopCopyUntreated) {
    Desktop(320, 240, 32, plat::Rgb(200, 100, 50));
    gSettings.FORCESIZE = 0;
    gSettings.WALLPAPERONLY = 2;
    std::snprintf(gSettings.Wallpaper, sizeof gSettings.Wallpaper, "%s", (dir_ + "/missing.bmp").c_str());
    Start();
    // Start itself clears USEDESKTOP when the wallpaper fails, and PrepareScene then leaves out
    // the tint. The capture must be released on this path too.
    EXPECT_EQ(gSettings.USEDESKTOP, 0);
    EXPECT_EQ(gCapture.dc, nullptr);
    PrepareScene();
    // The blend ran on the desktop copy with itself; no darkening followed.
    const plat::Colour c = Rgb32(ReadObject(gScene.SceneBackground).Raw(160, 120));
    // One step of tolerance allows for rounding in the blend. A sepia tint would be far outside
    // it, with red at 200 x 0.5 + 16 = 116.
    EXPECT_NEAR(plat::RedOf(c), 200, 1);
    EXPECT_NEAR(plat::GreenOf(c), 100, 1);
    EXPECT_NEAR(plat::BlueOf(c), 50, 1);
}

// The display cannot be set up: the run says so and ends, and no frame
// reaches for the missing display.
TEST_F(SceneStart, WithoutADisplayTheRunEndsWithAMessage) {
    enum class Fault { NoDisplay, RefusedLevel, RefusedMode };
    for (const Fault fault : {Fault::NoDisplay, Fault::RefusedLevel, Fault::RefusedMode}) {
        SCOPED_TRACE(static_cast<int>(fault));
        TearDown();
        SetUp();
        Desktop(320, 240, 32, kWhite);
        gSettings.FORCESIZE = 0;
        // The refused mode below is the one with 16 bits. The desktop has 32, so the fault is met
        // only if start-up asks for the configured depth.
        gSettings.COLORBIT = 16;
        switch (fault) {
        case Fault::NoDisplay: plat::dd::InjectedFaults().refuseCreate = true; break;
        case Fault::RefusedLevel: plat::dd::InjectedFaults().refuseCooperativeLevel = true; break;
        case Fault::RefusedMode: plat::dd::InjectedFaults().refuseDepth = 16; break;
        }
        Start();
        ASSERT_EQ(Boxes().size(), 1u);
        EXPECT_EQ(Boxes()[0].text, "画面を初期化できません\r\n");
        EXPECT_EQ(Boxes()[0].title, "メッセージ");
        EXPECT_EQ(gInput.ExitStage, 2);
        // SceneState stays 0, not the 1 of a running saver, and the capture is released although
        // start-up broke off.
        EXPECT_EQ(gShell.SceneState, 0);
        EXPECT_EQ(gDisplay.display, nullptr);
        EXPECT_EQ(gCapture.dc, nullptr);

        // The count is taken after the failed start, so only surfaces made by the two frames below
        // could change it. The box count must stay at one as well, or the message would come back
        // with each frame.
        const int surfaces = plat::dd::CreateSurfaceCalls();
        gShell.FirstFrame = true;
        SceneFrame();
        SceneFrame();
        EXPECT_EQ(plat::dd::CreateSurfaceCalls(), surfaces);
        EXPECT_EQ(Boxes().size(), 1u);
    }
}

}  // namespace
}  // namespace tolvi::scenetest
