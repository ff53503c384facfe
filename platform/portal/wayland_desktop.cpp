/*
 * Produces the desktop picture for a Wayland session from a fixed order of sources: a portal
 * screenshot, then the wallpaper rebuilt from profile settings, then plain black. A later source
 * is tried only when the earlier ones gave no picture, and they all write into the caller's
 * buffer. The wallpaper path decodes the picture, scales it if asked, then chooses each pixel from
 * picture, pattern or desktop colour.
 */
#include "platform/portal/wayland_desktop.hpp"

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/gdi/picture_file.hpp"
#include "platform/portal/portal_screenshot.hpp"
#include "platform/system/profile.hpp"

namespace plat::portal {
namespace {

Colour DesktopColour() {
    char text[2048];
    GetProfileString("colors", "Background", "", text, sizeof text);
    // The zeros stand for whatever sscanf does not fill, so an empty text gives black and "10 20"
    // gives 10, 20, 0.
    unsigned rgb[3] = {0, 0, 0};
    std::sscanf(text, "%u %u %u", &rgb[0], &rgb[1], &rgb[2]);
    return Rgb(rgb[0] & 0xFF, rgb[1] & 0xFF, rgb[2] & 0xFF);
}

// The pixel of a pixbuf, clamped to its edges.
Colour PixelOf(const guchar* pixels, int stride, int channels, int x, int y) {
    // Rows lie `stride` bytes apart, which can be more than width times channels because of
    // padding.
    const guchar* p = pixels + static_cast<size_t>(y) * static_cast<size_t>(stride) + static_cast<size_t>(x) * channels;
    return Rgb(p[0], p[1], p[2]);
}

}  // namespace

bool WaylandSession() {
    const char* display = std::getenv("WAYLAND_DISPLAY");
    const char* type = std::getenv("XDG_SESSION_TYPE");
    return (display != nullptr && *display != '\0') || (type != nullptr && std::strcmp(type, "wayland") == 0);
}

bool PaintUserWallpaper(PixelBuffer& into) {
    if (into.width <= 0 || into.height <= 0) return false;
    char path[kWallpaperPathBytes];
    GetProfileString("Desktop", "Wallpaper", "", path, WallpaperPathBytes());
    if (path[0] == '\0') return false;
    std::string error;
    // Decoding comes before the first write to `into`, so a failure here can still leave the
    // buffer untouched. The reference obtained is dropped at the end.
    GdkPixbuf* picture = gdi::DecodePictureFile(path, gdi::kAnyPicture, error);
    if (picture == nullptr) return false;
    const int style = GetProfileInt("Desktop", "WallpaperStyle", 0);
    const int tiled = GetProfileInt("Desktop", "TileWallpaper", 0);
    if (style == 1) {
        GdkPixbuf* scaled = gdk_pixbuf_scale_simple(picture, into.width, into.height, GDK_INTERP_BILINEAR);
        g_object_unref(picture);
        // The unscaled picture is already released here, so this exit leaks nothing.
        if (scaled == nullptr) return false;
        picture = scaled;
    }
    const int w = gdk_pixbuf_get_width(picture), h = gdk_pixbuf_get_height(picture);
    const int channels = gdk_pixbuf_get_n_channels(picture), stride = gdk_pixbuf_get_rowstride(picture);
    // This pointer belongs to `picture` and dies with it, hence the unref only after the loops.
    const guchar* pixels = gdk_pixbuf_read_pixels(picture);

    // The colour and the pattern first (a tiled or stretched picture covers them).
    char patternText[64];
    GetProfileString("Desktop", "Pattern", "", patternText, sizeof patternText);
    unsigned rows[8] = {};
    // One number is enough for a pattern; rows without a number stay 0 and show plain background.
    const bool patterned = std::sscanf(patternText, "%u %u %u %u %u %u %u %u", &rows[0], &rows[1], &rows[2],
                                       &rows[3], &rows[4], &rows[5], &rows[6], &rows[7]) > 0;
    const Colour background = DesktopColour();
    // Centres the picture: 800 wide on 1920 starts at 960 - 400 = 560. A wider one, say 2560,
    // starts at -320, so screen column 0 shows picture column 320.
    const int left = into.width / 2 - w / 2, top = into.height / 2 - h / 2;
    for (int y = 0; y < into.height; ++y) {
        for (int x = 0; x < into.width; ++x) {
            Colour c;
            if (style == 1) {
                c = PixelOf(pixels, stride, channels, x, y);
            } else if (tiled == 1) {
                c = PixelOf(pixels, stride, channels, x % w, y % h);
            } else if (x >= left && x < left + w && y >= top && y < top + h) {
                c = PixelOf(pixels, stride, channels, x - left, y - top);
            } else {
                // Bit 7 of a row is its leftmost pixel: x = 0 tests 128, x = 7 tests 1, and x = 8
                // starts over.
                c = patterned && (rows[y % 8] & (128u >> (x % 8))) != 0 ? Rgb(0, 0, 0) : background;
            }
            into.SetColour(x, y, c);
        }
    }
    g_object_unref(picture);
    return true;
}

WaylandPicture CaptureWaylandDesktop(PixelBuffer& into, int portalTimeoutMs) {
    std::string why;
    // `why` carries the portal's reason into the messages of both fallbacks below.
    if (PortalScreenshot(into, why, portalTimeoutMs) == PortalAnswer::Picture) {
        std::fprintf(stderr, "tolvi: Wayland session: the desktop picture comes from the desktop portal\n");
        return WaylandPicture::Screenshot;
    }
    if (PaintUserWallpaper(into)) {
        std::fprintf(stderr, "tolvi: Wayland session: %s; the desktop picture is the wallpaper\n", why.c_str());
        return WaylandPicture::Wallpaper;
    }
    for (int y = 0; y < into.height; ++y) std::memset(into.Row(y), 0, static_cast<size_t>(into.width) * into.BytesPerPixel());
    std::fprintf(stderr, "tolvi: Wayland session: %s, and no wallpaper; the desktop picture is black\n", why.c_str());
    return WaylandPicture::Black;
}

}  // namespace plat::portal
