// The desktop back end as the window service sees it, its start and end,
// and the presentation of what the program put on show.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "platform/desktop/compressor_dialog.hpp"
#include "platform/desktop/desktop.hpp"
#include "platform/desktop/geometry.hpp"
#include "platform/desktop/gtk_loop.hpp"
#include "platform/desktop/monitor_layout.hpp"
#include "platform/desktop/presenter.hpp"
#include "platform/desktop/x11.hpp"
#include "platform/gdi/screen.hpp"
#include "platform/headless/headless.hpp"
#include "platform/system/clock.hpp"
#include "platform/system/hack_mode.hpp"
#include "platform/system/termination.hpp"
#include "platform/window/window_backend.hpp"

namespace plat::desktop {
namespace {

// Puts the last presented picture on the screen from inside the event loop and ties the window
// service to GDK. Start opens the display, settles the drawing target and registers gBackend; from
// then on Pump and FramePass both lead to PresentIfChanged, which compares the presentation count
// with the one in XState and calls PresentNow when they differ. PresentNow picks the receiving
// windows by which pixel buffer was presented. XState holds the connection and the windows, gRun
// the frame count and the running flag, which Start sets last and Finish needs to do anything.
constexpr int kEventsPerPump = 64;  // a non-blocking pump takes what is there, up to this many

// Start replaces this with a fresh record. frameLimitReached makes FramePass post its Close once,
// though frames go on counting while the program ends.
struct RunRecord {
    bool running = false;
    uint64_t framePasses = 0;
    bool frameLimitReached = false;
};
RunRecord gRun;

// Compares addresses, not contents: the picture is a host's when it is the very buffer the window
// service keeps for that window.
bool IsHostPixels(const PixelBuffer* picture) {
    for (const auto& [id, other] : X().others)
        if (other.host && WindowPixels(id) == picture) return true;
    return false;
}

class DesktopBackend final : public WindowBackend {
public:
    // Works in two phases: it first handles events already pending, then, if asked to block,
    // sleeps in the main context until the program has a message. The cap of 64 lets a
    // non-blocking call return even while events keep arriving.
    void Pump(bool block) override {
        for (int i = 0; i < kEventsPerPump && g_main_context_pending(nullptr); ++i) Iterate(false);
        CloseOnTermination();
        PresentIfChanged();
        // One wake-up need not produce a program message, so the queue is tested again each time.
        // Presenting inside the loop keeps the windows current while the program waits.
        while (block && wm::QueueEmpty()) {
            Iterate(true);
            CloseOnTermination();
            PresentIfChanged();
        }
    }

    // SIGTERM or SIGINT: the run ends through its usual exit path.
    static void CloseOnTermination() {
        if (!TakeTermination()) return;
        if (const WindowId main = wm::MainProgramWindow()) PostMessage(main, msg::Close, 0, 0);
    }

    int ShowBox(WindowId owner, const char* text, const char* title, uint32_t styleBits) override {
        return ShowMessageBox(owner, text, title, styleBits);
    }

    void Beep(uint32_t /*type*/) override {
        gdk_display_beep(X().gdk);
        // Xlib buffers requests; without the flush the bell could sound only when something else
        // is sent.
        gdk_display_flush(X().gdk);
    }

    // Presents first, then checks the limit, so the last counted frame is still shown. With
    // maxFrames 100, Close is posted on pass 100; 0 means no limit.
    void FramePass() override {
        ++gRun.framePasses;
        PresentIfChanged();
        const uint64_t limit = headless::CurrentConfig().maxFrames;
        if (limit != 0 && !gRun.frameLimitReached && gRun.framePasses >= limit) {
            gRun.frameLimitReached = true;
            if (const WindowId main = wm::MainProgramWindow()) PostMessage(main, msg::Close, 0, 0);
        }
    }

    void WaitForVerticalBlank() override { WaitForNextFrame(); }

    void WindowShown(WindowId window, bool visible, bool iconic) override { ShowOrHide(window, visible, iconic); }
    void WindowPlaced(WindowId window, const Rect& outer) override {
        // While placingFromServer is set, the service's record changes but no placement goes back
        // to the server.
        if (!X().placingFromServer) PlaceWindow(window, outer);
    }
    void WindowGone(WindowId window) override { ForgetWindow(window); }
    void CursorCountChanged(int count) override {
        XState& x = X();
        // Only a rise from below zero clears the hidden shape: -1 to 0 does, 0 to 1 does not.
        if (count >= 0 && x.cursorCount < 0) x.cursorShapeHidden = false;
        x.cursorCount = count;
        ApplyCursor();
    }
    void CursorShapeHidden() override {
        if (X().cursorShapeHidden) return;
        X().cursorShapeHidden = true;
        ApplyCursor();
    }
    void CursorMoved(Point position) override { WarpCursor(position); }
    void CursorClipChanged(const Rect* clip) override { ApplyCursorClip(clip); }

    bool AdoptWindow(WindowId window) override { return AdoptOtherWindow(window); }
    bool ForeignWindowAlive(WindowId window) override { return OtherWindowAlive(window); }
    WindowId FindOtherWindow(const char* className, const char* title) override {
        // The qualifier is needed: the bare name would find this member and call itself.
        return desktop::FindOtherWindow(className, title);
    }
};

DesktopBackend gBackend;

}  // namespace

// presentWanted forces a repeat of an unchanged picture; otherwise a new presentation count is
// what triggers drawing.
void PresentIfChanged() {
    XState& x = X();
    if (x.presentWanted || PresentationCount() != x.presentedCount) PresentNow();
}

void PresentNow() {
    XState& x = X();
    // Flag and count are settled before the early return and the drawing, so a missing picture is
    // not retried on every pump.
    x.presentWanted = false;
    x.presentedCount = PresentationCount();
    const PixelBuffer* picture = LastPresented();
    if (picture == nullptr || picture->bytes.empty()) return;
    // Three routes follow: the desktop buffer goes to windows that are not full screen, a host's
    // pixels to that host, and any other picture to full-screen windows.
    const bool desktop = picture == &Screen().desktop;
    const bool host = !desktop && IsHostPixels(picture);
    for (auto& [id, shown] : x.windows) {
        if (!shown.mapped || !shown.presenter) continue;
        if (shown.fullScreen && !desktop && !host) {
            // The places are the root's; the window may lie elsewhere than
            // asked. A block outside it is left out; one partly outside is
            // cut by the server at the window's edge.
            const Rect& area = shown.area;
            // The same places in two coordinate systems: onRoot is compared with the window's area
            // to find the bars, blocks is relative to the window for drawing.
            std::vector<Rect> onRoot, blocks;
            for (const PicturePlace& place : PlacesOnScreen(picture->width, picture->height)) {
                const Rect& p = place.picture;
                // Edges that only touch do not overlap: with an area from 1920 to 3840, a place
                // from 0 to 1920 is left out.
                if (p.right <= area.left || p.left >= area.right || p.bottom <= area.top || p.top >= area.bottom) continue;
                onRoot.push_back(p);
                blocks.push_back({p.left - area.left, p.top - area.top, p.right - area.left, p.bottom - area.top});
            }
            if (shown.barsDirty) {
                // Exposed, mapped or placed anew: what the window shows is put again whole.
                shown.presenter->Invalidate();
                for (const Rect& bar : Uncovered(area, onRoot))
                    shown.presenter->Fill({bar.left - area.left, bar.top - area.top, bar.right - area.left, bar.bottom - area.top});
                shown.barsDirty = false;
            }
            shown.presenter->Show(*picture, {0, 0, picture->width, picture->height}, blocks);
        } else if (!shown.fullScreen && desktop) {
            // A window-mode display draws into the desktop under the window's client area.
            const Point origin = ClientOrigin(id);
            const Rect client = GetClientRect(id);
            // Clips the client area to the picture. With origin (-10, 20), a 300 x 200 client and
            // a 1920 x 1080 picture, `from` is 0, 20, 290, 220 and `to` becomes 10, 0, 300, 200,
            // so the scale stays 1:1.
            Rect from{std::max(0, origin.x), std::max(0, origin.y), std::min(picture->width, origin.x + client.Width()),
                      std::min(picture->height, origin.y + client.Height())};
            if (from.Width() <= 0 || from.Height() <= 0) continue;
            const Rect to{from.left - origin.x, from.top - origin.y, from.right - origin.x, from.bottom - origin.y};
            shown.presenter->Show(*picture, from, to);
        }
    }
    if (host) {
        for (auto& [id, other] : x.others) {
            // Several hosts may exist; each receives only its own buffer.
            if (!other.host || !other.presenter || WindowPixels(id) != picture) continue;
            other.presenter->Show(*picture, {0, 0, picture->width, picture->height},
                                  {0, 0, picture->width, picture->height});
        }
    }
    // Sends the buffered requests without waiting for the server to carry them out.
    XFlush(x.x);
}

namespace {

// A hack run draws into the window xscreensaver names (or the root), at its
// size; one of its own is an ordinary window of 800 x 600.
bool TakeHackTarget(std::string& error) {
    XState& x = X();
    const HackRun* hack = CurrentHackRun();
    if (hack == nullptr) return true;
    x.hack = true;
    if (hack->target == HackRun::Target::OwnWindow) {
        x.screenWidth = std::min(800, x.rootWidth);
        x.screenHeight = std::min(600, x.rootHeight);
        return true;
    }
    const Window target = hack->target == HackRun::Target::Root ? x.root : static_cast<Window>(hack->window);
    XWindowAttributes attributes{};
    // The window id comes from outside and may name nothing; untrapped, the X error would end the
    // process.
    Trap();
    const Status got = XGetWindowAttributes(x.x, target, &attributes);
    int rx = 0, ry = 0;
    Window child = 0;
    if (got) XTranslateCoordinates(x.x, target, x.root, 0, 0, &rx, &ry, &child);
    // Asks for the target's DestroyNotify, on which OnXEvent closes the program.
    if (target != x.root && got) XSelectInput(x.x, target, StructureNotifyMask);
    // Untrap stands first so that it runs whatever the other tests say. Popping the trap also
    // waits for the server, so a late error from XSelectInput is counted here.
    if (Untrap() || !got || attributes.width <= 0 || attributes.height <= 0) {
        char id[32];
        std::snprintf(id, sizeof id, "0x%lx", static_cast<unsigned long>(target));
        error = std::string("the window to draw into (") + id + ") is not there";
        return false;
    }
    x.hackTarget = target;
    x.hackVisual = attributes.visual;
    x.hackDepth = attributes.depth;
    x.screenX = rx;
    x.screenY = ry;
    x.screenWidth = attributes.width;
    x.screenHeight = attributes.height;
    return true;
}

}  // namespace

bool DisplayNamed() {
    const char* name = std::getenv("DISPLAY");
    return name != nullptr && *name != '\0';
}

// The order matters: the target fixes the screen size used below, and our back end and clock are
// set after headless::Start so that they are the ones in force.
bool Start(const std::vector<std::string>& environment, std::string& error) {
    if (!OpenDisplay(environment, error)) return false;
    // The run controls shared with the headless back end (seed, win.ini,
    // trace, snapshot, frame limit); the screen, the clock and the input are ours.
    if (!TakeHackTarget(error)) return false;
    WatchMonitors();
    headless::Start(environment);
    gRun = RunRecord{};
    SetWindowBackend(&gBackend);
    SetClock(nullptr);
    UseCompressorDialog();
    XState& x = X();
    PixelBuffer picture;
    int depth = 32;
    // A failed capture does not stop the run: the message is printed and `error` cleared, since
    // the result is still true.
    if (!CaptureRoot(picture, depth, error)) {
        std::fprintf(stderr, "tolvi: %s; the desktop shows black\n", error.c_str());
        error.clear();
    }
    ResetScreen(x.screenWidth, x.screenHeight, depth);
    // Comes after ResetScreen, which sets up the screen this picture is moved into.
    if (!picture.bytes.empty()) Screen().desktop = std::move(picture);
    // With no picture noted and the count taken over, nothing is drawn until the program presents.
    NotePresented(nullptr);
    x.presentedCount = PresentationCount();
    gRun.running = true;
    return true;
}

// Does nothing before a completed Start or on a second call. The windows go first, and XSync lets
// the server finish that before the remaining presenters are released.
void Finish(int exitCode) {
    if (!gRun.running) return;
    DropAllWindows();
    StopWatchingMonitors();
    XSync(X().x, False);
    for (auto& [id, other] : X().others) other.presenter.reset();
    headless::SetFramePasses(gRun.framePasses);
    headless::Finish(exitCode);
    gRun.running = false;
}

bool Running() { return gRun.running; }

}  // namespace plat::desktop
