// The desktop under an xscreensaver hack. Once xscreensaver has blanked the
// screen, the root shows its window, not the desktop; the desktop it grabbed
// just before is kept in a pixmap named on that window
// (_SCREENSAVER_SCREENSHOT), which hacks may show when the user allows it
// (grabDesktopImages in ~/.xscreensaver, on unless turned off).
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

Pixmap ScreenshotOf(Window window) {
    XState& x = X();
    const Atom atom = XInternAtom(x.x, "_SCREENSAVER_SCREENSHOT", True);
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

}  // namespace

XImage* GrabbedDesktopImage(const Rect& area) {
    XState& x = X();
    if (!x.hack || x.hackTarget == 0 || x.hackTarget == x.root || !GrabbedDesktopAllowed()) return nullptr;
    const Pixmap shot = ScreenshotOf(x.hackTarget);
    if (shot == 0) return nullptr;
    Window root = 0;
    int px = 0, py = 0;
    unsigned width = 0, height = 0, border = 0, depth = 0;
    Trap();
    const Status known = XGetGeometry(x.x, shot, &root, &px, &py, &width, &height, &border, &depth);
    if (Untrap() || !known || static_cast<int>(depth) != x.depth) return nullptr;
    // A grab of the whole root is read where the window is; one of the
    // window's own size from its corner.
    int left = area.left, top = area.top;
    if (static_cast<int>(width) == x.screenWidth && static_cast<int>(height) == x.screenHeight) {
        left = area.left - x.screenX;
        top = area.top - x.screenY;
    }
    if (left < 0 || top < 0 || left + area.Width() > static_cast<int>(width) ||
        top + area.Height() > static_cast<int>(height))
        return nullptr;
    Trap();
    XImage* image = XGetImage(x.x, shot, left, top, area.Width(), area.Height(), AllPlanes, ZPixmap);
    if (Untrap() && image) {
        XDestroyImage(image);
        image = nullptr;
    }
    return image;
}

}  // namespace plat::desktop
