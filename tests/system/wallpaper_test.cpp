// The painted desktop background: the desktop colour, the pattern tile, the
// wallpaper centred, tiled or taken whole, a picture that cannot be loaded;
// and the scene's blend of the desktop with it.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>

#include "platform/system/profile.hpp"
#include "scene_fixture.hpp"
#include "settings/wallpaper.hpp"

namespace tolvi::scenetest {
namespace {

constexpr plat::Colour kBlack = plat::Rgb(0, 0, 0);
constexpr plat::Colour kWhite = plat::Rgb(255, 255, 255);

// A picture whose every pixel tells where it is.
plat::Colour Telltale(int x, int y) { return plat::Rgb(x & 0xFF, y & 0xFF, (x >> 8) * 16 + 100); }

// Row by row from the top, so pixel (x, y) lies at index y * w + x. The blue step in Telltale
// keeps columns beyond 255 apart: x = 43 and x = 299 share red 43 but have blue 100 and 116.
std::vector<plat::Colour> TelltalePixels(int w, int h) {
    std::vector<plat::Colour> pixels;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) pixels.push_back(Telltale(x, y));
    return pixels;
}

// A test first sets its inputs, with DesktopColour for win.ini and WallpaperFile or gSettings for
// the picture and pattern, then calls Render and reads the painted capture through At. Inputs
// changed after Render do not show until the next one.
class Wallpaper : public SceneFixture {
protected:
    void SetUp() override {
        SceneFixture::SetUp();
        plat::SetWinIniPath(dir_ + "/win.ini");
        // No test expects this colour from the painting, so a copy of the real desktop cannot pass
        // for a painted one. Tests that need another desktop call Desktop again.
        Desktop(1024, 768, 32, plat::Rgb(1, 2, 3));
    }
    void TearDown() override {
        plat::SetWinIniPath(dir_ + "/win.ini");
        SceneFixture::TearDown();
    }
    // Opening the stream truncates win.ini, so each call replaces the earlier colour. The
    // temporary stream closes at the end of the statement, which puts the text in the file before
    // Render runs.
    void DesktopColour(const char* text) const {
        std::ofstream(dir_ + "/win.ini") << "[colors]\r\nBackground=" << text << "\r\n";
    }
    // A wallpaper file of w x h telltale pixels.
    void WallpaperFile(int w, int h) {
        WriteFile("paper.bmp", Bmp24(w, h, TelltalePixels(w, h)));
        std::snprintf(gSettings.Wallpaper, sizeof gSettings.Wallpaper, "%s", (dir_ + "/paper.bmp").c_str());
    }
    void Render() {
        // The painting starts from the desktop's rectangle; a stretched picture leaves its own
        // size there instead, which ExpectCaptureSize checks.
        gCapture.DesktopRect = plat::GetWindowRect(plat::DesktopWindow());
        // The result is 1 even when the picture cannot be loaded. A failed assertion here leaves
        // only Render, and the calling test goes on.
        ASSERT_EQ(RenderWallpaper(), 1);
    }
    plat::Colour At(int x, int y) const { return plat::gdi::GetPixel(gCapture.dc, x, y); }
    // The bitmap and DesktopRect must agree on the size. Comparing right and bottom with a width
    // and height assumes a rectangle that starts at 0, 0.
    void ExpectCaptureSize(int w, int h) const {
        int bw = 0, bh = 0;
        ASSERT_TRUE(plat::gdi::GetBitmapSize(gCapture.bitmap, bw, bh));
        EXPECT_EQ(bw, w);
        EXPECT_EQ(bh, h);
        EXPECT_EQ(gCapture.DesktopRect.right, w);
        EXPECT_EQ(gCapture.DesktopRect.bottom, h);
    }
};

TEST_F(Wallpaper, WithoutPictureOrPatternTheDesktopColourFillsTheDesktop) {
    const struct {
        const char* text;
        plat::Colour colour;
    } cases[] = {
        {"0 128 128", plat::Rgb(0, 128, 128)},
        {"300 7", plat::Rgb(300 & 0xFF, 7, 0)},  // low 8 bits; a missing number is 0
        {"", kBlack},
        {"teal", kBlack},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // Each case starts without a capture, so the pixels read below come from its own painting.
        systest::FreeCapture();
        DesktopColour(c.text);
        Render();
        ExpectCaptureSize(1024, 768);
        for (const auto& [x, y] : {std::pair{0, 0}, {7, 8}, {500, 300}, {1023, 767}})
            EXPECT_EQ(At(x, y), c.colour) << "at " << x << "," << y;
    }
}

TEST_F(Wallpaper, ThePatternTileRepeatsInTheTextColourOnTheDesktopColour) {
    DesktopColour("255 255 255");
    // Each number is one row of the 8 x 8 tile, its highest bit leftmost, and a set bit takes the
    // text colour. 170 is 10101010, black at even x; 85 is 01010101, black at odd x. Together they
    // give black where x + y is even.
    std::snprintf(gSettings.Pattern, sizeof gSettings.Pattern, "170 85 170 85 170 85 170 85");
    Render();
    // A one-pixel checkerboard, black at the top-left, across tile edges and at the far corner.
    for (const auto& [x0, y0] : {std::pair{0, 0}, {4, 6}, {1008, 752}})
        for (int y = y0; y < y0 + 16; ++y)
            for (int x = x0; x < x0 + 16; ++x)
                ASSERT_EQ(At(x, y), (x + y) % 2 == 0 ? kBlack : kWhite) << "at " << x << "," << y;

    // Rows the text leaves out are background; a pattern of no numbers is all background.
    systest::FreeCapture();
    // 129 is 10000001, so only the first and last pixels of row 0 are black. (8, 8) is the
    // top-left pixel of the next tile down and across.
    std::snprintf(gSettings.Pattern, sizeof gSettings.Pattern, "129");
    Render();
    EXPECT_EQ(At(0, 0), kBlack);
    EXPECT_EQ(At(7, 0), kBlack);
    EXPECT_EQ(At(1, 0), kWhite);
    EXPECT_EQ(At(0, 1), kWhite);
    EXPECT_EQ(At(8, 8), kBlack);
    systest::FreeCapture();
    std::snprintf(gSettings.Pattern, sizeof gSettings.Pattern, "none");
    Render();
    EXPECT_EQ(At(0, 0), kWhite);
    EXPECT_EQ(At(7, 0), kWhite);
}

// The picture starts at ((1024 - 100) / 2, (768 - 50) / 2) = (462, 359), so its last pixel is at
// (561, 408).
TEST_F(Wallpaper, ACentredPictureLiesOverThePattern) {
    DesktopColour("0 128 128");
    WallpaperFile(100, 50);
    Render();
    ExpectCaptureSize(1024, 768);
    for (int y = 0; y < 50; y += 7)
        for (int x = 0; x < 100; x += 9) ASSERT_EQ(At(462 + x, 359 + y), Telltale(x, y)) << x << "," << y;
    EXPECT_EQ(At(561, 408), Telltale(99, 49));
    // One pixel outside the left, top, right and bottom edges in turn, then the desktop's corner:
    // the picture must not spill over.
    for (const auto& [x, y] : {std::pair{461, 359}, {462, 358}, {562, 408}, {561, 409}, {0, 0}})
        EXPECT_EQ(At(x, y), plat::Rgb(0, 128, 128)) << "at " << x << "," << y;
}

// The fourth column starts at 900 and the fourth row at 600, so 124 columns and 168 rows of those
// tiles fit. (1023, 767) therefore shows picture pixel (123, 167).
TEST_F(Wallpaper, ATiledPictureRepeatsFromTheCornerCutAtTheEdges) {
    DesktopColour("0 128 128");
    gSettings.TileWallpaper = 1;
    WallpaperFile(300, 200);
    Render();
    ExpectCaptureSize(1024, 768);
    for (const auto& [x, y] : {std::pair{0, 0}, {299, 199}, {300, 0}, {650, 410}, {900, 600}, {1023, 767}, {1023, 0}})
        EXPECT_EQ(At(x, y), Telltale(x % 300, y % 200)) << "at " << x << "," << y;
}

// The capture shrinks to 30 x 20 and is not scaled up here. Had tiling won, it would measure 1024
// x 768.
TEST_F(Wallpaper, AStretchedPictureIsTakenWholeAtItsOwnSize) {
    gSettings.WallpaperStyle = 1;
    gSettings.TileWallpaper = 1;  // stretching comes first
    WallpaperFile(30, 20);
    Render();
    ExpectCaptureSize(30, 20);
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 30; ++x) ASSERT_EQ(At(x, y), Telltale(x, y)) << x << "," << y;
}

TEST_F(Wallpaper, APictureThatCannotBeLoadedSwitchesTheDesktopPictureOff) {
    // The missing file has to come first, because the second round creates paper.bmp.
    for (const bool present : {false, true}) {
        SCOPED_TRACE(present ? "not a picture" : "missing");
        // The round before switched this off; without setting it again the check below would pass
        // whatever Render did.
        gSettings.USEDESKTOP = 1;
        std::snprintf(gSettings.Wallpaper, sizeof gSettings.Wallpaper, "%s", (dir_ + "/paper.bmp").c_str());
        // The file has the bitmap signature but ends long before a full header.
        if (present) WriteFile("paper.bmp", {'B', 'M', 1, 2, 3});
        Render();
        EXPECT_EQ(gSettings.USEDESKTOP, 0);
        EXPECT_EQ(gCapture.dc, nullptr);
        EXPECT_EQ(gCapture.bitmap, nullptr);
    }
    std::ifstream written(dir_ + "/tolvi.ini");
    EXPECT_FALSE(written.good()) << "the settings file is not written";
}

// The scene blends the desktop copy (weight 1 - WALLPAPERBLEND) with the
// painted wallpaper; both paths against their own rounding.
TEST_F(Wallpaper, TheSceneBlendsTheDesktopWithTheWallpaper) {
    const plat::Colour paper = plat::Rgb(0, 128, 255);
    const auto desktop = [](int x, int y) { return plat::Rgb(x % 256, y % 256, (x + y) % 256); };
    for (const float share : {0.5f, 1.0f, 0.0f}) {
        for (const bool packed : {false, true}) {
            SCOPED_TRACE(testing::Message() << "share " << share << (packed ? ", packed" : ", scalar"));
            // Every combination gets a fresh fixture. The calls stay paired, since gtest runs
            // SetUp before the test body and TearDown after it.
            TearDown();
            SetUp();
            gEffectFlags.ProcessorChecked = true;
            gEffectFlags.PackedPath = packed;
            Desktop(320, 240, 32, desktop);
            DesktopColour("0 128 255");
            gSettings.FORCESIZE = 0;
            // 2 asks for the blend, 1 for the wallpaper alone. Render is not called in this test:
            // Start has to paint the wallpaper, blend it and free it.
            gSettings.WALLPAPERONLY = 2;
            gSettings.WALLPAPERBLEND = share;
            Start();
            ASSERT_NE(gDisplay.back, nullptr);
            EXPECT_EQ(gCapture.dc, nullptr) << "the painted wallpaper is freed";
            const float a = 1.0f - share;
            const float b = 1.0f - a;
            // The scalar path adds the weighted values first and cuts the fraction once; the
            // packed path cuts each product on its own. At (319, 10) with share 0.5, blue 73 and
            // 255 give 164 scalar but 36 + 127 = 163 packed.
            const auto mix = [&](uint32_t s, uint32_t d) -> uint32_t {
                if (!packed) return static_cast<uint32_t>(static_cast<double>(s) * a + static_cast<double>(d) * b);
                // Weights are 15-bit fractions. Doubling the value and adding 1 makes up for 32767
                // falling short of 32768: at full weight 255 gives 511 * 32767 >> 16 = 255, not
                // 254.
                const auto A = static_cast<uint32_t>(32767.0 * a), B = static_cast<uint32_t>(32767.0 * b);
                return std::min<uint32_t>(((2 * s + 1) * A >> 16) + ((2 * d + 1) * B >> 16), 255);
            };
            const SurfacePixels bg = ReadObject(gScene.SceneBackground);
            for (const auto& [x, y] : {std::pair{0, 0}, {100, 50}, {255, 239}, {319, 10}, {200, 200}}) {
                const plat::Colour s = desktop(x, y);
                const plat::Colour want = plat::Rgb(mix(plat::RedOf(s), plat::RedOf(paper)),
                                                    mix(plat::GreenOf(s), plat::GreenOf(paper)),
                                                    mix(plat::BlueOf(s), plat::BlueOf(paper)));
                EXPECT_EQ(Rgb32(bg.Raw(x, y)), want) << "at " << x << "," << y;
            }
            // A check that does not lean on mix: at full share the paper colour must come through
            // exactly on both paths.
            if (share == 1.0f) {
                EXPECT_EQ(Rgb32(bg.Raw(100, 50)), paper);
            }
        }
    }
}

// The wallpaper alone is the scene's picture, treated like the desktop.
TEST_F(Wallpaper, TheWallpaperAloneBecomesTheTreatedBackground) {
    Desktop(320, 240, 32, kWhite);
    DesktopColour("255 255 255");
    gSettings.FORCESIZE = 0;
    gSettings.WALLPAPERONLY = 1;
    // Tiling spreads the 2 x 2 picture over the whole desktop. Both the desktop and the background
    // colour are white, so a spot the tiles miss would show up as the brighter sepia.
    gSettings.TileWallpaper = 1;
    gEffectFlags.ProcessorChecked = true;
    gEffectFlags.PackedPath = false;
    WallpaperFile(2, 2);  // dark blue tiles, blue 100, red and green at most 1
    // Here the wallpaper is painted before Start, which takes over the capture; PrepareScene then
    // has to run before the treated background can be read.
    Render();
    Start();
    PrepareScene();
    const SurfacePixels bg = ReadObject(gScene.SceneBackground);
    // Sepia: trunc(1 x 0.5) + 16, trunc(1 x 0.4) + 8, trunc(100 x 0.3); the white desktop would give 143, 110, 76.
    for (const auto& [x, y] : {std::pair{0, 0}, {1, 1}, {100, 100}, {319, 239}})
        EXPECT_EQ(Rgb32(bg.Raw(x, y)), plat::Rgb(16, 8, 30)) << "at " << x << "," << y;
}

// With the desktop picture off, a wallpaper painted at the entry is freed unused.
TEST_F(Wallpaper, AWallpaperPaintedForARunWithoutTheDesktopPictureIsFreed) {
    Desktop(320, 240, 32, kWhite);
    gSettings.FORCESIZE = 0;
    gSettings.USEDESKTOP = 0;
    gSettings.WALLPAPERONLY = 1;
    Render();
    // Proves there is something to free, without which the null checks after Start would mean
    // nothing.
    ASSERT_NE(gCapture.dc, nullptr);
    Start();
    EXPECT_EQ(gCapture.dc, nullptr);
    EXPECT_EQ(gCapture.bitmap, nullptr);
    PrepareScene();
    // The mask drops the top byte, which holds no colour; the background must be black, not the
    // white desktop.
    EXPECT_EQ(ReadObject(gScene.SceneBackground).Raw(100, 100) & 0xFFFFFF, 0u);
}

}  // namespace
}  // namespace tolvi::scenetest
