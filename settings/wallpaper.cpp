// Paints the desktop background as the desktop itself would, into the
// desktop capture: the desktop colour and its 8 x 8 pattern, and over them
// the wallpaper picture centred or tiled, or the picture taken whole for the
// scene to stretch. Windows cover the real wallpaper, so it cannot be copied
// from the screen.
#include <cstdio>
#include <cstring>

#include "platform/gdi/gdi.hpp"
#include "platform/system/profile.hpp"
#include "platform/window/window.hpp"
#include "settings/settings.hpp"
#include "settings/wallpaper.hpp"
#include "shell/shell_state.hpp"

namespace tolvi {
namespace {

namespace gdi = plat::gdi;

constexpr char kNone[] = "(なし)";
constexpr int kTile = 8;

// win.ini [colors] Background, "red green blue"; what the text leaves out is 0.
plat::Colour DesktopColour() {
    char text[2048];
    plat::GetProfileString("colors", "Background", "", text, sizeof text);
    unsigned rgb[3] = {0, 0, 0};
    std::sscanf(text, "%u %u %u", &rgb[0], &rgb[1], &rgb[2]);
    return plat::Rgb(rgb[0] & 0xFF, rgb[1] & 0xFF, rgb[2] & 0xFF);
}

// The 8 x 8 tile: pattern rows from the top, bit 7 the leftmost pixel, drawn
// in the desktop's text colour on the desktop colour.
void PaintPatternTile(gdi::Dc* tile, gdi::Dc* desktop) {
    const plat::Colour background = DesktopColour();
    if (std::strcmp(gSettings.Pattern, kNone) == 0) {
        for (int y = 0; y < kTile; ++y)
            for (int x = 0; x < kTile; ++x) gdi::SetPixelV(tile, x, y, background);
        return;
    }
    unsigned rows[kTile] = {};
    std::sscanf(gSettings.Pattern, "%u %u %u %u %u %u %u %u", &rows[0], &rows[1], &rows[2], &rows[3], &rows[4],
                &rows[5], &rows[6], &rows[7]);
    const plat::Colour foreground = gdi::GetTextColor(desktop);
    for (int y = 0; y < kTile; ++y)
        for (int x = 0; x < kTile; ++x) {
            const unsigned mask = 128u >> x;
            gdi::SetPixelV(tile, x, y, (rows[y] & mask) != 0 ? foreground : background);
        }
}

// A desktop-sized bitmap selected into the capture's context.
void MakeCaptureBitmap(gdi::Dc* desktop) {
    gCapture.bitmap = gdi::CreateCompatibleBitmap(desktop, gCapture.DesktopRect.right, gCapture.DesktopRect.bottom);
    gCapture.previousBitmap = gdi::SelectBitmap(gCapture.dc, gCapture.bitmap);
}

void FillWithTile(gdi::Dc* tile) {
    for (int x = 0; x < gCapture.DesktopRect.right; x += kTile)
        for (int y = 0; y < gCapture.DesktopRect.bottom; y += kTile)
            gdi::BitBlt(gCapture.dc, x, y, kTile, kTile, tile, 0, 0);
}

// Copies of the picture side by side from the top-left corner, the last row
// and column cut at the edges.
void TilePicture(gdi::Dc* picture, int w, int h) {
    if (w <= 0 || h <= 0) return;
    for (int i = 0; i * w < gCapture.DesktopRect.right; ++i)
        for (int j = 0; j * h < gCapture.DesktopRect.bottom; ++j)
            gdi::BitBlt(gCapture.dc, i * w, j * h, w, h, picture, 0, 0);
}

}  // namespace

int RenderWallpaper() {
    const plat::WindowId desktopWindow = plat::DesktopWindow();
    gdi::Dc* desktop = gdi::GetWindowDC(desktopWindow);
    gCapture.dc = gdi::CreateCompatibleDC(desktop);
    gCapture.bitmap = nullptr;
    gCapture.previousBitmap = nullptr;
    gdi::Dc* tile = gdi::CreateCompatibleDC(desktop);
    gdi::Bitmap* tileBitmap = gdi::CreateCompatibleBitmap(desktop, kTile, kTile);
    gdi::Bitmap* tilePrevious = gdi::SelectBitmap(tile, tileBitmap);
    PaintPatternTile(tile, desktop);

    if (std::strcmp(gSettings.Wallpaper, kNone) == 0) {
        MakeCaptureBitmap(desktop);
        FillWithTile(tile);
    } else if (gdi::Bitmap* picture = gdi::LoadBitmapFile(gSettings.Wallpaper); picture == nullptr) {
        // No picture to show: the run goes on without the desktop picture
        // (for this run only; the settings file is not written).
        gdi::DeleteDC(gCapture.dc);
        gCapture.dc = nullptr;
        gSettings.USEDESKTOP = 0;
    } else {
        int w = 0, h = 0;
        gdi::GetBitmapSize(picture, w, h);
        if (gSettings.WallpaperStyle == 1) {
            // Taken whole: the scene's stretch onto the screen does the rest.
            gCapture.DesktopRect.right = w;
            gCapture.DesktopRect.bottom = h;
            gCapture.bitmap = picture;
            gCapture.previousBitmap = gdi::SelectBitmap(gCapture.dc, picture);
        } else {
            MakeCaptureBitmap(desktop);
            gdi::Dc* holder = gdi::CreateCompatibleDC(desktop);
            gdi::Bitmap* holderPrevious = gdi::SelectBitmap(holder, picture);
            if (gSettings.TileWallpaper != 0) {
                TilePicture(holder, w, h);
            } else {
                FillWithTile(tile);
                gdi::BitBlt(gCapture.dc, gCapture.DesktopRect.right / 2 - w / 2, gCapture.DesktopRect.bottom / 2 - h / 2,
                            w, h, holder, 0, 0);
            }
            gdi::SelectBitmap(holder, holderPrevious);
            gdi::DeleteBitmap(picture);
            gdi::DeleteDC(holder);
        }
    }

    gdi::SelectBitmap(tile, tilePrevious);
    gdi::DeleteBitmap(tileBitmap);
    gdi::DeleteDC(tile);
    gdi::ReleaseWindowDC(desktopWindow, desktop);
    return 1;
}

}  // namespace tolvi
