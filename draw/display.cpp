// Display set-up and release: the display object, the primary and back
// surfaces, the clipper, Buffer and Screen, the pixel format, the sound
// device and the font record.
#include "draw/display.hpp"

#include "draw/object_table.hpp"
#include "draw/objects.hpp"
#include "effects/effects.hpp"
#include "platform/sound/sound.hpp"
#include "platform/window/window.hpp"
#include "shell/shell_state.hpp"

namespace tolvi {

namespace {

constexpr const char* kWhere = "voDraw::Screen";

// Needs gDisplay.display to exist. The caller owns the surface returned; null means it could not
// be created.
plat::dd::Surface* CreateOffscreen(int width, int height, bool systemMemory) {
    plat::dd::SurfaceDesc desc;
    desc.width = width;
    desc.height = height;
    desc.systemMemory = systemMemory;
    desc.layout = plat::PixelLayout{0, 0, 0, 0};  // the display's own format
    plat::dd::Surface* surface = nullptr;
    if (gDisplay.display->CreateSurface(desc, &surface) != plat::dd::Result::Ok) return nullptr;
    return surface;
}

// Buffer and Screen: screen-sized, keyed on black, never handed out by name.
bool CreateScreenObject(ObjectId id, int width, int height, bool systemMemory) {
    plat::dd::Surface* surface = CreateOffscreen(width, height, systemMemory);
    if (!surface) return false;
    // The table entry is touched only once the surface exists, so a failure leaves it as it was.
    DrawObject& entry = gObjects[id];
    entry.surface = surface;
    ApplyColorKey(surface, 0);
    entry.colorKey = 0;
    entry.width = static_cast<uint16_t>(width);
    entry.height = static_cast<uint16_t>(height);
    return true;
}

// Splits a mask into the position of its lowest bit and the channel's largest value. In 5-6-5, red
// 0xF800 gives shift 11 and max 31, green 0x07E0 gives shift 5 and max 63.
void DeriveChannel(uint32_t mask, uint32_t& shift, uint32_t& max, uint32_t& pos5) {
    shift = 0;
    max = mask;
    // A palettized display reports no masks; a zero mask stays at shift 0.
    if (max != 0) {
        while ((max & 1) == 0) {
            max >>= 1;
            ++shift;
        }
    }
    // The place for a five-bit value. A six-bit channel puts it one bit higher, so that it fills
    // the top five bits: green in 5-6-5 has shift 5 but pos5 6.
    pos5 = shift + (max == 63 ? 1 : 0);
}

}  // namespace

// Each step relies on the ones before it: surfaces need the display and its mode, and the pixel
// format needs the back surface. A failure returns at once and leaves what was already made in
// gDisplay, where ShutdownDisplay finds it.
int voDraw::Screen(int width, int height, int placementMode) {
    // Only the width is tested; with -1 the height passed in is ignored as well.
    if (width == -1) {
        width = gShell.DefaultWidth;
        height = gShell.DefaultHeight;
    }
    gDisplay.ScreenWidth = width;
    gDisplay.ScreenHeight = height;
    gDisplay.ClipRect = plat::Rect{0, 0, width, height};

    // Run for its side effect: ProbeDevice leaves its answer in gDisplay.Accelerated3D, which
    // picks the capabilities read further down.
    plat::dd::EnumerateDevices(ProbeDevice);

    gDisplay.display = plat::dd::CreateDisplay(-1);
    if (!gDisplay.display) return 0;
    plat::dd::Display& display = *gDisplay.display;

    // Mode 1 keeps every surface made here out of system memory, mode 3 only the primary and back
    // surfaces, and other modes put them all in system memory.
    bool systemMemory = placementMode != 1 && placementMode != 3;

    if (display.SetCooperativeLevel(gShell.MainWindow, gDisplay.FullScreen) != plat::dd::Result::Ok) return 0;

    if (gDisplay.FullScreen) {
        if (display.SetDisplayMode(width, height, gDisplay.DisplayDepth) != plat::dd::Result::Ok) {
            // Only 32 bits has a second choice. DisplayDepth keeps the 24 afterwards, so later
            // readers see the depth really set.
            if (gDisplay.DisplayDepth != 32) return 0;
            gDisplay.DisplayDepth = 24;
            if (display.SetDisplayMode(width, height, gDisplay.DisplayDepth) != plat::dd::Result::Ok) return 0;
        }
    }

    plat::dd::SurfaceDesc primaryDesc;
    primaryDesc.primary = true;
    primaryDesc.systemMemory = systemMemory;
    if (display.CreateSurface(primaryDesc, &gDisplay.primary) != plat::dd::Result::Ok) {
        gDisplay.primary = nullptr;
        return ReportError(kWhere, "表画面が生成できません");
    }

    gDisplay.back = CreateOffscreen(width, height, systemMemory);
    // Drawing goes to the back surface from here on; if its creation failed, the target is null
    // too and the copies do nothing.
    gDisplay.TargetSurface = gDisplay.back;
    if (!gDisplay.back) return ReportError(kWhere, "裏画面が生成できません");

    // In a window the primary is still the whole screen, so the clipper keeps Present from
    // painting over other windows.
    if (!gDisplay.FullScreen) {
        if (display.CreateClipper(&gDisplay.clipper) != plat::dd::Result::Ok) {
            gDisplay.clipper = nullptr;
            return ReportError(kWhere, "クリップが生成できません");
        }
        if (gDisplay.clipper->SetWindow(gShell.MainWindow) != plat::dd::Result::Ok)
            return ReportError(kWhere, "クリップにウィンドウハンドルを設定できません");
        if (gDisplay.primary->SetClipper(gDisplay.clipper) != plat::dd::Result::Ok)
            return ReportError(kWhere, "表画面をクリップできません");
    }

    // Changed only now, after the primary and back surfaces were made, so that it affects Buffer
    // and Screen alone.
    if (placementMode == 3) systemMemory = true;

    if (!CreateScreenObject(kBuffer, width, height, systemMemory))
        return ReportError(kWhere, "Bufferスプライトが生成できません");
    if (!CreateScreenObject(kScreen, width, height, systemMemory))
        return ReportError(kWhere, "Screenスプライトが生成できません");

    plat::dd::Caps driverCaps;
    plat::dd::Caps emulationCaps;
    display.GetCaps(&driverCaps, &emulationCaps);
    // CopyStretched takes its path by this flag: the driver's ability counts when a 3D device was
    // found, otherwise the emulation's.
    gDisplay.CanStretch = gDisplay.Accelerated3D ? driverCaps.bltStretch : emulationCaps.bltStretch;

    plat::PixelLayout layout;
    if (gDisplay.back->GetPixelFormat(&layout) != plat::dd::Result::Ok)
        return ReportError(kWhere, "ピクセル情報が取得できません");
    DerivePixelFormat(layout.redMask, layout.greenMask, layout.blueMask);

    // A 5-5-5 display may report 15 bits; the 16-bit effects need the tables there too.
    if (UsesPixelTables16(DesktopDepth())) BuildPixelTables16(gPixelFormat);

    // Entries are overwritten without releasing their surfaces, so an earlier set-up must have
    // gone through ShutdownDisplay first.
    for (int id = kFirstFreeObject; id < kObjectCount; ++id) gObjects[id] = DrawObject{};

    gDisplay.SourceRect = plat::Rect{0, 0, width, height};
    // In screen coordinates: a 640x480 picture with its window at (100, 50) is shown in 100, 50,
    // 740, 530.
    gDisplay.PresentRect = plat::Rect{gInput.WindowX, gInput.WindowY, gInput.WindowX + width, gInput.WindowY + height};

    // The text routines need the font record whether or not sound comes up.
    if (!gDisplay.fontRecord) gDisplay.fontRecord = new plat::gdi::LogFont{};

    // A missing sound device fails the whole set-up, even though the display is complete by now.
    if (!CreateSoundDevice()) return 0;

    gInput.LastKey = 0;
    return 1;
}

// The flag is cleared for each device and the search stops at the first match, so a later device
// cannot undo a hit. A device that cannot be opened is passed over.
bool ProbeDevice(const plat::dd::DeviceInfo& device) {
    gDisplay.Accelerated3D = false;
    plat::dd::Display* display = plat::dd::CreateDisplay(device.index);
    if (!display) return true;
    plat::dd::Caps driverCaps;
    plat::dd::Caps emulationCaps;
    display->GetCaps(&driverCaps, &emulationCaps);
    display->Release();
    if (driverCaps.has3D && driverCaps.device3D) {
        gDisplay.Accelerated3D = true;
        return false;
    }
    return true;
}

int CreateSoundDevice() {
    gDisplay.sound = plat::sound::CreateDevice();
    if (!gDisplay.sound) {
        gDisplay.SoundReady = false;
        return 0;
    }
    gDisplay.sound->SetCooperativeLevel(gShell.MainWindow);
    // The primary buffer is optional: without it the pointer is null but sound still counts as
    // ready.
    if (!gDisplay.sound->CreatePrimaryBuffer(&gDisplay.primarySound)) gDisplay.primarySound = nullptr;
    gDisplay.SoundReady = true;
    return 1;
}

// Surfaces and the clipper go before the display that made them, and each pointer is cleared after
// its release, so a second call finds nothing to release twice.
void ShutdownDisplay() {
    if (gDisplay.display) {
        // Covers Buffer and Screen as well as the free objects; resetting the entry also drops its
        // size and key.
        for (DrawObject& entry : gObjects) {
            if (!entry.surface) continue;
            entry.surface->Release();
            entry = DrawObject{};
        }
        if (gDisplay.clipper) {
            gDisplay.clipper->Release();
            gDisplay.clipper = nullptr;
        }
        if (gDisplay.primary) {
            gDisplay.primary->Release();
            gDisplay.primary = nullptr;
        }
        if (gDisplay.back) {
            gDisplay.back->Release();
            gDisplay.back = nullptr;
        }
        // Whatever the target pointed at is gone now.
        gDisplay.TargetSurface = nullptr;
        // Must precede the display's release, since the mode is restored through that object.
        if (gDisplay.FullScreen) {
            gDisplay.display->RestoreDisplayMode();
            gDisplay.display->SetCooperativeLevel(gShell.MainWindow, false);
        }
        gDisplay.display->Release();
        gDisplay.display = nullptr;
    }
    // Outside the test above, so the window is minimised even when no display was created.
    if (gDisplay.FullScreen) plat::CloseWindow(gShell.MainWindow);
}

void DerivePixelFormat(uint32_t redMask, uint32_t greenMask, uint32_t blueMask) {
    PixelFormat& f = gPixelFormat;
    f.redMask = redMask;
    f.greenMask = greenMask;
    f.blueMask = blueMask;
    DeriveChannel(redMask, f.redShift, f.redMax, f.redPos5);
    DeriveChannel(greenMask, f.greenShift, f.greenMax, f.greenPos5);
    DeriveChannel(blueMask, f.blueShift, f.blueMax, f.bluePos5);
}

}  // namespace tolvi
