// Software DirectDraw: a display object, surfaces in memory, locks, blits,
// colour keys, clippers, surface device contexts, loss and restore.
//
// Surfaces hold 16-bit (5-6-5, or 5-5-5 made for tests) or 32-bit X8R8G8B8
// pixels; a 24-bit display mode holds four bytes a pixel too. Rectangles that
// reach outside a surface are refused (InvalidRect), never written. Sizes of
// 0, negative or above kMaxSide fail creation without allocating.
//
// Every object is released once with Release(); using it afterwards is a bug.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "platform/gdi/gdi.hpp"
#include "platform/gdi/pixels.hpp"
#include "platform/types.hpp"

namespace plat::dd {

enum class Result {
    Ok,
    Failed,          // any other failure
    SurfaceLost,     // the surface must be restored first
    StillDrawing,    // a lock without wait while the blitter is busy
    InvalidRect,     // a rectangle outside a surface
    NoMode,          // the display mode is not offered
    DcHeld,          // a device context of the surface is out: no blit, no lock
    Locked,          // the surface is locked
};

struct Caps {
    bool bltStretch = false;  // Blt can scale
    bool has3D = false;
    bool device3D = false;    // surfaces can be 3D devices
};

struct DeviceInfo {
    int index = 0;            // pass to CreateDisplay
    std::string description;
    std::string driverName;
};
// Calls `onDevice` for every device until it returns false. False when the
// enumeration itself fails.
bool EnumerateDevices(const std::function<bool(const DeviceInfo&)>& onDevice);

class Surface;
class Clipper;

struct DisplayMode {
    int width = 0;
    int height = 0;
    int bitsPerPixel = 0;
};

struct SurfaceDesc {
    bool primary = false;      // the visible display (size from the mode or the desktop)
    int width = 0;             // off-screen surfaces only
    int height = 0;
    bool systemMemory = false; // recorded; both kinds live in memory
    PixelLayout layout{0, 0, 0, 0};  // 0 bits: the display's own format (tests ask for others)
};

struct LockInfo {
    uint8_t* bits = nullptr;   // pixel (0, 0)
    int pitch = 0;             // bytes a row
    int bitsPerPixel = 0;
    int width = 0;
    int height = 0;
};

namespace blt {
constexpr uint32_t Wait = 1, SrcColorKey = 2, NoColorKey = 0;
}

class Display {
public:
    virtual ~Display() = default;
    // Full screen: exclusive, a display mode may be set. Otherwise a window on the desktop.
    virtual Result SetCooperativeLevel(WindowId window, bool fullScreen) = 0;
    // Offered: 640x480, 800x600, 1024x768, 1280x720, 1280x1024, 1920x1080 and
    // the desktop's own size, each in 16, 24 and 32 bits. NoMode otherwise.
    virtual Result SetDisplayMode(int width, int height, int bitsPerPixel) = 0;
    virtual Result RestoreDisplayMode() = 0;
    virtual Result CreateSurface(const SurfaceDesc& desc, Surface** out) = 0;
    virtual Result CreateClipper(Clipper** out) = 0;
    virtual Result GetCaps(Caps* driver, Caps* emulation) = 0;
    virtual Result WaitForVerticalBlank() = 0;
    virtual Result EnumDisplayModes(const std::function<bool(const DisplayMode&)>& onMode) = 0;
    virtual Result FlipToGDISurface() = 0;
    virtual void Release() = 0;
};
// The display object of a device (-1: the primary display driver). Null on failure.
Display* CreateDisplay(int deviceIndex);

class Surface {
public:
    virtual ~Surface() = default;
    // Locks the whole surface. Without `wait`, a busy surface answers StillDrawing.
    virtual Result Lock(LockInfo* info, bool wait) = 0;
    virtual Result Unlock() = 0;
    // Unscaled copy of src's rectangle (null: whole) to (x, y); with
    // blt::SrcColorKey the pixels equal to src's key are skipped.
    virtual Result BltFast(int x, int y, Surface* src, const Rect* srcRect, uint32_t flags) = 0;
    // Copy scaled to `dst` (null: whole) by the nearest source pixel. Onto the
    // primary surface the copy is limited to the clipper's window.
    virtual Result Blt(const Rect* dst, Surface* src, const Rect* srcRect, uint32_t flags) = 0;
    // Shows src on this surface without a copy, where that gives what an
    // unscaled BltFast of src's top rows to (0, 0) would: the two surfaces
    // exchange their pixels, so src holds this surface's old picture
    // afterwards, and its rows below this surface's height (an object's
    // spare row) come back as 0. Failed, and nothing changes, when the widths
    // or layouts differ, when src is the shorter, when either has a clipper
    // or is the desktop's own picture, or when either is locked, lost or has
    // a device context out.
    virtual Result ExchangePixels(Surface* src) = 0;
    // Fills `dst` (null: whole) with the raw value.
    virtual Result ColorFill(const Rect* dst, uint32_t rawValue, uint32_t flags) = 0;
    virtual Result SetColorKey(uint32_t rawValue) = 0;
    virtual Result GetDC(gdi::Dc** out) = 0;
    virtual Result ReleaseDC(gdi::Dc* dc) = 0;
    virtual bool IsLost() = 0;
    virtual Result Restore() = 0;  // contents are undefined afterwards
    virtual Result GetPixelFormat(PixelLayout* out) = 0;
    virtual Result GetSurfaceDesc(int* width, int* height, bool* systemMemory) = 0;
    virtual Result SetClipper(Clipper* clipper) = 0;
    virtual void Release() = 0;
};

class Clipper {
public:
    virtual ~Clipper() = default;
    virtual Result SetWindow(WindowId window) = 0;
    virtual void Release() = 0;
};

}  // namespace plat::dd
