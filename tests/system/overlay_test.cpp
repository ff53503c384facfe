// The mascot overlay in whole saver frames: which pictures load, the cursor
// clip and placement, the count rules of the mouse and key triggers, the
// translucent first and last frames, the shadows, the jitter, the erase on
// both presentation paths, and nothing at all while recording.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "effects/effects.hpp"
#include "scene/overlay.hpp"
#include "scene_fixture.hpp"

namespace tolvi::scenetest {
namespace {

using plat::headless::CursorCallKind;

constexpr plat::Colour kDesktop = plat::Rgb(90, 120, 200);

// Colours of a built-in picture.
struct Picture {
    explicit Picture(const char* name) {
        plat::gdi::Bitmap* bitmap = plat::gdi::LoadBitmapResource(name);
        EXPECT_NE(bitmap, nullptr) << name;
        if (bitmap == nullptr) return;
        plat::gdi::GetBitmapSize(bitmap, width, height);
        const plat::PixelBuffer* p = plat::gdi::BitmapPixels(bitmap);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) colours.push_back(p->ColourAt(x, y) & 0xFFFFFF);
        plat::gdi::DeleteBitmap(bitmap);
    }
    plat::Colour At(int x, int y) const { return colours[static_cast<size_t>(y * width + x)]; }
    int width = 0, height = 0;
    std::vector<plat::Colour> colours;
};

class Overlay : public SceneFixture {
protected:
    void SetUp() override {
        SceneFixture::SetUp();
        gSettings.SNOWNUM = 0;  // no flakes: every pixel is background or overlay
        gSettings.CHECKMOUSE = 0;
        gSettings.FORCESIZE = 1;
        gSettings.WIDTH = 640;
        gSettings.HEIGHT = 480;
    }
    void StartAndFirstFrame() {
        Desktop(640, 480, 32, kDesktop);
        Start();
        ASSERT_NE(gDisplay.back, nullptr);
        FirstFrame();
    }
    // One frame as the main loop runs it, with the mouse moved by (dx, dy) since the last.
    void Frame(int dx = 0, int dy = 0) {
        gInput.MouseX += dx;
        gInput.MouseY += dy;
        gInput.MouseDX = gInput.MouseX - gInput.PrevMouseX;
        gInput.MouseDY = gInput.MouseY - gInput.PrevMouseY;
        SceneFrame();
        gInput.PrevMouseX = gInput.MouseX;
        gInput.PrevMouseY = gInput.MouseY;
    }
    static plat::Colour Shown(int x, int y) { return plat::LastPresented()->ColourAt(x, y) & 0xFFFFFF; }
    static std::vector<plat::headless::CursorCall> CursorCalls(CursorCallKind kind) {
        std::vector<plat::headless::CursorCall> out;
        for (const auto& c : plat::headless::Recorded().cursorCalls)
            if (c.kind == kind) out.push_back(c);
        return out;
    }
};

TEST_F(Overlay, WithBothChecksOnNothingIsLoadedOrMovedOrShown) {
    gSettings.CHECKMOUSE = 1;
    StartAndFirstFrame();
    for (ObjectId id : {gScene.BalloonFrame, gScene.BalloonShadow, gScene.Mascot, gScene.MascotShadow, gScene.KeyHint})
        EXPECT_EQ(id, 0);
    EXPECT_TRUE(CursorCalls(CursorCallKind::Clip).empty());
    EXPECT_TRUE(CursorCalls(CursorCallKind::SetPos).empty());
    gInput.LeftDown = 1;
    Frame(5, 5);
    EXPECT_EQ(gOverlay.OverlayCount, 0);
    EXPECT_EQ(ReadSurface(Work()), ReadObject(gScene.SceneBackground));
}

TEST_F(Overlay, ThePicturesFollowTheChecksAndTheSnow) {
    const struct {
        int checkMouse, checkKeyboard, marine;
        const char* mascot;
        const char* key;
    } cases[] = {
        {0, 1, 0, "tolvi_L01_ico", "KEY_L"},
        {1, 0, 0, "tolvi_L01_ico", "KEY_ESC_L"},
        {0, 0, 1, "tolvi_L01_Mask_ico", "KEY_ESC_L"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        TearDown();
        SetUp();
        gSettings.CHECKMOUSE = c.checkMouse;
        gSettings.CHECKKEYBOARD = c.checkKeyboard;
        gSettings.MARINE = c.marine;
        StartAndFirstFrame();
        EXPECT_STREQ(gObjects[gScene.BalloonFrame].name, "FUKIDASHI_WAKU_L");
        EXPECT_STREQ(gObjects[gScene.BalloonShadow].name, "FUKIDASHI_SHADOW_L");
        EXPECT_STREQ(gObjects[gScene.Mascot].name, c.mascot);
        EXPECT_STREQ(gObjects[gScene.MascotShadow].name, "tolvi_L01_SHADOW_ico");
        EXPECT_STREQ(gObjects[gScene.KeyHint].name, c.key);
        for (ObjectId id : {gScene.BalloonFrame, gScene.Mascot, gScene.KeyHint}) {
            EXPECT_EQ(gObjects[id].width, 32);
            EXPECT_EQ(gObjects[id].height, 32);
        }
        EXPECT_TRUE(Boxes().empty());
    }
}

TEST_F(Overlay, On640x480TheCursorIsClippedAndPlacedAboveTheCentre) {
    StartAndFirstFrame();
    const auto clips = CursorCalls(CursorCallKind::Clip);
    ASSERT_EQ(clips.size(), 1u);
    EXPECT_EQ(clips[0].rect, (plat::Rect{0, 0, 608, 416}));
    const auto moves = CursorCalls(CursorCallKind::SetPos);
    ASSERT_EQ(moves.size(), 1u);
    EXPECT_EQ(moves[0].point, (plat::Point{304, 208}));
    EXPECT_EQ(gOverlay.OverlayX, 304);
    EXPECT_EQ(gOverlay.OverlayY, 208);
    EXPECT_EQ(gInput.MouseX, 304);
    EXPECT_EQ(gInput.PrevMouseY, 208);
    EXPECT_EQ(gOverlay.OverlayCount, 0) << "nothing shows until the user acts";
    Frame();
    EXPECT_EQ(gOverlay.OverlayCount, 0) << "the placement is no movement";
}

// A single twitch: ten frames shown (counts 10 down to 1), the first and the
// last at 70 %, keyed copies between, on both presentation paths; then not a
// pixel of it is left anywhere.
TEST_F(Overlay, ATwitchShowsTenFramesTranslucentFirstAndLastThenErases) {
    gEffectFlags.ProcessorChecked = true;
    gEffectFlags.PackedPath = false;
    StartAndFirstFrame();
    const Picture mascot("tolvi_L01_ico");
    // A pixel of the mascot clear of its shadow and of the balloon's.
    const int mx = 16, my = 20;
    ASSERT_NE(mascot.At(mx, my), 0u);
    Frame(6, 3);
    const int x = gOverlay.OverlayX, y = gOverlay.OverlayY;
    EXPECT_EQ(x, 310);
    EXPECT_EQ(y, 211);
    const SurfacePixels background = ReadObject(gScene.SceneBackground);
    const int shadow = static_cast<int>(plat::RedOf(Picture("tolvi_L01_SHADOW_ico").At(mx, my)));
    for (int count = 10; count >= 1; --count) {
        SCOPED_TRACE(count);
        if (count < 10) Frame();
        EXPECT_EQ(gOverlay.OverlayCount, count - 1);
        const plat::Colour shown = Shown(x + mx, y + 32 + my);
        if (count == 10 || count == 1) {
            // Over the shadowed background, 0.7 of the picture and 0.3 of what lay there.
            const plat::Colour under = Rgb32(background.Raw(x + mx, y + 32 + my));
            const auto mix = [&](uint32_t s, uint32_t d) {
                const int dd = std::max(static_cast<int>(d) - shadow, 0);
                return static_cast<uint32_t>(static_cast<double>(s) * 0.7f + static_cast<double>(dd) * (1.0f - 0.7f));
            };
            const plat::Colour s = mascot.At(mx, my);
            EXPECT_EQ(shown, plat::Rgb(mix(plat::RedOf(s), plat::RedOf(under)), mix(plat::GreenOf(s), plat::GreenOf(under)),
                                       mix(plat::BlueOf(s), plat::BlueOf(under))));
            EXPECT_NE(shown, s);
        } else {
            EXPECT_EQ(shown, mascot.At(mx, my));
        }
    }
    EXPECT_EQ(gOverlay.OverlayCount, 0);
    EXPECT_EQ(ReadSurface(Work()), background);
    SurfacePixels restore = ReadObject(gScene.RestoreCopy);
    restore.height = 480;  // objects have a row more than asked
    restore.data.resize(static_cast<size_t>(640) * 480 * 4);
    EXPECT_EQ(ReadSurface(gDisplay.back), restore);
    Frame();
    EXPECT_EQ(Shown(x + mx, y + 32 + my), Rgb32(background.Raw(x + mx, y + 32 + my)));
    EXPECT_EQ(gOverlay.OverlayCount, 0);
}

TEST_F(Overlay, AMovingMouseHoldsTheOverlayUntilItsLastSixFrames) {
    StartAndFirstFrame();
    Frame(4, 0);
    EXPECT_EQ(gOverlay.OverlayCount, 9);
    for (int i = 0; i < 5; ++i) {
        Frame(3, 2);
        EXPECT_EQ(gOverlay.OverlayCount, 8) << "drawn with 9, left at 8";
        EXPECT_EQ(gOverlay.OverlayX, gInput.MouseX) << "it follows the pointer";
        EXPECT_EQ(gOverlay.OverlayY, gInput.MouseY);
    }
    Frame();  // at rest: 8, 7
    Frame();
    EXPECT_EQ(gOverlay.OverlayCount, 6);
    const int x = gOverlay.OverlayX;
    gInput.LeftDown = 1;  // a button held counts as activity, but not in the last six
    Frame(5, 5);
    EXPECT_EQ(gOverlay.OverlayCount, 5);
    EXPECT_EQ(gOverlay.OverlayX, x);
    for (int count = 5; count > 0; --count) Frame(1, 0);
    EXPECT_EQ(gOverlay.OverlayCount, 0);
    Frame();  // the button is still down: a new showing starts
    EXPECT_EQ(gOverlay.OverlayCount, 9);
    gInput.LeftDown = 0;
    gInput.RightDown = 1;
    Frame();
    EXPECT_EQ(gOverlay.OverlayCount, 8);
}

TEST_F(Overlay, KeysTriggerItWhenTheKeyboardDoesNotEndTheSaver) {
    gSettings.CHECKMOUSE = 1;
    gSettings.CHECKKEYBOARD = 0;
    StartAndFirstFrame();
    gInput.MouseX = 100;
    gInput.MouseY = 50;
    HandleKey('A');
    Frame();
    EXPECT_EQ(gOverlay.OverlayCount, 9);
    EXPECT_EQ(gOverlay.OverlayX, 100);
    EXPECT_EQ(gOverlay.OverlayY, 50);
    // The mouse does not trigger it; it ends this saver instead.
    for (int i = 0; i < 9; ++i) Frame(7, 7);
    EXPECT_EQ(gOverlay.OverlayCount, 0);
}

// The shadow masks darken what lies behind by their red channel; the key
// picture is drawn first, jittered by the vertical draw then the horizontal one.
TEST_F(Overlay, ShadowsDarkenAndTheKeyJittersByTwoDraws) {
    StartAndFirstFrame();
    const Picture balloonShadow("FUKIDASHI_SHADOW_L"), balloon("FUKIDASHI_WAKU_L"), key("KEY_L");
    const SurfacePixels background = ReadObject(gScene.SceneBackground);
    gOverlay.OverlayX = 100;
    gOverlay.OverlayY = 60;
    gOverlay.OverlayCount = 5;
    // A seed whose two draws differ tells the order apart.
    unsigned seed = 1;
    int jy = 0, jx = 0;
    for (;; ++seed) {
        std::srand(seed);
        jy = 2 * (std::rand() % 2);
        jx = 2 * (std::rand() % 2);
        if (jx != jy) break;
    }
    std::srand(seed);
    plat::dd::Surface* back = gDisplay.TargetSurface;
    gDisplay.TargetSurface = Work();  // where a frame draws it
    DrawOverlay();
    gDisplay.TargetSurface = back;
    const SurfacePixels work = ReadSurface(Work());
    int keyed = 0, shadowed = 0;
    for (int j = 0; j < 32; ++j)
        for (int i = 0; i < 32; ++i) {
            if (balloon.At(i, j) != 0) {
                ASSERT_EQ(Rgb32(work.Raw(100 + i, 60 + j)), balloon.At(i, j)) << "the outline lies on top at " << i << "," << j;
                continue;
            }
            const int ki = i - jx, kj = j - jy;
            if (ki >= 0 && kj >= 0 && key.At(ki, kj) != 0) {
                ASSERT_EQ(Rgb32(work.Raw(100 + i, 60 + j)), key.At(ki, kj)) << i << "," << j;
                ++keyed;
                continue;
            }
            const int k = static_cast<int>(plat::RedOf(balloonShadow.At(i, j)));
            const plat::Colour d = Rgb32(background.Raw(100 + i, 60 + j));
            const auto down = [k](uint32_t v) { return static_cast<uint32_t>(std::max(static_cast<int>(v) - k, 0)); };
            ASSERT_EQ(Rgb32(work.Raw(100 + i, 60 + j)),
                      plat::Rgb(down(plat::RedOf(d)), down(plat::GreenOf(d)), down(plat::BlueOf(d))))
                << i << "," << j;
            shadowed += k > 0;
        }
    EXPECT_GT(keyed, 100);
    EXPECT_GT(shadowed, 100);
}

TEST_F(Overlay, NothingAtAllWhileRecording) {
    gSettings.SAVEAVI = 1;
    gSettings.CHECKKEYBOARD = 0;
    StartAndFirstFrame();
    EXPECT_TRUE(CursorCalls(CursorCallKind::SetPos).empty()) << "no placement";
    gInput.LeftDown = 1;
    Frame(9, 9);
    EXPECT_EQ(gOverlay.OverlayCount, 0);
    HandleKey('A');  // raised by the key, but never shown, never counted down
    Frame(9, 9);
    EXPECT_EQ(gOverlay.OverlayCount, 10);
    EXPECT_EQ(ReadSurface(Work()).Raw(gOverlay.OverlayX + 16, gOverlay.OverlayY + 50),
              ReadObject(gScene.SceneBackground).Raw(gOverlay.OverlayX + 16, gOverlay.OverlayY + 50));
}

}  // namespace
}  // namespace tolvi::scenetest
