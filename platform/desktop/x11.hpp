// The desktop back end's own records and helpers, shared by its files.
#pragma once

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <X11/extensions/Xfixes.h>
#include <gdk/gdkx.h>
#include <gtk/gtk.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/desktop/monitor_layout.hpp"
#include "platform/gdi/pixels.hpp"
#include "platform/types.hpp"

namespace plat::desktop {

class Presenter;

// A program window and what shows it on the screen.
struct ShownWindow {
    GdkWindow* gdk = nullptr;
    Window xid = 0;
    bool fullScreen = false;  // a window over the whole root (or the hack's target)
    bool managed = false;     // full screen through the window manager (XWayland), not override-redirect
    bool spansByHand = false; // managed, as a frameless window of the root's size: the manager's
                              // full-screen state would give it one monitor only
    bool grabs = true;        // takes the keyboard and the pointer while shown
    bool mapped = false;
    bool grabbed = false;
    bool barsDirty = true;    // the margins beside a scaled picture need painting
    // Where a full-screen window lies on the root as the server last said (a
    // window manager may place a managed one elsewhere than asked, or on one
    // monitor only); the pictures are drawn relative to it. A hack run's
    // window is its screen: the program's coordinates.
    Rect area{};
    std::unique_ptr<Presenter> presenter;
};

// Another program's window known to the service (a preview's host, or a
// window found by class and title).
struct OtherWindow {
    bool host = false;  // we draw into it
    int width = 0;
    int height = 0;
    std::unique_ptr<Presenter> presenter;
};

struct XState {
    GdkDisplay* gdk = nullptr;
    Display* x = nullptr;
    int screen = 0;
    Window root = 0;
    int rootWidth = 0;
    int rootHeight = 0;
    // Where the program's screen is shown: the root, or a hack run's window.
    int screenX = 0;
    int screenY = 0;
    int screenWidth = 0;
    int screenHeight = 0;
    bool hack = false;       // a hack run: no grabs, no input, no cursor moves
    Window hackTarget = 0;   // the window it draws into (0: a window of its own)
    Visual* hackVisual = nullptr;
    int hackDepth = 0;
    Visual* visual = nullptr;
    int depth = 0;
    int bitsPerPixel = 0;       // of a ZPixmap image at `depth`
    PixelLayout layout{};       // the visual's pixels, when 16 or 32 bits a pixel
    bool layoutUsable = false;  // false: pixels go through XPutPixel
    bool shm = false;           // MIT-SHM usable (same host, attach worked)
    int shmCompletion = -1;     // the completion event's type
    bool render = false;        // XRender can scale for us
    bool fixesBarriers = false; // XFixes pointer barriers
    bool noShmWanted = false;   // TOLVI_NO_SHM
    bool noRenderWanted = false;// TOLVI_NO_RENDER
    bool noPresentWanted = false;// TOLVI_NO_PRESENT: no wait for the vertical blank
    // The monitors the full-screen picture is shown on (root coordinates;
    // a hack run's screen is one), the primary first.
    std::vector<Rect> monitors;
    int randrEventBase = -1;    // -1: no RandR
    bool randrMonitors = false; // RandR 1.5: the server lists monitors
    bool xinerama = false;

    std::map<WindowId, ShownWindow> windows;
    std::map<WindowId, OtherWindow> others;
    int cursorCount = 0;
    bool cursorShapeHidden = false;
    GdkCursor* blankCursor = nullptr;
    PointerBarrier barriers[4] = {};
    bool clipped = false;      // the program confines the cursor to `clip`
    Rect clip{};
    int boxesUp = 0;           // message boxes and modal dialogs open
    uint64_t presentedCount = 0;
    bool presentWanted = false;
    bool placingFromServer = false;  // a move the window manager made: not sent back
};

XState& X();
// Opens GDK's X11 display (once) and fills the records. False with `error`.
bool OpenDisplay(const std::vector<std::string>& environment, std::string& error);

// Errors of the calls between Trap() and Untrap() are caught (BadWindow of a
// window that vanished); Untrap returns whether one happened.
void Trap();
bool Untrap();

// Real screen <-> the screen the program sees (the virtual mode's).
Point ScreenToProgram(int x, int y);
Point ProgramToScreen(int x, int y);
// Where the program's picture of that size is shown: on each monitor with
// its aspect kept, or as it is over all of them when it is the program's
// whole screen (monitor_layout.hpp). The primary monitor's place first.
std::vector<PicturePlace> PlacesOnScreen(int width, int height);
// What a full-screen window covers: the root, or a hack run's screen.
Rect FullScreenArea();

// Monitors (monitors.cpp): read at the start and followed while running.
void WatchMonitors();
void StopWatchingMonitors();
// A RandR event (taken into Xlib's records): the monitors may have changed.
bool IsMonitorEvent(XEvent* event);
// Reads the layout again; when it changed, the full-screen windows cover the
// root as it is now and are drawn again at the next frame.
void FollowMonitors();

// Windows (program_windows.cpp).
void PlaceWindow(WindowId window, const Rect& outer);
void ShowOrHide(WindowId window, bool visible, bool iconic);
// A full-screen window asked to cover the root at its new size.
void CoverRoot(ShownWindow& shown, int width, int height);
// A managed full-screen window asked again for all the monitors, after they changed.
void SpanMonitorsAgain(ShownWindow& shown);
void ForgetWindow(WindowId window);
void GrabFor(ShownWindow& shown);
void Ungrab(ShownWindow& shown);
void DropAllWindows();
void ApplyCursor();
void ApplyCursorClip(const Rect* clip);
void ReapplyCursorClip();  // after the monitors changed
void WarpCursor(Point position);
ShownWindow* FullScreenWindow();
WindowId ProgramWindowOf(GdkWindow* gdk);

// Input (input.cpp): an event of one of the program's windows.
void HandleWindowEvent(WindowId window, const GdkEvent* event);

// Other programs' windows (other_windows.cpp).
bool AdoptOtherWindow(WindowId window);
bool OtherWindowAlive(WindowId window);
WindowId FindOtherWindow(const char* className, const char* title);
void OtherWindowGone(Window xid);
void OtherWindowResized(Window xid, int width, int height);

// Presentation (present.cpp).
void PresentIfChanged();
void PresentNow();

// The start of the screen's next frame, where the Present extension tells it
// (vblank.cpp); at once otherwise.
void WaitForNextFrame();

// Boxes (boxes.cpp).
int ShowMessageBox(WindowId owner, const char* text, const char* title, uint32_t styleBits);

// The desktop's picture (capture.cpp).
bool CaptureRoot(PixelBuffer& into, int& depth, std::string& error);
// Under xscreensaver: `area` (root coordinates) of the desktop it grabbed
// before blanking, else of the wallpaper left on the root, when the user
// allows hacks to show the desktop; else null (hack_desktop.cpp).
XImage* GrabbedDesktopImage(const Rect& area);

}  // namespace plat::desktop
