// The desktop under an xscreensaver hack. Once xscreensaver has blanked the
// screen, the root shows its window, not the desktop; the desktop it grabbed
// just before is kept in a pixmap named on that window
// (_SCREENSAVER_SCREENSHOT), which hacks may show when the user allows it
// (grabDesktopImages in ~/.xscreensaver, on unless turned off). Where the
// window has no such grab (a window other than xscreensaver's, or a daemon
// that leaves none), what lies under it is only that window; the wallpaper a
// wallpaper setter left on the root (its pixmap named by _XROOTPMAP_ID, or
// ESETROOT_PMAP_ID) stands in for the desktop then.
#include <X11/Xatom.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "platform/desktop/x11.hpp"

namespace plat::desktop {
namespace {

bool GrabbedDesktopAllowed() {
    const char* home = std::getenv("HOME");
    if (home == nullptr || *home == '\0') return true;
    std::ifstream in(std::string(home) + "/.xscreensaver");
    std::string line;
    bool allowed = true;
    while (std::getline(in, line)) {
        const size_t colon = line.find(':');
        if (colon == std::string::npos || line.compare(0, colon, "grabDesktopImages") != 0) continue;
        std::string value = line.substr(colon + 1);
        value.erase(0, value.find_first_not_of(" \t"));
        allowed = !(value.rfind("False", 0) == 0 || value.rfind("false", 0) == 0 || value.rfind("off", 0) == 0 ||
                    value.rfind("no", 0) == 0);
    }
    return allowed;
}

// The pixmap a window's property names, or 0.
Pixmap PixmapNamed(Window window, const char* name) {
    XState& x = X();
    const Atom atom = XInternAtom(x.x, name, True);
    if (atom == None) return 0;
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    Pixmap pixmap = 0;
    Trap();
    const int got = XGetWindowProperty(x.x, window, atom, 0, 1, False, XA_PIXMAP, &type, &format, &count, &after, &data);
    const bool failed = Untrap();
    if (!failed && got == Success && type == XA_PIXMAP && format == 32 && count == 1 && data != nullptr)
        pixmap = static_cast<Pixmap>(*reinterpret_cast<unsigned long*>(data));
    if (data) XFree(data);
    return pixmap;
}

// A pixmap's size, when it is there and of the screen's depth.
bool PixmapSize(Pixmap pixmap, int& width, int& height) {
    XState& x = X();
    Window root = 0;
    int px = 0, py = 0;
    unsigned w = 0, h = 0, border = 0, depth = 0;
    Trap();
    const Status known = XGetGeometry(x.x, pixmap, &root, &px, &py, &w, &h, &border, &depth);
    if (Untrap() || !known || static_cast<int>(depth) != x.depth) return false;
    width = static_cast<int>(w);
    height = static_cast<int>(h);
    return true;
}

// `area`'s size of a pixmap of width x height, from (left, top) of it; null
// when it does not cover that.
XImage* ReadPixmap(Pixmap pixmap, int width, int height, int left, int top, const Rect& area) {
    XState& x = X();
    if (left < 0 || top < 0 || left + area.Width() > width || top + area.Height() > height) return nullptr;
    Trap();
    XImage* image = XGetImage(x.x, pixmap, left, top, area.Width(), area.Height(), AllPlanes, ZPixmap);
    if (Untrap() && image) {
        XDestroyImage(image);
        image = nullptr;
    }
    return image;
}

XImage* ScreenshotImage(Pixmap shot, const Rect& area) {
    XState& x = X();
    int width = 0, height = 0;
    if (!PixmapSize(shot, width, height)) return nullptr;
    // A grab of the whole root is read where the window is; one of the
    // window's own size from its corner.
    if (width == x.screenWidth && height == x.screenHeight)
        return ReadPixmap(shot, width, height, area.left - x.screenX, area.top - x.screenY, area);
    return ReadPixmap(shot, width, height, area.left, area.top, area);
}

// The root's wallpaper where the area lies; only a pixmap of the root's size
// (a smaller one is a tile, or no wallpaper at all).
XImage* RootWallpaperImage(const Rect& area) {
    XState& x = X();
    for (const char* name : {"_XROOTPMAP_ID", "ESETROOT_PMAP_ID"}) {
        const Pixmap wallpaper = PixmapNamed(x.root, name);
        int width = 0, height = 0;
        if (wallpaper == 0 || !PixmapSize(wallpaper, width, height) || width != x.rootWidth || height != x.rootHeight)
            continue;
        if (XImage* image = ReadPixmap(wallpaper, width, height, area.left, area.top, area)) return image;
    }
    return nullptr;
}

}  // namespace

XImage* GrabbedDesktopImage(const Rect& area) {
    XState& x = X();
    if (!x.hack || x.hackTarget == 0 || x.hackTarget == x.root || !GrabbedDesktopAllowed()) return nullptr;
    if (const Pixmap shot = PixmapNamed(x.hackTarget, "_SCREENSAVER_SCREENSHOT"))
        if (XImage* image = ScreenshotImage(shot, area)) return image;
    return RootWallpaperImage(area);
}

}  // namespace plat::desktop
