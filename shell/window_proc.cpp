// The main window's procedure: input that ends the run, the state the scene
// reads, activation, position and the cursor.
//
// The saver never opens a MIDI sequence, so the notification of one is left
// to the default handling and no player is built.
#include "draw/display_state.hpp"
#include "movie/movie.hpp"
#include "platform/window/window.hpp"
#include "scene/overlay_state.hpp"
#include "settings/settings.hpp"
#include "shell/shell.hpp"

namespace tolvi {

namespace {

void EndByInput() {
    HideForExit();
    EndRun();
}

}  // namespace

intptr_t WindowProcedure(plat::WindowId window, uint32_t message, uintptr_t wparam, intptr_t lparam) {
    namespace msg = plat::msg;
    switch (message) {
    case msg::MouseMove:
        // Windows sends a move or two when the window appears under the
        // cursor; only the third one is the user's.
        if (gInput.ExitOnMouse) {
            gInput.MouseMoves += 1;
            if (gInput.MouseMoves >= 3) EndByInput();
        }
        gInput.MouseX = static_cast<int32_t>(plat::LowWord(lparam));
        gInput.MouseY = static_cast<int32_t>(plat::HighWord(lparam));
        break;
    case msg::LButtonDown:
        if (gInput.ExitOnMouse) EndByInput();
        gInput.LeftDown = 1;
        break;
    case msg::LButtonUp:
        gInput.LeftDown = 0;
        break;
    case msg::RButtonDown:
        if (gInput.ExitOnMouse) EndByInput();
        gInput.RightDown = 1;
        break;
    case msg::RButtonUp:
        gInput.RightDown = 0;
        break;
    case msg::RButtonDblClk:
        return 0;
    case msg::KeyDown:
        if (gInput.ExitOnKey) EndByInput();
        HandleKey(static_cast<uint32_t>(wparam));
        break;
    case msg::KeyUp:
        if (static_cast<int64_t>(wparam) == gInput.LastKey) gInput.LastKey = 0;
        break;
    case msg::SysKeyDown:
        if (gInput.ExitOnKey) {
            EndRun();
            return 0;
        }
        break;
    case msg::ActivateApp:
        if (wparam != 0) {
            gShell.AppActive = true;
        } else {
            gShell.AppActive = false;
            if (!gShell.CursorShown) {
                plat::ShowCursor(true);
                gShell.CursorShown = true;
            }
        }
        return 0;
    case msg::SetCursor:
        if (gDisplay.FullScreen && !gShell.MessageBoxUp) {
            plat::HideCursorShape();
            return 1;
        }
        break;
    case msg::Move:
        gInput.WindowX = static_cast<int>(plat::LowWord(lparam));
        gInput.WindowY = static_cast<int>(plat::HighWord(lparam));
        gDisplay.PresentRect = {gInput.WindowX, gInput.WindowY, gInput.WindowX + gDisplay.ScreenWidth,
                                gInput.WindowY + gDisplay.ScreenHeight};
        break;
    case msg::Close:
        if (gInput.ExitStage == 0) gInput.ExitStage = 1;
        if (gInput.ExitStage < 2) EndRun();
        plat::DestroyWindow(window);
        return 0;
    case msg::Destroy:
        plat::PostQuitMessage(0);
        return 0;
    default:
        break;
    }
    return plat::DefWindowProc(window, message, wparam, lparam);
}

void HandleKey(uint32_t key) {
    gInput.LastKey = static_cast<int32_t>(key);
    if (key == plat::vk::Escape) {
        if (gSettings.SAVEAVI == 1) {
            EndMovie();
            EndByInput();
        } else if (gSettings.CHECKKEYBOARD == 0) {
            EndByInput();
        }
        return;
    }
    if (gSettings.CHECKKEYBOARD == 0) {
        gOverlay.OverlayCount = gOverlay.OverlayCount == 0 ? 10 : 9;
        gOverlay.OverlayX = gInput.MouseX;
        gOverlay.OverlayY = gInput.MouseY;
    }
}

}  // namespace tolvi
