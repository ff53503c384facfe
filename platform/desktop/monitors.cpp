// The monitors the root window spans: RandR 1.5 monitors where the server has
// them, else Xinerama's screens, else the root as one monitor. Read at the
// start, and again when RandR says the screen changed or when a look once a
// while finds them changed (a monitor set by `xrandr --setmonitor` sends no
// event); the full-screen windows then follow at the next frame.
#include <X11/extensions/Xinerama.h>
#include <X11/extensions/Xrandr.h>

#include "platform/desktop/monitor_layout.hpp"
#include "platform/desktop/x11.hpp"

namespace plat::desktop {
namespace {

constexpr unsigned kLookEveryMs = 500;

guint gLookSource = 0;

std::vector<Rect> RandrMonitors(int& primary) {
    XState& x = X();
    std::vector<Rect> monitors;
    int count = 0;
    Trap();
    XRRMonitorInfo* info = XRRGetMonitors(x.x, x.root, True, &count);
    Untrap();
    for (int i = 0; info != nullptr && i < count; ++i) {
        if (info[i].primary) primary = i;
        monitors.push_back({info[i].x, info[i].y, info[i].x + info[i].width, info[i].y + info[i].height});
    }
    if (info) XRRFreeMonitors(info);
    return monitors;
}

std::vector<Rect> XineramaMonitors() {
    XState& x = X();
    std::vector<Rect> monitors;
    if (!x.xinerama || !XineramaIsActive(x.x)) return monitors;
    int count = 0;
    XineramaScreenInfo* info = XineramaQueryScreens(x.x, &count);
    for (int i = 0; info != nullptr && i < count; ++i)
        monitors.push_back({info[i].x_org, info[i].y_org, info[i].x_org + info[i].width, info[i].y_org + info[i].height});
    if (info) XFree(info);
    return monitors;
}

// The root's size and monitors as the server has them now.
void ReadLayout(int& rootWidth, int& rootHeight, std::vector<Rect>& monitors) {
    XState& x = X();
    rootWidth = x.rootWidth;
    rootHeight = x.rootHeight;
    XWindowAttributes attributes{};
    Trap();
    const Status got = XGetWindowAttributes(x.x, x.root, &attributes);
    if (!Untrap() && got && attributes.width > 0 && attributes.height > 0) {
        rootWidth = attributes.width;
        rootHeight = attributes.height;
    }
    int primary = -1;
    std::vector<Rect> found = x.randrMonitors ? RandrMonitors(primary) : std::vector<Rect>{};
    if (found.empty()) {
        primary = -1;
        found = XineramaMonitors();
    }
    monitors = UsableMonitors(found, primary, rootWidth, rootHeight);
}

gboolean LookAgain(gpointer) {
    FollowMonitors();
    return G_SOURCE_CONTINUE;
}

}  // namespace

void WatchMonitors() {
    XState& x = X();
    if (x.hack) {
        // A hack draws into one window (or the root), all of it its screen.
        x.monitors = {{0, 0, x.screenWidth, x.screenHeight}};
        return;
    }
    int eventBase = 0, errorBase = 0, major = 0, minor = 0;
    x.randrEventBase = -1;
    if (XRRQueryExtension(x.x, &eventBase, &errorBase) && XRRQueryVersion(x.x, &major, &minor)) {
        x.randrEventBase = eventBase;
        x.randrMonitors = major > 1 || (major == 1 && minor >= 5);
        // GDK has its own selection on the root; this one holds all of it.
        XRRSelectInput(x.x, x.root,
                       RRScreenChangeNotifyMask | RRCrtcChangeNotifyMask | RROutputChangeNotifyMask |
                           RROutputPropertyNotifyMask);
    }
    x.xinerama = XineramaQueryExtension(x.x, &eventBase, &errorBase);
    ReadLayout(x.rootWidth, x.rootHeight, x.monitors);
    if (gLookSource == 0) gLookSource = g_timeout_add(kLookEveryMs, LookAgain, nullptr);
}

void StopWatchingMonitors() {
    if (gLookSource != 0) g_source_remove(gLookSource);
    gLookSource = 0;
}

bool IsMonitorEvent(XEvent* event) {
    const XState& x = X();
    if (x.randrEventBase < 0) return false;
    if (event->type != x.randrEventBase + RRScreenChangeNotify && event->type != x.randrEventBase + RRNotify) return false;
    XRRUpdateConfiguration(event);
    return true;
}

void FollowMonitors() {
    XState& x = X();
    if (x.hack) return;
    int width = 0, height = 0;
    std::vector<Rect> monitors;
    ReadLayout(width, height, monitors);
    if (width == x.rootWidth && height == x.rootHeight && monitors == x.monitors) return;
    const bool resized = width != x.rootWidth || height != x.rootHeight;
    x.rootWidth = width;
    x.rootHeight = height;
    x.monitors = std::move(monitors);
    for (auto& [id, shown] : x.windows) {
        if (!shown.fullScreen) continue;
        if (resized) CoverRoot(shown, width, height);
        SpanMonitorsAgain(shown);
        shown.barsDirty = true;
    }
    x.presentWanted = true;
    ReapplyCursorClip();
}

}  // namespace plat::desktop
