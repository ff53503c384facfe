// The snow scene's start-up: display, the scene's screen-sized objects, the
// desktop picture copied into the background, the flake pictures; and the
// one-time treatment of that background on the first frame.
#include <string>

#include "draw/blit.hpp"
#include "draw/display.hpp"
#include "draw/display_state.hpp"
#include "draw/objects.hpp"
#include "effects/effects.hpp"
#include "platform/gdi/gdi.hpp"
#include "platform/system/clock.hpp"
#include "platform/system/files.hpp"
#include "platform/window/window.hpp"
#include "resources/dialogs.hpp"
#include "scene/flake_field.hpp"
#include "scene/overlay.hpp"
#include "scene/scene.hpp"
#include "scene/scene_objects.hpp"
#include "settings/dialog.hpp"
#include "settings/settings.hpp"
#include "settings/wallpaper.hpp"
#include "shell/shell.hpp"

namespace tolvi {

SceneObjects gScene;

namespace {

constexpr uint32_t kStepPause = 10;

struct Tint {
    float red, green, blue;
    plat::Colour base;
};

// Darkening factors and the dim base colour the darkened picture sits on.
Tint TintOfSettings() {
    if (gSettings.MARINE == 1) {
        if (gSettings.BLUE == 1) return {0.2f, 0.4f, 0.6f, plat::Rgb(0, 8, 16)};
        return {0.4f, 0.4f, 0.4f, plat::Rgb(16, 16, 16)};
    }
    if (gSettings.SEPIA == 1) return {0.5f, 0.4f, 0.3f, plat::Rgb(16, 8, 0)};
    return {0.4f, 0.4f, 0.4f, plat::Rgb(16, 16, 16)};
}

int ScreenW() { return gDisplay.ScreenWidth; }
int ScreenH() { return gDisplay.ScreenHeight; }

void GrabBackground() { GrabTarget(gScene.SceneBackground, 0, 0, ScreenW(), ScreenH()); }

// Stretches the picture held in the desktop capture over the whole target
// with the averaging stretch, then frees the capture.
void StretchCaptureOntoTarget() {
    plat::dd::Surface* target = gDisplay.TargetSurface;
    plat::gdi::Dc* dc = nullptr;
    if (target != nullptr && target->GetDC(&dc) == plat::dd::Result::Ok) {
        const plat::gdi::StretchMode previous = plat::gdi::SetStretchBltMode(dc, plat::gdi::StretchMode::Halftone);
        plat::gdi::StretchBlt(dc, 0, 0, ScreenW(), ScreenH(), gCapture.dc, 0, 0, gCapture.DesktopRect.right,
                              gCapture.DesktopRect.bottom);
        if (previous != plat::gdi::StretchMode::Failed) plat::gdi::SetStretchBltMode(dc, previous);
        target->ReleaseDC(dc);
    }
}

void FreeCapture() {
    if (gCapture.dc != nullptr) plat::gdi::SelectBitmap(gCapture.dc, gCapture.previousBitmap);
    plat::gdi::DeleteBitmap(gCapture.bitmap);
    plat::gdi::DeleteDC(gCapture.dc);
    gCapture.dc = nullptr;
    gCapture.bitmap = nullptr;
    gCapture.previousBitmap = nullptr;
}

bool DesktopIsDeep() {
    const plat::WindowId desktop = plat::DesktopWindow();
    plat::gdi::Dc* dc = plat::gdi::GetWindowDC(desktop);
    const int bits = plat::gdi::BitsPerPixel(dc);
    plat::gdi::ReleaseWindowDC(desktop, dc);
    return bits > 16;
}

void SwitchOffExits() {
    SetExitOnMouse(false);
    SetExitOnKey(false);
}

// The display could not be set up at all: there is nothing to draw on, so
// the run tells the user and ends before any frame runs.
void EndWithoutDisplay() {
    if (gSettings.USEDESKTOP == 1) FreeCapture();
    ShowMessage("画面を初期化できません");
    gShell.SceneState = 0;
    gShell.PrevSceneState = 0;
    EndRun();
}

void BackgroundTreatment() {
    const int w = ScreenW();
    const int h = ScreenH();
    if (gSettings.SHADE == 1) {
        if (gDisplay.DisplayDepth > 16) {
            ShadeRect(0, 0, w, h);
        } else {
            ShadeRect16(0, 0, w, h);
        }
        GrabBackground();
        plat::SleepMs(kStepPause);
    }
    if (gSettings.GRAYSCALE == 1) {
        BuildPixelTables();
        for (int n = 0; n < 256; ++n) {
            gPixelTables.GrayRed[n] = static_cast<uint8_t>(n * 0.23);
            gPixelTables.GrayGreen[n] = static_cast<uint8_t>(n * 0.45);
            gPixelTables.GrayBlue[n] = static_cast<uint8_t>(n * 0.32);
        }
        GrayObject(0, 0, gScene.SceneBackground, 0, 0, w, h);
        GrabBackground();
        plat::SleepMs(kStepPause);
    }
    const Tint tint = TintOfSettings();
    ScaleObjectRGB(0, 0, tint.red, tint.green, tint.blue, gScene.SceneBackground, 0, 0, w, h);
    GrabBackground();
    plat::SleepMs(kStepPause);
    ColorFillRect(0, 0, w, h, tint.base);
    AddObject(0, 0, gScene.SceneBackground, 0, 0, w, h);
    GrabBackground();
}

void LayFramePicture() {
    const int w = ScreenW();
    const int h = ScreenH();
    gScene.FramePicture = PictureSource("frame");
    const DrawObject& frame = gObjects[gScene.FramePicture];
    CopyStretched(0, 0, gScene.FramePicture, 0, 0, frame.width, frame.height, w, h);
    if (gSettings.FRAME == 1) {
        AddObject(0, 0, gScene.SceneBackground, 0, 0, w, h);
        GrabBackground();
    } else if (gSettings.FRAME == -1) {
        const ObjectId stretched = voDraw::CreateObject(w, h, 1);
        ClearObject(stretched);
        GrabTarget(stretched, 0, 0, w, h);
        CopyOpaque(0, 0, gScene.SceneBackground, 0, 0, w, h);
        plat::SleepMs(kStepPause);
        SubObject(0, 0, stretched, 0, 0, w, h);
        GrabBackground();
        // A screen-sized surface the run has no further use for.
        if (stretched >= kFirstFreeObject) ReleaseObject(stretched);
    }
    plat::SleepMs(kStepPause);
}

}  // namespace

ObjectId PictureSource(const char* stem) {
    const std::string fileName = std::string(stem) + ".bmp";
    if (!plat::FileExists(ProgramDir() + fileName)) return voDraw::LoadObject(stem, 1);
    const ObjectId loaded = voDraw::LoadObject(fileName.c_str(), 1);
    if (loaded != 0) return loaded;
    // The file could not be used and its box has been shown. The built-in
    // picture of the stem goes into the entry that the failed load claimed,
    // so the scene still has its picture (and no further box about it).
    for (ObjectId id = kFirstFreeObject; id < kObjectCount; ++id) {
        if (gObjects[id].surface == nullptr && fileName == gObjects[id].name)
            return voDraw::SwapObject(stem, id, 1) ? id : 0;
    }
    return 0;
}

void StartScene() {
    const bool preview = gShell.runMode == RunMode::PreviewRun;
    const bool saver = gShell.runMode == RunMode::SaverRun;

    if (preview) {
        plat::ShowWindow(gShell.MainWindow, plat::ShowCommand::Hide);
        SwitchOffExits();
        // No host to draw into (no number, or its window has gone): nothing
        // is set up, and the preview's first frame ends the run quietly.
        if (!plat::IsWindow(gShell.HostWindow)) {
            FreeCapture();
            gShell.SceneState = 3;
            gShell.PrevSceneState = 0;
            return;
        }
    }
    if (gShell.runMode == RunMode::SettingsRun) {
        if (gSettings.ResolutionCount == 0) {
            voDraw::Screen(1, 1, 2);
            plat::ShowWindow(gShell.MainWindow, plat::ShowCommand::Hide);
        }
        SwitchOffExits();
        gShell.SceneState = 2;
        gShell.PrevSceneState = 0;
        OpenDialog(kSettingsDialogId);
        return;
    }

    if (gSettings.FORCECOLORBIT != 0) {
        gDisplay.DisplayDepth = gSettings.COLORBIT;
    } else if (DesktopIsDeep()) {
        gDisplay.DisplayDepth = 32;
    }

    const int placement = saver ? 3 : 2;
    if (gSettings.FORCESIZE == 1) {
        voDraw::Screen(gSettings.WIDTH, gSettings.HEIGHT, placement);
    } else {
        const plat::Rect desktop = plat::GetWindowRect(plat::DesktopWindow());
        voDraw::Screen(desktop.Width(), desktop.Height(), placement);
    }
    plat::SleepMs(kStepPause);
    if (gDisplay.display == nullptr || gDisplay.back == nullptr) {
        EndWithoutDisplay();
        return;
    }
    const int w = ScreenW();
    const int h = ScreenH();

    gScene.SceneBackground = voDraw::CreateObject(w, h, 1);
    ClearObject(gScene.SceneBackground);

    if (saver) {
        gScene.WorkBuffer = voDraw::CreateObject(w, h, 1);
        ClearObject(gScene.WorkBuffer);
        gScene.SavedTarget = gDisplay.TargetSurface;
        if (gObjects[gScene.WorkBuffer].surface != nullptr) gDisplay.TargetSurface = gObjects[gScene.WorkBuffer].surface;
        gScene.RestoreCopy = voDraw::CreateObject(w, h, 2);
        ClearObject(gScene.RestoreCopy);
    }

    if (gSettings.USEDESKTOP == 1) {
        StretchCaptureOntoTarget();
        GrabBackground();
        FreeCapture();
        plat::SleepMs(kStepPause);
    }

    if (gSettings.USEDESKTOP == 1 && gSettings.WALLPAPERONLY == 2) {
        RenderWallpaper();
        // A wallpaper that cannot be loaded leaves no picture to stretch or free.
        if (gSettings.USEDESKTOP == 1) {
            StretchCaptureOntoTarget();
            FreeCapture();
        }
        BlendObject(0, 0, 1.0f - gSettings.WALLPAPERBLEND, gScene.SceneBackground, 0, 0, w, h);
        GrabBackground();
        plat::SleepMs(kStepPause);
    }

    // Without the desktop picture a wallpaper painted for it is never shown.
    if (gCapture.dc != nullptr) FreeCapture();

    gScene.FlakeLarge = PictureSource("tolvi_L");
    gScene.FlakeSmall = PictureSource("tolvi_S");
    gScene.DustLarge = PictureSource("tolvi_anim_L");
    gScene.DustSmall = PictureSource("tolvi_anim_S");

    if (gSettings.WAITVB == 0) SetWaitVBlank(false);

    if (gSettings.SAVEAVI == 1) SwitchOffExits();
    if (gSettings.CHECKMOUSE == 0) SetExitOnMouse(false);
    if (gSettings.CHECKKEYBOARD == 0) SetExitOnKey(false);

    if (gSettings.CHECKMOUSE == 0 || gSettings.CHECKKEYBOARD == 0) LoadOverlay();

    gShell.SceneState = preview ? 3 : 1;
    gShell.PrevSceneState = 0;
}

int PrepareScene() {
    if (gSettings.USEDESKTOP == 1) BackgroundTreatment();
    plat::SleepMs(kStepPause);
    if (gSettings.FRAME != 0) LayFramePicture();
    InitFlakeField();
    BuildMotionTables();
    BuildFlakeSheets();
    return 1;
}

}  // namespace tolvi
