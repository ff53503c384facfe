// Other programs' windows: a preview's host (drawn into through our own GC,
// at its size) and the windows of the program's other processes, found by
// their WM_CLASS and WM_NAME. Every question about them goes to the server;
// a window that vanished is an answer, never an error.
#include <strings.h>

#include <cstring>
#include <vector>

#include "platform/desktop/presenter.hpp"
#include "platform/desktop/x11.hpp"
#include "platform/gdi/screen.hpp"
#include "platform/window/window_backend.hpp"

namespace plat::desktop {
namespace {

// The map's keys are not compared here; the X id sits in each entry's value, so this walks all of
// the program's windows.
bool Ours(Window xid) {
    for (const auto& [id, shown] : X().windows)
        if (shown.xid == xid) return true;
    return false;
}

// Prefers the class part of WM_CLASS and takes the instance name only when there is no class. A
// window without the property gives an empty string. Xlib allocates both strings separately, so
// each is freed.
std::string ClassOf(Window xid) {
    XClassHint hint{};
    std::string name;
    if (XGetClassHint(X().x, xid, &hint)) {
        if (hint.res_class) name = hint.res_class;
        else if (hint.res_name) name = hint.res_name;
        if (hint.res_name) XFree(hint.res_name);
        if (hint.res_class) XFree(hint.res_class);
    }
    return name;
}

std::string TitleOf(Window xid) {
    char* name = nullptr;
    std::string title;
    if (XFetchName(X().x, xid, &name) && name) title = name;
    if (name) XFree(name);
    return title;
}

// The attributes give a position relative to the parent, which may be a window manager's frame, so
// the window's own origin is translated to root coordinates instead. A 640 wide window whose
// origin lands at (104, 124) gets left 104 and right 744.
Rect OuterOf(Window xid, const XWindowAttributes& attributes) {
    int rx = 0, ry = 0;
    Window child = 0;
    XTranslateCoordinates(X().x, xid, X().root, 0, 0, &rx, &ry, &child);
    return {rx, ry, rx + attributes.width, ry + attributes.height};
}

}  // namespace

bool AdoptOtherWindow(WindowId window) {
    XState& x = X();
    // The range is tested before the cast, which could otherwise cut a larger id down to some
    // other window's.
    if (x.x == nullptr || window > 0xFFFFFFFFu || window == x.root || Ours(static_cast<Window>(window))) return false;
    const Window xid = static_cast<Window>(window);
    XWindowAttributes attributes{};
    Trap();
    const Status got = XGetWindowAttributes(x.x, xid, &attributes);
    // Untrap() comes first in the condition so that the trap is closed whatever the query
    // returned.
    if (Untrap() || !got) return false;
    Trap();
    const std::string className = ClassOf(xid), title = TitleOf(xid);
    const Rect outer = OuterOf(xid, attributes);
    // Its destruction and its new sizes come to us as events.
    XSelectInput(x.x, xid, StructureNotifyMask);
    // Nothing is registered yet, so a window that vanished during these requests leaves no state
    // behind.
    if (Untrap()) return false;
    if (wm::AddForeignWindow(className, title, outer, window) == 0) return false;
    OtherWindow& other = x.others[window];
    other.host = true;
    other.width = attributes.width;
    other.height = attributes.height;
    SetWindowPixels(window, attributes.width, attributes.height);
    // The last argument marks the target as foreign: the presenter traps errors around its drawing
    // and puts whole blocks, without Render or comparing with the last picture.
    other.presenter = std::make_unique<Presenter>(x.x, xid, attributes.visual, attributes.depth, true);
    return true;
}

// An id that is not in `others` counts as alive. A failed query also removes the entry, so
// references into `others` may not outlive this call.
bool OtherWindowAlive(WindowId window) {
    XState& x = X();
    if (x.others.count(window) == 0) return true;
    XWindowAttributes attributes{};
    Trap();
    const Status got = XGetWindowAttributes(x.x, static_cast<Window>(window), &attributes);
    if (!Untrap() && got) return true;
    OtherWindowGone(static_cast<Window>(window));
    return false;
}

void OtherWindowGone(Window xid) {
    XState& x = X();
    const auto it = x.others.find(xid);
    if (it == x.others.end()) return;
    // Read before the erase, which ends the iterator and destroys the entry with its presenter.
    // Only hosts were given pixels to drop.
    const bool host = it->second.host;
    x.others.erase(it);
    if (host) DropWindowPixels(xid);
    wm::RemoveForeignWindow(xid);
}

void OtherWindowResized(Window xid, int width, int height) {
    XState& x = X();
    const auto it = x.others.find(xid);
    if (it == x.others.end() || !it->second.host) return;
    // An unchanged size ends here, so the pixels are not set again for nothing.
    if (it->second.width == width && it->second.height == height) return;
    it->second.width = width;
    it->second.height = height;
    wm::ResizeForeignWindow(xid, width, height);
    SetWindowPixels(xid, width, height);
}

// A null class or title matches anything; given ones are compared without regard to case, and the
// first match wins. Returns 0 when there is none.
WindowId FindOtherWindow(const char* className, const char* title) {
    XState& x = X();
    if (x.x == nullptr) return 0;
    // What was found before is looked for again: it may be gone.
    std::vector<Window> found;
    // Collected first because OtherWindowGone erases from the map being walked. Hosts stay.
    for (const auto& [id, other] : x.others)
        if (!other.host) found.push_back(static_cast<Window>(id));
    for (Window xid : found) OtherWindowGone(xid);

    Trap();
    Window rootBack = 0, parent = 0;
    Window* children = nullptr;
    unsigned count = 0;
    std::vector<Window> candidates;
    if (XQueryTree(x.x, x.root, &rootBack, &parent, &children, &count) && children) {
        // Topmost first; a window manager's frame holds the program's window one level down.
        for (unsigned i = count; i-- > 0;) {
            // The server lists children bottom to top, hence the backward loops. With A below B,
            // and B holding b1 below b2, the order is B, b2, b1, A.
            candidates.push_back(children[i]);
            Window* inner = nullptr;
            unsigned innerCount = 0;
            Window r = 0, p = 0;
            if (XQueryTree(x.x, children[i], &r, &p, &inner, &innerCount) && inner) {
                for (unsigned j = innerCount; j-- > 0;) candidates.push_back(inner[j]);
                XFree(inner);
            }
        }
        XFree(children);
    }
    Window match = 0;
    std::string matchClass, matchTitle;
    for (Window xid : candidates) {
        // Only hosts are left in `others` by now, and they are not offered as matches.
        if (Ours(xid) || x.others.count(xid) != 0) continue;
        const std::string cls = ClassOf(xid);
        if (cls.empty() && className != nullptr) continue;
        if (className != nullptr && strcasecmp(cls.c_str(), className) != 0) continue;
        const std::string name = TitleOf(xid);
        if (title != nullptr && strcasecmp(name.c_str(), title) != 0) continue;
        match = xid;
        matchClass = cls;
        matchTitle = name;
        break;
    }
    XWindowAttributes attributes{};
    // The match may have vanished since its name was read; the search then returns 0.
    const bool there = match != 0 && XGetWindowAttributes(x.x, match, &attributes);
    Rect outer{};
    if (there) outer = OuterOf(match, attributes);
    if (there) XSelectInput(x.x, match, StructureNotifyMask);
    Untrap();
    if (!there) return 0;
    if (wm::AddForeignWindow(matchClass, matchTitle, outer, match) == 0) return 0;
    // This creates the entry, without a presenter. Not being a host, it is ignored by
    // OtherWindowResized and dropped at the next search.
    x.others[match].host = false;
    return match;
}

}  // namespace plat::desktop
