// The single way out of a run, and the small cursor and exit-switch helpers
// the scene uses.
#include "draw/display.hpp"
#include "draw/display_state.hpp"
#include "movie/movie.hpp"
#include "platform/window/window.hpp"
#include "settings/settings.hpp"
#include "shell/shell.hpp"

namespace tolvi {

int EndRun() {
    // However the run ends, a movie being recorded is finished, not lost.
    EndMovie();
    ReleaseCursorClip();
    ShutdownDisplay();
    ReleaseSound();
    delete gDisplay.fontRecord;
    gDisplay.fontRecord = nullptr;
    // Only the first call closes the window; the Close handler finds stage 2
    // and does not come back here.
    if (gInput.ExitStage == 0) plat::PostMessage(gShell.MainWindow, plat::msg::Close, 0, 0);
    gInput.ExitStage = 2;
    return 1;
}

// With a display mode of its own the window has to stay until the mode is
// restored, or the desktop would show through at the wrong size.
void HideForExit() {
    if (gSettings.FORCESIZE == 0 && gSettings.FORCECOLORBIT == 0)
        plat::ShowWindow(gShell.MainWindow, plat::ShowCommand::Hide);
}

void SetExitOnMouse(bool on) { gInput.ExitOnMouse = on; }

void SetExitOnKey(bool on) { gInput.ExitOnKey = on; }

void SetCursorInWindow(int x, int y) { plat::SetCursorPos(x + gInput.WindowX, y + gInput.WindowY); }

void ClipCursorTo(int left, int top, int right, int bottom) {
    const plat::Rect rect{left, top, right, bottom};
    plat::ClipCursor(&rect);
    gInput.CursorClipped = true;
}

void ReleaseCursorClip() {
    plat::ClipCursor(nullptr);
    gInput.CursorClipped = false;
}

void ReleaseSound() {
    if (!gDisplay.SoundReady) return;
    if (gDisplay.primarySound != nullptr) {
        gDisplay.primarySound->Stop();
        gDisplay.primarySound->Release();
        gDisplay.primarySound = nullptr;
    }
    if (gDisplay.sound != nullptr) {
        gDisplay.sound->Release();
        gDisplay.sound = nullptr;
    }
    gDisplay.SoundReady = false;
}

}  // namespace tolvi
