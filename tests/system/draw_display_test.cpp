// Display set-up, pixel format and release.
#include <cstring>

#include "draw/blit.hpp"
#include "effects/effects.hpp"
#include "tests/system/draw_fixture.hpp"

namespace tolvi::drawtest {
namespace {

using plat::dd::Result;

// Drives voDraw::Screen and ShutdownDisplay against a simulated display and checks the global
// state they leave: surfaces, object records, pixel format, sound device and font record. Faults
// injected before a call make a chosen step fail, and the tests then check the return value, the
// message boxes and that the drawing calls still cope. Set-up runs in a fixed order, surfaces
// first, then in windowed mode the clipper, then the pixel format, font record and sound, and the
// last key is cleared after the sound device. Shutdown releases the surfaces but leaves sound and
// font to a separate call, so tests that set up repeatedly must tear down between rounds.
class DisplaySetUp : public DrawFixture {};

bool SystemMemory(plat::dd::Surface* surface) {
    int w = 0, h = 0;
    bool system = false;
    surface->GetSurfaceDesc(&w, &h, &system);
    return system;
}

TEST_F(DisplaySetUp, WindowedSetUpMakesEverySurfaceAndRecord) {
    // The position feeds PresentRect: 30 + 320 = 350 and 40 + 240 = 280 are the right and bottom
    // expected below.
    gInput.WindowX = 30;
    gInput.WindowY = 40;
    gInput.LastKey = 'A';
    // Record 7 is dirtied on purpose, as is the last key above, to show that the set-up clears old
    // state and doesn't merely find it empty.
    std::strcpy(gObjects[7].name, "left over");
    gObjects[7].width = 9;

    gDisplay.FullScreen = false;
    ASSERT_EQ(voDraw::Screen(320, 240, 2), 1);

    EXPECT_NE(gDisplay.display, nullptr);
    EXPECT_NE(gDisplay.primary, nullptr);
    ASSERT_NE(gDisplay.back, nullptr);
    EXPECT_EQ(gDisplay.TargetSurface, gDisplay.back);
    EXPECT_NE(gDisplay.clipper, nullptr);
    EXPECT_EQ(gDisplay.ScreenWidth, 320);
    EXPECT_EQ(gDisplay.ScreenHeight, 240);
    EXPECT_EQ(gDisplay.ClipRect, (plat::Rect{0, 0, 320, 240}));
    EXPECT_EQ(gDisplay.SourceRect, (plat::Rect{0, 0, 320, 240}));
    EXPECT_EQ(gDisplay.PresentRect, (plat::Rect{30, 40, 350, 280}));
    EXPECT_TRUE(gDisplay.SoundReady);
    EXPECT_NE(gDisplay.sound, nullptr);
    ASSERT_NE(gDisplay.fontRecord, nullptr);
    // The record exists but no font has been chosen yet; height 0 and an empty face name mark that
    // state.
    EXPECT_EQ(gDisplay.fontRecord->height, 0);
    EXPECT_EQ(gDisplay.fontRecord->faceName[0], '\0');
    EXPECT_EQ(gInput.LastKey, 0);

    for (ObjectId id : {kBuffer, kScreen}) {
        SCOPED_TRACE(id);
        ASSERT_NE(gObjects[id].surface, nullptr);
        EXPECT_EQ(gObjects[id].width, 320);
        EXPECT_EQ(gObjects[id].height, 240);
        EXPECT_EQ(gObjects[id].colorKey, 0);
        EXPECT_EQ(gObjects[id].name[0], '\0');
    }
    EXPECT_EQ(gObjects[7].name[0], '\0');
    EXPECT_EQ(gObjects[7].width, 0);

    // 32-bit desktop: X8R8G8B8.
    EXPECT_EQ(gPixelFormat.redMask, 0xFF0000u);
    EXPECT_EQ(gPixelFormat.redShift, 16u);
    EXPECT_EQ(gPixelFormat.greenShift, 8u);
    EXPECT_EQ(gPixelFormat.blueMax, 255u);
    // For 8-bit channels this position equals the shift. It differs from the shift only for the
    // 6-bit green of 5-6-5, as the derivation table at the end shows.
    EXPECT_EQ(gPixelFormat.greenPos5, 8u);
    EXPECT_TRUE(Boxes().empty());
}

TEST_F(DisplaySetUp, WidthMinusOneTakesTheDefaultSize) {
    gShell.DefaultWidth = 400;
    gShell.DefaultHeight = 300;
    gDisplay.FullScreen = false;
    ASSERT_EQ(voDraw::Screen(-1, -1, 2), 1);
    EXPECT_EQ(gDisplay.ScreenWidth, 400);
    EXPECT_EQ(gDisplay.ScreenHeight, 300);
    EXPECT_EQ(gObjects[kBuffer].width, 400);
    EXPECT_EQ(gObjects[kScreen].height, 300);
}

TEST_F(DisplaySetUp, FullScreen565GivesTheSixteenBitRowAndTables) {
    // The tables are global and may hold the result of an earlier test, so they are zeroed to make
    // sure that this set-up filled them.
    std::memset(gPixelTables16.ChannelSplit, 0, sizeof gPixelTables16.ChannelSplit);
    gDisplay.FullScreen = true;
    gDisplay.DisplayDepth = 16;
    ASSERT_EQ(voDraw::Screen(640, 480, 3), 1);

    EXPECT_TRUE(plat::Screen().modeSet);
    EXPECT_EQ(plat::Screen().modeWidth, 640);
    EXPECT_EQ(plat::Screen().modeDepth, 16);
    // A clipper is made only for a window; in full screen the pointer stays null.
    EXPECT_EQ(gDisplay.clipper, nullptr);

    const PixelFormat& f = gPixelFormat;
    EXPECT_EQ((std::vector<uint32_t>{f.redMask, f.greenMask, f.blueMask}), (std::vector<uint32_t>{0xF800, 0x07E0, 0x001F}));
    EXPECT_EQ((std::vector<uint32_t>{f.redShift, f.greenShift, f.blueShift}), (std::vector<uint32_t>{11, 5, 0}));
    // Each maximum is the mask moved down by its shift: 0x07E0 >> 5 = 63 for the six bits of
    // green, 31 for the five bits of red and blue.
    EXPECT_EQ((std::vector<uint32_t>{f.redMax, f.greenMax, f.blueMax}), (std::vector<uint32_t>{31, 63, 31}));
    EXPECT_EQ((std::vector<uint32_t>{f.redPos5, f.greenPos5, f.bluePos5}), (std::vector<uint32_t>{11, 6, 0}));

    // The 16-bit tables exist: white splits into non-zero channels.
    const uint8_t* white = gPixelTables16.ChannelSplit[0xFFFF];
    EXPECT_TRUE(white[0] != 0 || white[1] != 0 || white[2] != 0);
}

TEST_F(DisplaySetUp, ThirtyTwoBitDisplayBuildsNoSixteenBitTables) {
    // Zeroed first, so that a set-up which built the tables at 32 bits would be noticed by the
    // white entry turning non-zero.
    std::memset(gPixelTables16.ChannelSplit, 0, sizeof gPixelTables16.ChannelSplit);
    Windowed();
    const uint8_t* white = gPixelTables16.ChannelSplit[0xFFFF];
    EXPECT_EQ(white[0] | white[1] | white[2], 0);
}

TEST_F(DisplaySetUp, ThirtyTwoBitModeFallsBackToTwentyFour) {
    plat::dd::InjectedFaults().refuseDepth = 32;
    gDisplay.FullScreen = true;
    gDisplay.DisplayDepth = 32;
    ASSERT_EQ(voDraw::Screen(640, 480, 3), 1);
    // The fallback writes the depth it really got into DisplayDepth, so later readers see 24 and
    // not the 32 that was asked for.
    EXPECT_EQ(gDisplay.DisplayDepth, 24);
    EXPECT_EQ(plat::Screen().modeDepth, 24);
    EXPECT_TRUE(Boxes().empty());
}

TEST_F(DisplaySetUp, PlacementModesChooseSystemMemory) {
    struct Case {
        int mode;
        bool primaryAndBack;
        bool objects;
    };
    // Mode 1 keeps everything out of system memory, 2 puts everything there, and 3 splits them,
    // with only the object surfaces in system memory. Mode 7 is expected to behave like 2.
    for (const Case c : {Case{1, false, false}, Case{2, true, true}, Case{3, false, true}, Case{7, true, true}}) {
        SCOPED_TRACE(c.mode);
        gDisplay.FullScreen = false;
        ASSERT_EQ(voDraw::Screen(64, 48, c.mode), 1);
        EXPECT_EQ(SystemMemory(gDisplay.primary), c.primaryAndBack);
        EXPECT_EQ(SystemMemory(gDisplay.back), c.primaryAndBack);
        EXPECT_EQ(SystemMemory(gObjects[kBuffer].surface), c.objects);
        EXPECT_EQ(SystemMemory(gObjects[kScreen].surface), c.objects);
        // Each round makes a full set of surfaces, so the last set has to go first. Sound and font
        // need their own call because ShutdownDisplay leaves them standing.
        ShutdownDisplay();
        ReleaseSoundAndFont();
    }
}

TEST_F(DisplaySetUp, NoStretchingBlitterIsRecorded) {
    // The fault is injected before the set-up because CanStretch is recorded there; the stretching
    // copy later chooses its path by that flag.
    plat::dd::InjectedFaults().noBltStretch = true;
    Windowed();
    EXPECT_FALSE(gDisplay.CanStretch);
}

// Refusals before any surface exists end the set-up without a box.
TEST_F(DisplaySetUp, RefusalsWithoutBox) {
    struct Case {
        const char* name;
        bool fullScreen;
        int depth;
        int width;
        void (*inject)(plat::dd::Faults&);
    };
    // The first two cases fail in windowed mode, before the depth matters. The others fail on the
    // full-screen mode: two by a refused depth, and the last because a width of 1000 is not
    // offered.
    const Case cases[] = {
        {"no display object", false, 16, 640, [](plat::dd::Faults& f) { f.refuseCreate = true; }},
        {"cooperative level", false, 16, 640, [](plat::dd::Faults& f) { f.refuseCooperativeLevel = true; }},
        {"16-bit mode", true, 16, 640, [](plat::dd::Faults& f) { f.refuseDepth = 16; }},
        {"24-bit mode", true, 24, 640, [](plat::dd::Faults& f) { f.refuseDepth = 24; }},
        {"size not offered", true, 16, 1000, [](plat::dd::Faults&) {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Faults stay on until they are reset, so without this a case would also fail for the
        // reason of the one before it.
        plat::dd::ResetFaults();
        c.inject(plat::dd::InjectedFaults());
        gDisplay.FullScreen = c.fullScreen;
        gDisplay.DisplayDepth = c.depth;
        EXPECT_EQ(voDraw::Screen(c.width, 480, 3), 0);
        EXPECT_TRUE(Boxes().empty());
        EXPECT_EQ(gDisplay.primary, nullptr);
        EXPECT_EQ(plat::dd::LiveSurfaces(), 0);
        // Nothing that draws may reach into what is missing.
        Present();
        CopyOpaque(0, 0, kBuffer, 0, 0, 8, 8);
        CopyStretched(0, 0, kBuffer, 0, 0, 8, 8, 16, 16);
        GrabTarget(kScreen, 0, 0, 8, 8);
        // With no surface the clearing calls report failure, while the copies above just return
        // without drawing.
        EXPECT_EQ(ClearObject(kBuffer), Result::Failed);
        EXPECT_EQ(ClearTargetRect(0, 0, 8, 8), Result::Failed);
        EXPECT_EQ(voDraw::LoadObject("none.bmp", 1), 0);
        ShowFps();
        RestoreSurfaces();
        ShutdownDisplay();
        plat::headless::Recorded() = plat::headless::Records{};
        // All object records are emptied by hand, so the next case starts with no name or size
        // left from this one.
        for (DrawObject& entry : gObjects) entry = DrawObject{};
    }
}

TEST_F(DisplaySetUp, TwentyFourBitRefusedAfterThirtyTwoEndsWithoutBox) {
    plat::dd::InjectedFaults().refuseDepth = 32;
    gDisplay.FullScreen = true;
    gDisplay.DisplayDepth = 32;
    // 1000 x 480 is offered in no depth, so the second try fails too.
    EXPECT_EQ(voDraw::Screen(1000, 480, 3), 0);
    // The depth is already lowered before the second try, and it stays at 24 even though that try
    // fails too.
    EXPECT_EQ(gDisplay.DisplayDepth, 24);
    EXPECT_TRUE(Boxes().empty());
}

TEST_F(DisplaySetUp, EachFailingSurfaceShowsItsBox) {
    struct Case {
        int surface;
        const char* text;
    };
    // The numbers follow the order of creation: primary, back, Buffer, Screen. Failing the third,
    // for example, leaves the first two alive, and shutdown must then release exactly those.
    const Case cases[] = {
        {1, "voDraw::Screen : 表画面が生成できません"},
        {2, "voDraw::Screen : 裏画面が生成できません"},
        {3, "voDraw::Screen : Bufferスプライトが生成できません"},
        {4, "voDraw::Screen : Screenスプライトが生成できません"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.surface);
        plat::dd::ResetFaults();
        // Recorded boxes and beeps pile up across calls, so they are cleared to let the checks
        // below count just this case.
        plat::headless::Recorded() = plat::headless::Records{};
        plat::dd::InjectedFaults().failCreateSurfaceAt = c.surface;
        gDisplay.FullScreen = false;
        EXPECT_EQ(voDraw::Screen(320, 240, 2), 0);
        ASSERT_EQ(Boxes().size(), 1u);
        EXPECT_EQ(Boxes()[0].text, c.text);
        EXPECT_EQ(Boxes()[0].title, "エラー発生");
        EXPECT_EQ(Boxes()[0].style, plat::mb::SystemModal | plat::mb::IconWarning);
        EXPECT_EQ(Boxes()[0].owner, gShell.MainWindow);
        EXPECT_EQ(plat::headless::Recorded().beeps, (std::vector<uint32_t>{0xFFFFFFFF}));
        // What exists stays usable and is released once.
        Present();
        // kScreen is the last surface to be made, so it is missing in all four cases and the copy
        // has to cope with an empty record.
        CopyOpaque(0, 0, kScreen, 0, 0, 8, 8);
        ShowFps();
        RestoreSurfaces();
        ShutdownDisplay();
        EXPECT_EQ(plat::dd::LiveSurfaces(), 0);
        EXPECT_EQ(gDisplay.display, nullptr);
    }
}

TEST_F(DisplaySetUp, EachFailingClipperStepOrPixelFormatShowsItsBox) {
    struct Case {
        const char* text;
        void (*inject)(plat::dd::Faults&);
    };
    const Case cases[] = {
        {"voDraw::Screen : クリップが生成できません", [](plat::dd::Faults& f) { f.failCreateClipper = true; }},
        {"voDraw::Screen : クリップにウィンドウハンドルを設定できません",
         [](plat::dd::Faults& f) { f.failClipperSetWindow = true; }},
        {"voDraw::Screen : 表画面をクリップできません", [](plat::dd::Faults& f) { f.failSetClipper = true; }},
        {"voDraw::Screen : ピクセル情報が取得できません", [](plat::dd::Faults& f) { f.failGetPixelFormat = true; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        plat::dd::ResetFaults();
        plat::headless::Recorded() = plat::headless::Records{};
        c.inject(plat::dd::InjectedFaults());
        // The clipper steps run only for a window, so in full screen the first three faults would
        // never be met.
        gDisplay.FullScreen = false;
        EXPECT_EQ(voDraw::Screen(320, 240, 2), 0);
        ASSERT_EQ(Boxes().size(), 1u);
        EXPECT_EQ(Boxes()[0].text, c.text);
        EXPECT_EQ(Boxes()[0].title, "エラー発生");
        EXPECT_EQ(Boxes()[0].owner, gShell.MainWindow);
        // Sound comes after the clipper and the pixel format, so a flag still false shows that
        // nothing past the failing step ran.
        EXPECT_FALSE(gDisplay.SoundReady) << "the set-up stopped at the failing step";
        ShutdownDisplay();
        EXPECT_EQ(plat::dd::LiveSurfaces(), 0);
        EXPECT_EQ(gDisplay.display, nullptr);
        EXPECT_EQ(gDisplay.clipper, nullptr);
        EXPECT_FALSE(plat::IsIconic(gShell.MainWindow));
    }
}

TEST_F(DisplaySetUp, FontRecordExistsWhenSoundFails) {
    plat::dd::InjectedFaults().failSound = true;
    gDisplay.FullScreen = false;
    gInput.LastKey = 'Q';
    // The set-up reports failure, yet the surfaces and the font record stay in place, which is why
    // text can still be drawn below. Unlike the surface failures, this one shows no box.
    EXPECT_EQ(voDraw::Screen(320, 240, 2), 0);
    EXPECT_TRUE(Boxes().empty());
    EXPECT_FALSE(gDisplay.SoundReady);
    EXPECT_EQ(gDisplay.sound, nullptr);
    ASSERT_NE(gDisplay.fontRecord, nullptr);
    // The last key stays as it was: that step comes after the sound device.
    EXPECT_EQ(gInput.LastKey, 'Q');
    // Text works on the surfaces that were made.
    ShowText(0, 0, "ok");
    // The face name was empty after the set-up; the first ShowText fills in the default font.
    EXPECT_STREQ(gDisplay.fontRecord->faceName, "標準ゴシック");
}

TEST_F(DisplaySetUp, ShutdownReleasesEverythingOnceAndMinimisesInFullScreen) {
    gDisplay.FullScreen = true;
    gDisplay.DisplayDepth = 16;
    ASSERT_EQ(voDraw::Screen(640, 480, 3), 1);
    // One object beyond the built-in Buffer and Screen is added, so the release is shown to cover
    // created objects too.
    ASSERT_NE(voDraw::CreateObject(16, 15, 1), 0);
    ASSERT_GT(plat::dd::LiveSurfaces(), 0);

    ShutdownDisplay();
    EXPECT_EQ(plat::dd::LiveSurfaces(), 0);
    EXPECT_EQ(gDisplay.display, nullptr);
    EXPECT_EQ(gDisplay.primary, nullptr);
    EXPECT_EQ(gDisplay.back, nullptr);
    EXPECT_EQ(gDisplay.TargetSurface, nullptr);
    for (const DrawObject& entry : gObjects) {
        EXPECT_EQ(entry.surface, nullptr);
        EXPECT_EQ(entry.name[0], '\0');
    }
    EXPECT_FALSE(plat::Screen().modeSet);
    // Only a full-screen shutdown minimises the window; the windowed tests below expect it to be
    // left alone.
    EXPECT_TRUE(plat::IsIconic(gShell.MainWindow));
    // The font record and the sound device are the exit path's to release.
    EXPECT_NE(gDisplay.fontRecord, nullptr);
    EXPECT_NE(gDisplay.sound, nullptr);

    // The second call meets pointers that are already null and must release nothing again.
    ShutdownDisplay();
    EXPECT_EQ(plat::dd::LiveSurfaces(), 0);
}

TEST_F(DisplaySetUp, WindowedShutdownLeavesTheWindowAlone) {
    Windowed();
    ShutdownDisplay();
    EXPECT_EQ(plat::dd::LiveSurfaces(), 0);
    EXPECT_EQ(gDisplay.clipper, nullptr);
    EXPECT_FALSE(plat::IsIconic(gShell.MainWindow));
}

TEST_F(DisplaySetUp, ShutdownWithNothingSetUpIsHarmless) {
    gDisplay.FullScreen = false;
    // Called twice with no Screen before it, so every pointer that shutdown looks at is still
    // null.
    ShutdownDisplay();
    ShutdownDisplay();
    EXPECT_EQ(plat::dd::LiveSurfaces(), 0);
    EXPECT_FALSE(plat::IsIconic(gShell.MainWindow));
}

TEST(PixelFormatDerivation, RowsForEachLayoutAndZeroMasks) {
    struct Case {
        const char* name;
        uint32_t masks[3];
        uint32_t shifts[3];
        uint32_t maxima[3];
        uint32_t pos5[3];
    };
    // In 5-6-5 green starts at bit 5 but has six bits, so its upper five start at bit 6, which is
    // what the last column holds; five-bit channels simply repeat the shift. A zero mask has no
    // lowest set bit to look for, so it must yield 0 throughout without disturbing its neighbours,
    // as the last row shows with only green missing.
    const Case cases[] = {
        {"5-6-5", {0xF800, 0x07E0, 0x001F}, {11, 5, 0}, {31, 63, 31}, {11, 6, 0}},
        {"5-5-5", {0x7C00, 0x03E0, 0x001F}, {10, 5, 0}, {31, 31, 31}, {10, 5, 0}},
        {"X8R8G8B8", {0xFF0000, 0xFF00, 0xFF}, {16, 8, 0}, {255, 255, 255}, {16, 8, 0}},
        {"palettized", {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}},
        {"one zero mask", {0xF800, 0, 0x001F}, {11, 0, 0}, {31, 0, 31}, {11, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The format is global and is reset for each row, so no value from the row before can pass
        // for a derived one.
        gPixelFormat = PixelFormat{};
        DerivePixelFormat(c.masks[0], c.masks[1], c.masks[2]);
        const PixelFormat& f = gPixelFormat;
        EXPECT_EQ((std::vector<uint32_t>{f.redMask, f.greenMask, f.blueMask}),
                  (std::vector<uint32_t>{c.masks[0], c.masks[1], c.masks[2]}));
        EXPECT_EQ((std::vector<uint32_t>{f.redShift, f.greenShift, f.blueShift}),
                  (std::vector<uint32_t>{c.shifts[0], c.shifts[1], c.shifts[2]}));
        EXPECT_EQ((std::vector<uint32_t>{f.redMax, f.greenMax, f.blueMax}),
                  (std::vector<uint32_t>{c.maxima[0], c.maxima[1], c.maxima[2]}));
        EXPECT_EQ((std::vector<uint32_t>{f.redPos5, f.greenPos5, f.bluePos5}),
                  (std::vector<uint32_t>{c.pos5[0], c.pos5[1], c.pos5[2]}));
    }
}

}  // namespace
}  // namespace tolvi::drawtest
