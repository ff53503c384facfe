// The program's windows on the screen: a GDK window each, full screen as a
// window over the whole root with the keyboard and the pointer grabbed
// (override-redirect on X11; under XWayland a managed window in the window
// manager's full-screen state); the cursor over them.

#include <X11/extensions/Xinerama.h>

#include <algorithm>
#include <array>
#include <cstdio>

#include "platform/desktop/gtk_loop.hpp"
#include "platform/desktop/presenter.hpp"
#include "platform/desktop/x11.hpp"
#include "platform/portal/wayland_desktop.hpp"
#include "platform/system/encoding.hpp"
#include "platform/window/window_backend.hpp"

namespace plat::desktop {
namespace {

constexpr int kGrabTries = 20;         // for up to a second,
constexpr unsigned kGrabPauseUs = 50000;  // as screen lockers retry

// A frameless window over the whole screen the program sees.
bool CoversScreen(WindowId window, const Rect& outer) {
    const Point client = ClientOrigin(window);
    return (wm::WindowStyle(window) & style::Popup) != 0 && client.x == outer.left && client.y == outer.top &&
           outer.left <= 0 && outer.top <= 0 && outer.right >= GetSystemMetrics(Metric::CxScreen) &&
           outer.bottom >= GetSystemMetrics(Metric::CyScreen);
}

// The window's size is the root's, no other, at the place it is given.
void HoldRootSize(GdkWindow* window, int width, int height) {
    GdkGeometry size{};
    size.min_width = size.max_width = width;
    size.min_height = size.max_height = height;
    gdk_window_set_geometry_hints(window, &size,
                                  static_cast<GdkWindowHints>(GDK_HINT_MIN_SIZE | GDK_HINT_MAX_SIZE |
                                                              GDK_HINT_USER_POS | GDK_HINT_USER_SIZE));
}

bool ManagerSupports(const char* hint) {
    return gdk_x11_screen_supports_net_wm_hint(gdk_display_get_default_screen(X().gdk), gdk_atom_intern(hint, FALSE));
}

// A request about `window` to the window manager, as the window manager
// specification has clients send them: to the root, from an application.
void AskManager(Window window, const char* message, const std::array<long, 5>& data) {
    Display* x = X().x;
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(x, message, False);
    event.xclient.format = 32;
    std::copy(data.begin(), data.end(), event.xclient.data.l);
    XSendEvent(x, X().root, False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
}

// The full-screen state covers all the monitors: there is one, or no window
// manager runs (the window stays where it is made), or the one that runs
// can give a window several monitors. Others give a full-screen window the
// monitor it is on only; over several monitors such a manager is asked
// instead for a frameless window of the root's size at its origin, kept above.
bool FullScreenSpansMonitors() {
    return X().monitors.size() <= 1 || !ManagerSupports("_NET_WM_STATE_FULLSCREEN") ||
           ManagerSupports("_NET_WM_FULLSCREEN_MONITORS");
}

// The full-screen state, above the other windows, written by GDK when the
// window is first mapped (a property written by hand before would be
// replaced then). An override-redirect window carries it for whoever looks;
// under XWayland, where such a window is not kept above the Wayland windows
// by every compositor, the window is a managed one and the window manager
// gives it all the monitors, without a frame (or, by hand, a frameless
// window of the root's size).
void AskForFullScreenState(ShownWindow& shown) {
    GdkWindow* window = shown.gdk;
    if (shown.managed) {
        gdk_window_set_decorations(window, static_cast<GdkWMDecoration>(0));
        if (shown.spansByHand) HoldRootSize(window, shown.area.Width(), shown.area.Height());
        else gdk_window_set_fullscreen_mode(window, GDK_FULLSCREEN_ON_ALL_MONITORS);
    }
    if (!shown.spansByHand) gdk_window_fullscreen(window);
    gdk_window_set_keep_above(window, TRUE);
}

// Once mapped, a running window manager is asked again, as the window
// manager specification has it for mapped windows.
void TellManagerFullScreen(const ShownWindow& shown) {
    Display* x = X().x;
    if (!ManagerSupports("_NET_WM_STATE_FULLSCREEN")) return;
    const long above = static_cast<long>(XInternAtom(x, "_NET_WM_STATE_ABOVE", False));
    const long full = static_cast<long>(XInternAtom(x, "_NET_WM_STATE_FULLSCREEN", False));
    // Add the states; the fourth field says the request is an application's.
    AskManager(shown.xid, "_NET_WM_STATE", {1, shown.spansByHand ? above : full, shown.spansByHand ? 0 : above, 1, 0});
}

void Create(WindowId window, const Rect& outer) {
    XState& x = X();
    ShownWindow& shown = x.windows[window];
    shown.fullScreen = CoversScreen(window, outer);
    shown.grabs = !x.hack;
    if (shown.fullScreen && x.hackTarget != 0) {
        // A hack run's screen is another program's window: drawn into, nothing more.
        shown.xid = x.hackTarget;
        shown.area = FullScreenArea();
        shown.presenter = std::make_unique<Presenter>(x.x, shown.xid, x.hackVisual, x.hackDepth, true);
        return;
    }
    const bool ownHackWindow = shown.fullScreen && x.hack;
    shown.managed = shown.fullScreen && !ownHackWindow && portal::WaylandSession();
    const Point origin = ClientOrigin(window);
    const Rect client = GetClientRect(window);
    const Rect area = FullScreenArea();
    if (shown.fullScreen) shown.area = area;
    shown.spansByHand = shown.managed && !FullScreenSpansMonitors();
    GdkWindowAttr attributes{};
    attributes.window_type = shown.fullScreen && !ownHackWindow && !shown.managed ? GDK_WINDOW_TEMP : GDK_WINDOW_TOPLEVEL;
    attributes.wclass = GDK_INPUT_OUTPUT;
    attributes.x = shown.fullScreen ? area.left : origin.x;
    attributes.y = shown.fullScreen ? area.top : origin.y;
    attributes.width = shown.fullScreen ? area.Width() : std::max(1, client.Width());
    attributes.height = shown.fullScreen ? area.Height() : std::max(1, client.Height());
    attributes.visual = gdk_x11_screen_lookup_visual(gdk_display_get_default_screen(x.gdk), XVisualIDFromVisual(x.visual));
    attributes.event_mask = GDK_EXPOSURE_MASK | GDK_POINTER_MOTION_MASK | GDK_BUTTON_PRESS_MASK |
                            GDK_BUTTON_RELEASE_MASK | GDK_KEY_PRESS_MASK | GDK_KEY_RELEASE_MASK |
                            GDK_FOCUS_CHANGE_MASK | GDK_STRUCTURE_MASK;
    const std::string title = Cp932ToUtf8(wm::WindowTitle(window));
    attributes.title = const_cast<char*>(title.c_str());
    int mask = GDK_WA_X | GDK_WA_Y | GDK_WA_TITLE;
    if (attributes.visual) mask |= GDK_WA_VISUAL;
    shown.gdk = gdk_window_new(nullptr, &attributes, mask);
    shown.xid = gdk_x11_window_get_xid(shown.gdk);
    // Every move counts (the saver ends on the third): GDK must not merge them.
    gdk_window_set_event_compression(shown.gdk, FALSE);
    // Other processes of the program find this window by class and title.
    std::string className = wm::WindowClassName(window);
    XClassHint hint{className.data(), className.data()};
    XSetClassHint(x.x, shown.xid, &hint);
    XStoreName(x.x, shown.xid, wm::WindowTitle(window).c_str());
    if (shown.fullScreen && !ownHackWindow) AskForFullScreenState(shown);
    shown.presenter = std::make_unique<Presenter>(x.x, shown.xid, x.visual, x.depth, false);
    ApplyCursor();
}

// The software cursor starts where the real one is.
void TakeRealCursorPosition() {
    Window rootBack = 0, child = 0;
    int rx = 0, ry = 0, wx = 0, wy = 0;
    unsigned mask = 0;
    if (XQueryPointer(X().x, X().root, &rootBack, &child, &rx, &ry, &wx, &wy, &mask)) {
        const Point p = ScreenToProgram(rx, ry);
        wm::MoveCursorFromOutside(p.x, p.y);
    }
}

}  // namespace

ShownWindow* FullScreenWindow() {
    for (auto& [id, shown] : X().windows)
        if (shown.fullScreen && shown.mapped) return &shown;
    return nullptr;
}

WindowId ProgramWindowOf(GdkWindow* gdk) {
    if (gdk == nullptr) return 0;
    for (const auto& [id, shown] : X().windows)
        if (shown.gdk == gdk) return id;
    return 0;
}

GdkWindow* GdkWindowOf(WindowId window) {
    const auto it = X().windows.find(window);
    return it == X().windows.end() ? nullptr : it->second.gdk;
}

void PlaceWindow(WindowId window, const Rect& outer) {
    XState& x = X();
    auto it = x.windows.find(window);
    if (it == x.windows.end() || it->second.gdk == nullptr) {
        Create(window, outer);
        return;
    }
    ShownWindow& shown = it->second;
    if (shown.fullScreen) return;  // it covers the root whatever the program's screen
    const Point origin = ClientOrigin(window);
    const Rect client = GetClientRect(window);
    gdk_window_move_resize(shown.gdk, origin.x, origin.y, std::max(1, client.Width()), std::max(1, client.Height()));
}

void CoverRoot(ShownWindow& shown, int width, int height) {
    if (!shown.gdk) return;
    // An override-redirect window is where it is told to be; a managed one
    // wherever its window manager puts it (its configure event says).
    if (shown.spansByHand) HoldRootSize(shown.gdk, width, height);
    gdk_window_move_resize(shown.gdk, 0, 0, width, height);
    if (!shown.managed) shown.area = {0, 0, width, height};
}

// The monitors changed under a managed full-screen window: its window
// manager gave it the monitors there were (most shrink it to one when
// another comes). It is asked again for all of them, by the monitors'
// numbers as window managers count them (Xinerama's), or, where the manager
// cannot span several, the window becomes a frameless one of the root's size.
void SpanMonitorsAgain(ShownWindow& shown) {
    XState& x = X();
    if (!shown.managed || shown.gdk == nullptr || shown.spansByHand || !ManagerSupports("_NET_WM_STATE_FULLSCREEN")) return;
    if (!FullScreenSpansMonitors()) {
        shown.spansByHand = true;
        HoldRootSize(shown.gdk, x.rootWidth, x.rootHeight);
        gdk_window_unfullscreen(shown.gdk);
        gdk_window_move_resize(shown.gdk, 0, 0, x.rootWidth, x.rootHeight);
        return;
    }
    int count = 0;
    XineramaScreenInfo* screens = x.xinerama && XineramaIsActive(x.x) ? XineramaQueryScreens(x.x, &count) : nullptr;
    long top = 0, bottom = 0, left = 0, right = 0;
    for (int i = 1; i < count; ++i) {
        if (screens[i].y_org < screens[top].y_org) top = i;
        if (screens[i].y_org + screens[i].height > screens[bottom].y_org + screens[bottom].height) bottom = i;
        if (screens[i].x_org < screens[left].x_org) left = i;
        if (screens[i].x_org + screens[i].width > screens[right].x_org + screens[right].width) right = i;
    }
    if (screens) XFree(screens);
    // The fifth field says the request is an application's.
    AskManager(shown.xid, "_NET_WM_FULLSCREEN_MONITORS", {top, bottom, left, right, 1});
}

void ShowOrHide(WindowId window, bool visible, bool iconic) {
    auto it = X().windows.find(window);
    if (it == X().windows.end()) return;
    ShownWindow& shown = it->second;
    const bool map = visible && !iconic;
    if (map == shown.mapped) return;
    if (shown.gdk == nullptr) {  // a hack run's target: shown as it is
        shown.mapped = map;
        X().presentWanted = true;
        return;
    }
    if (map) {
        gdk_window_show(shown.gdk);
        if (shown.managed) TellManagerFullScreen(shown);
        shown.mapped = true;
        shown.barsDirty = true;
        X().presentWanted = true;
        if (shown.fullScreen && shown.grabs) {
            XSync(X().x, False);
            TakeRealCursorPosition();
            if (X().boxesUp == 0) GrabFor(shown);
        }
    } else {
        Ungrab(shown);
        gdk_window_hide(shown.gdk);
        shown.mapped = false;
    }
    XFlush(X().x);
}

void GrabFor(ShownWindow& shown) {
    if (shown.grabbed || !shown.mapped || !shown.grabs) return;
    GdkSeat* seat = gdk_display_get_default_seat(X().gdk);
    for (int attempt = 0; attempt < kGrabTries; ++attempt) {
        const GdkGrabStatus status =
            gdk_seat_grab(seat, shown.gdk, static_cast<GdkSeatCapabilities>(GDK_SEAT_CAPABILITY_ALL_POINTING | GDK_SEAT_CAPABILITY_KEYBOARD),
                          FALSE, nullptr, nullptr, nullptr, nullptr);
        if (status == GDK_GRAB_SUCCESS) {
            shown.grabbed = true;
            return;
        }
        g_usleep(kGrabPauseUs);
    }
    std::fprintf(stderr, "tolvi: another program holds the keyboard or the pointer; running without a grab\n");
}

void Ungrab(ShownWindow& shown) {
    if (!shown.grabbed) return;
    gdk_seat_ungrab(gdk_display_get_default_seat(X().gdk));
    shown.grabbed = false;
}

void ForgetWindow(WindowId window) {
    auto it = X().windows.find(window);
    if (it == X().windows.end()) return;
    Ungrab(it->second);
    it->second.presenter.reset();
    if (it->second.gdk) gdk_window_destroy(it->second.gdk);
    X().windows.erase(it);
    XFlush(X().x);
}

void DropAllWindows() {
    while (!X().windows.empty()) ForgetWindow(X().windows.begin()->first);
    ApplyCursorClip(nullptr);
}

void ApplyCursor() {
    XState& x = X();
    const bool hidden = x.cursorCount < 0 || x.cursorShapeHidden;
    if (hidden && !x.blankCursor) x.blankCursor = gdk_cursor_new_for_display(x.gdk, GDK_BLANK_CURSOR);
    for (auto& [id, shown] : x.windows)
        if (shown.gdk) gdk_window_set_cursor(shown.gdk, hidden ? x.blankCursor : nullptr);
    XFlush(x.x);
}

// Four barriers along the rectangle's sides hold the pointer inside it.
void ApplyCursorClip(const Rect* clip) {
    XState& x = X();
    x.clipped = clip != nullptr;
    if (clip != nullptr) x.clip = *clip;
    if (!x.fixesBarriers || x.hack) return;
    for (PointerBarrier& barrier : x.barriers) {
        if (barrier) XFixesDestroyPointerBarrier(x.x, barrier);
        barrier = 0;
    }
    if (clip != nullptr) {
        const Point a = ProgramToScreen(clip->left, clip->top);
        const Point b = ProgramToScreen(clip->right - 1, clip->bottom - 1);
        const int left = a.x, top = a.y, right = b.x + 1, bottom = b.y + 1;
        x.barriers[0] = XFixesCreatePointerBarrier(x.x, x.root, left, top, right, top, BarrierPositiveY, 0, nullptr);
        x.barriers[1] = XFixesCreatePointerBarrier(x.x, x.root, left, bottom, right, bottom, BarrierNegativeY, 0, nullptr);
        x.barriers[2] = XFixesCreatePointerBarrier(x.x, x.root, left, top, left, bottom, BarrierPositiveX, 0, nullptr);
        x.barriers[3] = XFixesCreatePointerBarrier(x.x, x.root, right, top, right, bottom, BarrierNegativeX, 0, nullptr);
    }
    XFlush(x.x);
}

void ReapplyCursorClip() {
    if (!X().clipped) return;
    const Rect clip = X().clip;
    ApplyCursorClip(&clip);
}

void WarpCursor(Point position) {
    if (X().hack) return;  // a hack leaves the pointer alone
    const Point p = ProgramToScreen(position.x, position.y);
    XWarpPointer(X().x, None, X().root, 0, 0, 0, 0, p.x, p.y);
    XFlush(X().x);
}

void TransientParent(GtkWindow* dialog, WindowId owner) {
    gtk_window_set_keep_above(dialog, TRUE);
    gtk_window_set_position(dialog, GTK_WIN_POS_CENTER);
    gtk_widget_realize(GTK_WIDGET(dialog));
    // Over an override-redirect full-screen window a window manager stacks
    // the dialogs it manages below it (some keep such windows above all they
    // manage): the dialog is one too, above it as it is mapped after it, and
    // takes the keys through the grab the full-screen window lends it.
    if (const ShownWindow* full = FullScreenWindow(); full != nullptr && full->gdk != nullptr && !full->managed && !X().hack)
        gdk_window_set_override_redirect(gtk_widget_get_window(GTK_WIDGET(dialog)), TRUE);
    GdkWindow* parent = GdkWindowOf(owner != 0 ? owner : wm::MainProgramWindow());
    if (parent == nullptr) parent = GdkWindowOf(wm::MainProgramWindow());
    if (parent != nullptr) gdk_window_set_transient_for(gtk_widget_get_window(GTK_WIDGET(dialog)), parent);
}

}  // namespace plat::desktop
