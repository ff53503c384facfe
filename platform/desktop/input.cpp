// Events of the program's windows as the window service's messages.
#include <X11/XKBlib.h>

#include "platform/desktop/geometry.hpp"
#include "platform/desktop/presenter.hpp"
#include "platform/desktop/x11.hpp"
#include "platform/window/window_backend.hpp"

namespace plat::desktop {
namespace {

constexpr uintptr_t kLeftButton = 1;
constexpr uintptr_t kRightButton = 2;
constexpr intptr_t kKeyDownBits = 1;              // repeat count 1
constexpr intptr_t kKeyUpBits = 0xC0000001;       // released, was down
constexpr intptr_t kSysKeyDownBits = 0x20000001;  // with Alt
constexpr intptr_t kSysKeyUpBits = 0xE0000001;

uintptr_t gButtons = 0;

intptr_t CursorLParam(WindowId window) {
    const Point cursor = GetCursorPos();
    const Point origin = ClientOrigin(window);
    return MakeLParam(static_cast<uint32_t>(cursor.x - origin.x), static_cast<uint32_t>(cursor.y - origin.y));
}

// As on the window system the saver was made for, the window under the
// mouse is asked for its cursor before each mouse message.
void MouseMessage(uint32_t message) {
    const WindowId target = wm::InputWindow();
    if (target == 0) return;
    SendMessage(target, msg::SetCursor, target, MakeLParam(1, message));
    wm::PostInput(target, message, gButtons, CursorLParam(target));
}

void Motion(double rootX, double rootY) {
    const Point p = ScreenToProgram(static_cast<int>(rootX), static_cast<int>(rootY));
    wm::MoveCursorFromOutside(p.x, p.y);
    MouseMessage(msg::MouseMove);
}

void Button(const GdkEventButton& event) {
    if (event.type != GDK_BUTTON_PRESS && event.type != GDK_BUTTON_RELEASE) return;  // no double-click copies
    if (event.button != 1 && event.button != 3) return;
    const bool down = event.type == GDK_BUTTON_PRESS;
    const bool left = event.button == 1;
    const uintptr_t bit = left ? kLeftButton : kRightButton;
    gButtons = down ? gButtons | bit : gButtons & ~bit;
    const Point p = ScreenToProgram(static_cast<int>(event.x_root), static_cast<int>(event.y_root));
    wm::MoveCursorFromOutside(p.x, p.y);
    MouseMessage(left ? (down ? msg::LButtonDown : msg::LButtonUp) : (down ? msg::RButtonDown : msg::RButtonUp));
}

void Key(const GdkEventKey& event) {
    const KeySym symbol = XkbKeycodeToKeysym(X().x, static_cast<KeyCode>(event.hardware_keycode), 0, 0);
    const uint32_t key = VirtualKeyOf(symbol);
    if (key == 0) return;
    const WindowId target = wm::InputWindow();
    if (target == 0) return;
    const bool down = event.type == GDK_KEY_PRESS;
    const bool alt = (event.state & GDK_MOD1_MASK) != 0 || (down && key == vk::Menu);
    const uint32_t message = alt ? (down ? msg::SysKeyDown : msg::SysKeyUp) : (down ? msg::KeyDown : msg::KeyUp);
    const intptr_t bits = alt ? (down ? kSysKeyDownBits : kSysKeyUpBits) : (down ? kKeyDownBits : kKeyUpBits);
    wm::PostInput(target, message, key, bits);
}

// The window manager placed (or moved, or resized) a full-screen window:
// the pictures follow it, the margins painted again.
void FollowPlace(ShownWindow& shown, int width, int height) {
    XState& x = X();
    int rx = 0, ry = 0;
    Window child = 0;
    Trap();
    const Bool same = XTranslateCoordinates(x.x, shown.xid, x.root, 0, 0, &rx, &ry, &child);
    if (Untrap() || !same || width <= 0 || height <= 0) return;
    const Rect area{rx, ry, rx + width, ry + height};
    if (area == shown.area) return;
    shown.area = area;
    shown.barsDirty = true;
    x.presentWanted = true;
}

}  // namespace

void HandleWindowEvent(WindowId window, const GdkEvent* event) {
    XState& x = X();
    auto it = x.windows.find(window);
    if (it == x.windows.end()) return;
    ShownWindow& shown = it->second;
    // While a modal box is up its owner takes no input; a hack run takes none.
    const bool input = x.boxesUp == 0 && !x.hack;
    switch (event->type) {
    case GDK_MOTION_NOTIFY:
        if (input) Motion(event->motion.x_root, event->motion.y_root);
        break;
    case GDK_BUTTON_PRESS:
    case GDK_BUTTON_RELEASE:
        if (input) Button(event->button);
        break;
    case GDK_KEY_PRESS:
    case GDK_KEY_RELEASE:
        if (input) Key(event->key);
        break;
    case GDK_FOCUS_CHANGE:
        // A full-screen window holds the grab; its focus changes are the grab's own.
        if (!shown.fullScreen) wm::SetProgramActive(event->focus_change.in != 0);
        break;
    case GDK_DELETE:
        PostMessage(window, msg::Close, 0, 0);
        break;
    case GDK_EXPOSE:
        shown.barsDirty = true;
        if (shown.presenter) shown.presenter->Invalidate();
        x.presentWanted = true;
        break;
    case GDK_CONFIGURE:
        if (shown.fullScreen) {
            if (!x.hack) FollowPlace(shown, event->configure.width, event->configure.height);
        } else {
            int rx = 0, ry = 0;
            gdk_window_get_origin(shown.gdk, &rx, &ry);
            const Point origin = ClientOrigin(window);
            if (rx != origin.x || ry != origin.y) {
                const Rect outer = GetWindowRect(window);
                x.placingFromServer = true;
                SetWindowPos(window, 0, outer.left + rx - origin.x, outer.top + ry - origin.y, 0, 0, swp::NoSize);
                x.placingFromServer = false;
            }
        }
        break;
    default:
        break;
    }
}

}  // namespace plat::desktop
