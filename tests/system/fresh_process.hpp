// What a fresh saver process starts from, for the system tests and the
// benchmarks alike (no test framework here): every process-wide record at its
// start value, the headless back end reset with no faults armed and the
// program's own built-in pictures.
#pragma once

#include <cstdlib>

#include "draw/display_state.hpp"
#include "draw/object_table.hpp"
#include "draw/objects.hpp"
#include "draw/text.hpp"
#include "effects/effects.hpp"
#include "movie/movie.hpp"
#include "platform/display/faults.hpp"
#include "platform/system/files.hpp"
#include "platform/gdi/faults.hpp"
#include "platform/gdi/gdi.hpp"
#include "platform/headless/headless.hpp"
#include "platform/window/window.hpp"
#include "resources/builtin.hpp"
#include "resources/dialogs.hpp"
#include "scene/flake_field.hpp"
#include "scene/flake_sheets.hpp"
#include "scene/overlay_state.hpp"
#include "scene/pacing.hpp"
#include "scene/scene.hpp"
#include "scene/scene_objects.hpp"
#include "settings/dialog.hpp"
#include "settings/settings.hpp"
#include "shell/preview.hpp"
#include "shell/shell.hpp"
#include "shell/shell_state.hpp"

namespace tolvi::systest {

inline void ResetRecords() {
    gSettings = Settings{};
    gShell = ShellState{};
    gInput = InputState{};
    gCapture = DesktopCapture{};
    gPreview = PreviewState{};
    gDisplay = DisplayState{};
    gPixelFormat = PixelFormat{};
    gPixelTables = PixelTables{};
    gPixelTables16 = PixelTables16{};
    gEffectFlags = EffectFlags{};
    for (DrawObject& entry : gObjects) entry = DrawObject{};
    gKeyColor = 0;
    gText = TextState{};
    gFpsMeter = FpsMeter{};
    gCpuMeter = CpuMeter{};
    gScene = SceneObjects{};
    gSceneKeep = SceneKeep{};
    gPacing = PacingState{};
    gFastPaths = FastPaths{};
    gOverlay = OverlayState{};
    gMovie = MovieState{};
    gMotion = MotionTables{};
    gSheets = FlakeSheets{};
    static const FlakeField kEmptyField{};  // too big for a temporary on the stack
    gFlakeField = kEmptyField;
    gFrameRoutines[0] = nullptr;
    gFrameRoutines[1] = SceneFrame;
    gFrameRoutines[2] = DialogFrame;
    gFrameRoutines[3] = PreviewFrame;
}

// The headless back end (1024x768x32 black desktop, virtual clock at 0), no
// faults armed, the built-in pictures the program registers at start-up, the
// C library's first random sequence, and every record at its start value.
inline void FreshProcess() {
    plat::headless::Reset();
    plat::dd::ResetFaults();
    plat::gdi::ResetGdiFaults();
    plat::ResetFileFaults();
    plat::gdi::SetBuiltinResources(kBuiltinBitmaps);
    plat::SetDialogTemplates(kBuiltinDialogs);
    std::srand(1);
    ResetRecords();
}

// A copy of the whole desktop, as the entry takes it before a saver run that
// snows on the desktop.
inline void CaptureDesktop() {
    const plat::WindowId desktop = plat::DesktopWindow();
    gCapture.DesktopRect = plat::GetWindowRect(desktop);
    plat::gdi::Dc* screen = plat::gdi::GetWindowDC(desktop);
    gCapture.dc = plat::gdi::CreateCompatibleDC(screen);
    gCapture.bitmap = plat::gdi::CreateCompatibleBitmap(screen, gCapture.DesktopRect.right, gCapture.DesktopRect.bottom);
    gCapture.previousBitmap = plat::gdi::SelectBitmap(gCapture.dc, gCapture.bitmap);
    plat::gdi::BitBlt(gCapture.dc, 0, 0, gCapture.DesktopRect.right, gCapture.DesktopRect.bottom, screen, 0, 0);
    plat::gdi::ReleaseWindowDC(desktop, screen);
}

// Whatever is left of the desktop copy.
inline void FreeCapture() {
    if (gCapture.dc != nullptr) {
        plat::gdi::SelectBitmap(gCapture.dc, gCapture.previousBitmap);
        plat::gdi::DeleteDC(gCapture.dc);
    }
    if (gCapture.bitmap != nullptr) plat::gdi::DeleteBitmap(gCapture.bitmap);
    gCapture = DesktopCapture{};
}

}  // namespace tolvi::systest
