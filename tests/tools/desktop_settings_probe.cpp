// Prints the win.ini values the saver reads, one "key=value" a line, with the
// desktop's own settings turned on as the program turns them on; and whether
// the wallpaper picture loads ("Loaded=WxH" or "Loaded=no").
#include <cstdio>

#include "platform/gdi/gdi.hpp"
#include "platform/system/desktop_settings.hpp"
#include "platform/system/profile.hpp"

int main() {
    plat::EnableDesktopSettings(true);
    char wallpaper[plat::kWallpaperPathBytes], pattern[64], colour[2048];
    plat::GetProfileString("Desktop", "Wallpaper", "(none)", wallpaper, plat::WallpaperPathBytes());
    plat::GetProfileString("Desktop", "Pattern", "(none)", pattern, sizeof pattern);
    plat::GetProfileString("colors", "Background", "", colour, sizeof colour);
    std::printf("Wallpaper=%s\nTileWallpaper=%d\nWallpaperStyle=%d\nPattern=%s\nBackground=%s\n", wallpaper,
                plat::GetProfileInt("Desktop", "TileWallpaper", 0), plat::GetProfileInt("Desktop", "WallpaperStyle", 0),
                pattern, colour);
    int w = 0, h = 0;
    if (plat::gdi::Bitmap* picture = plat::gdi::LoadBitmapFile(wallpaper)) {
        plat::gdi::GetBitmapSize(picture, w, h);
        plat::gdi::DeleteBitmap(picture);
        std::printf("Loaded=%dx%d\n", w, h);
    } else {
        std::printf("Loaded=no\n");
    }
    return 0;
}
