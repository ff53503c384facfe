// The display object: one software device, cooperative level, virtual
// display modes and surface creation.
#include <vector>

#include "platform/display/display.hpp"
#include "platform/display/faults.hpp"
#include "platform/display/internal.hpp"
#include "platform/gdi/screen.hpp"
#include "platform/window/window_backend.hpp"

namespace plat::dd {
namespace {

struct ModeSize {
    int width, height;
};
constexpr ModeSize kOfferedSizes[] = {{640, 480}, {800, 600}, {1024, 768}, {1280, 720}, {1280, 1024}, {1920, 1080}};
constexpr int kOfferedDepths[] = {16, 24, 32};

// Built afresh on each call, so a desktop whose size has changed is picked up. A 1920x1080 desktop
// is already listed and leaves six entries; a 1366x768 one is added last and makes seven. A
// desktop with a zero side adds nothing.
std::vector<ModeSize> OfferedSizes() {
    std::vector<ModeSize> sizes(std::begin(kOfferedSizes), std::end(kOfferedSizes));
    const PixelBuffer& desktop = Screen().desktop;
    bool listed = false;
    for (const ModeSize& s : sizes) listed = listed || (s.width == desktop.width && s.height == desktop.height);
    if (!listed && desktop.width > 0 && desktop.height > 0) sizes.push_back({desktop.width, desktop.height});
    return sizes;
}

// Depth and size must both match: 800x600 at 24 bits passes, while 800x600 at 8 is refused before
// the sizes are looked at.
bool Offered(int width, int height, int depth) {
    bool depthOk = false;
    for (int d : kOfferedDepths) depthOk = depthOk || d == depth;
    if (!depthOk) return false;
    for (const ModeSize& s : OfferedSizes())
        if (s.width == width && s.height == height) return true;
    return false;
}

// 24 shares the 32-bit layout, so surfaces made from a 24-bit mode take four bytes a pixel
// although the mode still records 24.
PixelLayout LayoutForDepth(int depth) { return depth == 16 ? kLayout565 : kLayoutX8R8G8B8; }

class SoftDisplay final : public Display {
public:
    // The flag stored here steers later calls: SetDisplayMode refuses without it, and
    // CreateSurface picks the primary's size and pixels by it. A refusal keeps the earlier window
    // and flag.
    Result SetCooperativeLevel(WindowId window, bool fullScreen) override {
        if (InjectedFaults().refuseCooperativeLevel) return Result::Failed;
        window_ = window;
        fullScreen_ = fullScreen;
        return Result::Ok;
    }

    // Every refusal comes before the first write to the screen record, so a failed call leaves the
    // current mode and all surfaces as they were.
    Result SetDisplayMode(int width, int height, int bitsPerPixel) override {
        if (!fullScreen_) return Result::Failed;
        if (!Offered(width, height, bitsPerPixel)) return Result::NoMode;
        if (InjectedFaults().refuseDepth != 0 && InjectedFaults().refuseDepth == bitsPerPixel) return Result::NoMode;
        VirtualScreen& screen = Screen();
        // Worked out before the fields are overwritten. Asking for 800x600x16 twice keeps the
        // surfaces; going on to 800x600x32 loses them. The first mode set counts as a change even
        // at the desktop's own size.
        const bool changed = !screen.modeSet || screen.modeWidth != width || screen.modeHeight != height ||
                             screen.modeDepth != bitsPerPixel;
        screen.modeSet = true;
        screen.modeWidth = width;
        screen.modeHeight = height;
        screen.modeDepth = bitsPerPixel;
        modeChanged_ = true;
        // A mode change takes the surfaces away, as it does on real hardware.
        if (changed) LoseAllSurfaces();
        return Result::Ok;
    }

    // With modeSet cleared, the next SetDisplayMode counts as a change even when it asks for the
    // same size and depth as before.
    Result RestoreDisplayMode() override {
        VirtualScreen& screen = Screen();
        screen.modeSet = false;
        screen.modeWidth = screen.modeHeight = screen.modeDepth = 0;
        modeChanged_ = false;
        return Result::Ok;
    }

    Result CreateSurface(const SurfaceDesc& desc, Surface** out) override {
        if (!out) return Result::Failed;
        *out = nullptr;
        // Counted before the description is checked, so a call refused for a bad size uses up a
        // number too; one with a null `out` does not.
        const int call = NextCreateSurfaceCall();
        if (InjectedFaults().failCreateSurfaceAt == call) return Result::Failed;
        const VirtualScreen& screen = Screen();
        // The mode lives in the shared screen record, so it applies here only while this object is
        // full screen as well.
        const bool inMode = fullScreen_ && screen.modeSet;
        Surface* made = nullptr;
        if (desc.primary) {
            if (inMode) {
                made = MakeSurface(nullptr, screen.modeWidth, screen.modeHeight, LayoutForDepth(screen.modeDepth),
                                   true, desc.systemMemory);
            } else {
                // The desktop itself; a palettized one cannot be shown this way.
                PixelBuffer& desktop = Screen().desktop;
                if (desktop.bytes.empty() || desktop.layout.bitsPerPixel == 8) return Result::Failed;
                // Full screen without a mode gets pixels of its own at the desktop's size. In a
                // window the surface works on the desktop buffer itself, so the zero sizes passed
                // along are not used.
                made = fullScreen_ ? MakeSurface(nullptr, desktop.width, desktop.height, desktop.layout, true,
                                                 desc.systemMemory)
                                   : MakeSurface(&desktop, 0, 0, desktop.layout, true, desc.systemMemory);
            }
        } else {
            // Sides from 1 up to and including kMaxSide pass.
            if (desc.width <= 0 || desc.height <= 0 || desc.width > kMaxSide || desc.height > kMaxSide)
                return Result::Failed;
            PixelLayout layout = desc.layout;
            // The format comes from the mode, else from the desktop, else it is X8R8G8B8. Unlike a
            // primary, an off-screen surface may take an 8-bit desktop layout.
            if (layout.bitsPerPixel == 0) {
                if (inMode) layout = LayoutForDepth(screen.modeDepth);
                else if (!screen.desktop.bytes.empty()) layout = screen.desktop.layout;
                else layout = kLayoutX8R8G8B8;
            }
            made = MakeSurface(nullptr, desc.width, desc.height, layout, false, desc.systemMemory);
        }
        if (!made) return Result::Failed;
        *out = made;
        return Result::Ok;
    }

    Result CreateClipper(Clipper** out) override {
        if (!out) return Result::Failed;
        *out = nullptr;
        if (InjectedFaults().failCreateClipper) return Result::Failed;
        *out = MakeClipper();
        return Result::Ok;
    }

    Result GetCaps(Caps* driver, Caps* emulation) override {
        const bool stretch = !InjectedFaults().noBltStretch;
        if (driver) *driver = Caps{stretch, false, false};
        if (emulation) *emulation = Caps{stretch, false, false};
        return Result::Ok;
    }

    // Without a window back end there is nothing to wait on, and the call returns Ok at once.
    Result WaitForVerticalBlank() override {
        if (InjectedFaults().failVerticalBlank) return Result::Failed;
        if (WindowBackend* backend = CurrentWindowBackend()) backend->WaitForVerticalBlank();
        return Result::Ok;
    }

    // Depths vary fastest: 640x480 in 16, 24 and 32, then 800x600 in 16. Six sizes make 18 calls,
    // an extra desktop size 21. A callback that stops early still gives Ok.
    Result EnumDisplayModes(const std::function<bool(const DisplayMode&)>& onMode) override {
        if (!onMode || InjectedFaults().failEnumModes) return Result::Failed;
        for (const ModeSize& s : OfferedSizes())
            for (int depth : kOfferedDepths)
                if (!onMode(DisplayMode{s.width, s.height, depth})) return Result::Ok;
        return Result::Ok;
    }

    Result FlipToGDISurface() override { return Result::Ok; }

    // Only an object that set a mode undoes it, so releasing one that never did leaves the screen
    // record alone. The object deletes itself and must not be touched afterwards.
    void Release() override {
        // Giving up the display gives back the desktop's own mode.
        if (modeChanged_) RestoreDisplayMode();
        delete this;
    }

private:
    WindowId window_ = 0;
    bool fullScreen_ = false;
    bool modeChanged_ = false;
};

}  // namespace

// The callback's answer is not needed, since there is no second device to go on to. The index 0
// reported here is one CreateDisplay accepts.
bool EnumerateDevices(const std::function<bool(const DeviceInfo&)>& onDevice) {
    if (!onDevice) return false;
    onDevice(DeviceInfo{0, "Software display", "display"});
    return true;
}

// -1 and 0 name the same device. Each successful call makes a new object, which the caller ends
// with Release.
Display* CreateDisplay(int deviceIndex) {
    if (InjectedFaults().refuseCreate || (deviceIndex != -1 && deviceIndex != 0)) return nullptr;
    return new SoftDisplay;
}

}  // namespace plat::dd
