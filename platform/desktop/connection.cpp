// The X connection GDK opened, the loop that runs it, and the mapping
// between the real screen and the screen the program sees.
#include <X11/extensions/Xfixes.h>
#include <X11/extensions/Xrender.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/desktop/geometry.hpp"
#include "platform/desktop/gtk_loop.hpp"
#include "platform/desktop/presenter.hpp"
#include "platform/desktop/x11.hpp"
#include "platform/gdi/screen.hpp"
#include "platform/window/window.hpp"

namespace plat::desktop {
namespace {

// The server went away: nothing of ours can be shown or answered any more.
// Files are written whole or not at all, so ending here leaves none broken.
int OnConnectionLost(Display*) {
    static const char kLine[] = "tolvi: the connection to the X display was lost; ending\n";
    (void)!write(STDERR_FILENO, kLine, sizeof kLine - 1);
    _exit(1);
}

GdkFilterReturn OnXEvent(GdkXEvent* raw, GdkEvent*, gpointer) {
    XEvent* event = static_cast<XEvent*>(raw);
    XState& x = X();
    if (x.shm && event->type == x.shmCompletion) {
        const ShmSeg segment = reinterpret_cast<XShmCompletionEvent*>(event)->shmseg;
        for (auto& [id, shown] : x.windows)
            if (shown.presenter) shown.presenter->Completed(segment);
        for (auto& [id, other] : x.others)
            if (other.presenter) other.presenter->Completed(segment);
        return GDK_FILTER_REMOVE;
    }
    if (IsMonitorEvent(event)) {
        FollowMonitors();
        return GDK_FILTER_CONTINUE;  // GDK keeps its own monitor list too
    }
    if (event->type == DestroyNotify) {
        OtherWindowGone(event->xdestroywindow.window);
        // A hack run ends with the window it draws into.
        if (x.hackTarget != 0 && event->xdestroywindow.window == x.hackTarget) {
            x.hackTarget = 0;
            for (auto& [id, shown] : x.windows) {
                if (shown.xid == event->xdestroywindow.window) {
                    shown.presenter.reset();
                    shown.mapped = false;
                    PostMessage(id, msg::Close, 0, 0);
                }
            }
        }
    }
    if (event->type == ConfigureNotify)
        OtherWindowResized(event->xconfigure.window, event->xconfigure.width, event->xconfigure.height);
    return GDK_FILTER_CONTINUE;
}

void OnGdkEvent(GdkEvent* event, gpointer) {
    if (const WindowId window = ProgramWindowOf(event->any.window)) {
        HandleWindowEvent(window, event);
        return;
    }
    gtk_main_do_event(event);
}

bool Wanted(const std::vector<std::string>& environment, const char* name) {
    const std::string prefix = std::string(name) + "=";
    for (const std::string& entry : environment)
        if (entry.rfind(prefix, 0) == 0) return entry.size() > prefix.size() && entry.substr(prefix.size()) != "0";
    return false;
}

}  // namespace

XState& X() {
    static XState state;
    return state;
}

void Trap() { gdk_x11_display_error_trap_push(X().gdk); }
bool Untrap() { return gdk_x11_display_error_trap_pop(X().gdk) != 0; }

void Iterate(bool block) { g_main_context_iteration(nullptr, block ? TRUE : FALSE); }

GdkDisplay* GdkDisplayInUse() { return X().gdk; }

bool OpenDisplay(const std::vector<std::string>& environment, std::string& error) {
    XState& x = X();
    if (x.gdk) return true;
    gdk_set_allowed_backends("x11");
    if (!gtk_init_check(nullptr, nullptr) || gdk_display_get_default() == nullptr ||
        !GDK_IS_X11_DISPLAY(gdk_display_get_default())) {
        const char* name = std::getenv("DISPLAY");
        error = std::string("cannot open the X display ") + (name && *name ? name : "(DISPLAY is not set)");
        return false;
    }
    x.gdk = gdk_display_get_default();
    x.x = gdk_x11_display_get_xdisplay(x.gdk);
    XSetIOErrorHandler(OnConnectionLost);
    x.screen = DefaultScreen(x.x);
    x.root = RootWindow(x.x, x.screen);
    x.rootWidth = DisplayWidth(x.x, x.screen);
    x.rootHeight = DisplayHeight(x.x, x.screen);
    x.screenWidth = x.rootWidth;
    x.screenHeight = x.rootHeight;
    x.visual = DefaultVisual(x.x, x.screen);
    x.depth = DefaultDepth(x.x, x.screen);
    x.layoutUsable = LayoutOfVisual(x.x, x.visual, x.depth, x.layout);
    x.bitsPerPixel = x.layoutUsable ? x.layout.bitsPerPixel : 0;

    x.noShmWanted = Wanted(environment, "TOLVI_NO_SHM");
    x.noRenderWanted = Wanted(environment, "TOLVI_NO_RENDER");
    x.noPresentWanted = Wanted(environment, "TOLVI_NO_PRESENT");
    x.shm = !x.noShmWanted && XShmQueryExtension(x.x);
    x.shmCompletion = x.shm ? XShmGetEventBase(x.x) + ShmCompletion : -1;
    int eventBase = 0, errorBase = 0;
    x.render = !x.noRenderWanted && XRenderQueryExtension(x.x, &eventBase, &errorBase);
    int major = 0, minor = 0;
    x.fixesBarriers = XFixesQueryExtension(x.x, &eventBase, &errorBase) && XFixesQueryVersion(x.x, &major, &minor) &&
                      major >= 5;

    gdk_window_add_filter(nullptr, OnXEvent, nullptr);
    gdk_event_handler_set(OnGdkEvent, nullptr, nullptr);
    return true;
}

std::vector<PicturePlace> PlacesOnScreen(int width, int height) {
    const XState& x = X();
    return PlacePicture(width, height, x.screenWidth, x.screenHeight, x.monitors);
}

Rect FullScreenArea() {
    const XState& x = X();
    return x.hack ? Rect{0, 0, x.screenWidth, x.screenHeight} : Rect{0, 0, x.rootWidth, x.rootHeight};
}

// While a display mode is set the program sees a screen of the mode's size,
// shown scaled on each monitor: a point goes through the picture on the
// monitor under it (or the nearest one), and the program's points come out
// on the primary monitor's.
Point ScreenToProgram(int x, int y) {
    const VirtualScreen& screen = Screen();
    if (!screen.modeSet || FullScreenWindow() == nullptr) return {x, y};
    const std::vector<PicturePlace> places = PlacesOnScreen(screen.modeWidth, screen.modeHeight);
    const PicturePlace* place = PlaceAt(places, x, y);
    if (place == nullptr) return {x, y};
    return IntoPicture(x, y, place->picture, screen.modeWidth, screen.modeHeight);
}

Point ProgramToScreen(int x, int y) {
    const VirtualScreen& screen = Screen();
    if (!screen.modeSet || FullScreenWindow() == nullptr) return {x, y};
    const std::vector<PicturePlace> places = PlacesOnScreen(screen.modeWidth, screen.modeHeight);
    if (places.empty()) return {x, y};
    return OntoScreen(x, y, places.front().picture, screen.modeWidth, screen.modeHeight);
}

}  // namespace plat::desktop
