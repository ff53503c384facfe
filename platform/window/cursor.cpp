// The cursor: display count, position, and the rectangle it is kept in.
#include <algorithm>

#include "platform/headless/records.hpp"
#include "platform/window/window.hpp"
#include "platform/window/window_manager.hpp"

namespace plat {
namespace wm {
namespace {

// Rectangles that do not meet give a negative size: spans 0 to 10 and 20 to 30 yield left 20,
// right 10, width -10. Callers have to test for that.
Rect Intersect(const Rect& a, const Rect& b) {
    return {std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right), std::min(a.bottom, b.bottom)};
}

// The rectangle the cursor may be in now; empty only on an empty screen.
Rect Bounds() {
    const Manager& m = M();
    return m.clipped ? m.clip : ScreenRect();
}

Point ClampInto(const Rect& bounds, int x, int y) {
    // Must come before the clamps, since std::clamp is undefined when its lower bound exceeds its
    // upper one. The upper bounds are exclusive, hence the - 1: with bounds 0 to 640, x = 700
    // becomes 639.
    if (bounds.Width() <= 0 || bounds.Height() <= 0) return {0, 0};
    return {std::clamp(x, bounds.left, bounds.right - 1), std::clamp(y, bounds.top, bounds.bottom - 1)};
}

// The cursor starts at the middle of the screen, worked out on first use. The result refers into
// the shared Manager, so assigning through it moves the cursor.
Point& CursorNow() {
    Manager& m = M();
    if (!m.cursorPlaced) {
        const Rect screen = ScreenRect();
        m.cursor = {screen.Width() / 2, screen.Height() / 2};
        m.cursorPlaced = true;
    }
    return m.cursor;
}

}  // namespace

// Neither records the move nor tells the back end; SetCursorPos adds both.
Point MoveCursorFromOutside(int x, int y) {
    CursorNow() = ClampInto(Bounds(), x, y);
    return M().cursor;
}

}  // namespace wm

using wm::M;

int ShowCursor(bool show) {
    wm::Manager& m = M();
    // Calls add up: from 0, two hides give -2, and one show then leaves -1.
    m.cursorCount += show ? 1 : -1;
    headless::Keep(headless::Recorded().cursorCalls,
                   headless::CursorCall{show ? headless::CursorCallKind::Show : headless::CursorCallKind::Hide, m.cursorCount});
    if (WindowBackend* backend = wm::Backend()) backend->CursorCountChanged(m.cursorCount);
    return m.cursorCount;
}

void HideCursorShape() {
    M().cursorShapeHidden = true;
    headless::Keep(headless::Recorded().cursorCalls, headless::CursorCall{headless::CursorCallKind::HideShape});
    if (WindowBackend* backend = wm::Backend()) backend->CursorShapeHidden();
}

bool SetCursorPos(int x, int y) {
    // The record keeps the position asked for, while the back end hears the clamped one.
    headless::Keep(headless::Recorded().cursorCalls, headless::CursorCall{headless::CursorCallKind::SetPos, 0, {x, y}});
    const Point at = wm::MoveCursorFromOutside(x, y);
    if (WindowBackend* backend = wm::Backend()) backend->CursorMoved(at);
    return true;
}

Point GetCursorPos() { return wm::CursorNow(); }

bool ClipCursor(const Rect* rect) {
    wm::Manager& m = M();
    if (rect == nullptr) {
        headless::Keep(headless::Recorded().cursorCalls, headless::CursorCall{headless::CursorCallKind::Unclip});
        // Each unclip is recorded, but the back end hears of it only if a clip was in force.
        const bool wasClipped = m.clipped;
        m.clipped = false;
        m.clip = {};
        if (wasClipped) {
            if (WindowBackend* backend = wm::Backend()) backend->CursorClipChanged(nullptr);
        }
        return true;
    }
    headless::Keep(headless::Recorded().cursorCalls, headless::CursorCall{headless::CursorCallKind::Clip, 0, {}, *rect});
    // The clip never reaches past the screen; a rectangle that misses the
    // screen altogether is refused.
    const Rect clip = wm::Intersect(*rect, wm::ScreenRect());
    // A refused rectangle leaves the earlier clip in force, though the request is already
    // recorded.
    if (clip.Width() <= 0 || clip.Height() <= 0) return false;
    const bool changed = !m.clipped || !(m.clip == clip);
    m.clipped = true;
    m.clip = clip;
    // Pulls the cursor inside the new clip. The clip has to be stored first, because the move
    // clamps to the bounds in force.
    const Point before = wm::CursorNow();
    wm::MoveCursorFromOutside(before.x, before.y);
    if (changed) {
        if (WindowBackend* backend = wm::Backend()) backend->CursorClipChanged(&m.clip);
    }
    return true;
}

}  // namespace plat
