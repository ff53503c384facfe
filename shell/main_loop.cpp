// The message pump. A frame runs only when the queue is empty, so input is
// always handled before the next frame; an inactive saver sleeps in
// WaitMessage instead of spinning.
#include "draw/display_state.hpp"
#include "platform/window/window.hpp"
#include "scene/scene.hpp"
#include "settings/dialog.hpp"
#include "shell/preview.hpp"
#include "shell/shell.hpp"

namespace tolvi {
namespace {

// Translation comes first, since it is what turns key presses into character messages.
void Deliver(const plat::Message& message) {
    plat::TranslateMessage(message);
    plat::DispatchMessage(message);
}

void ShowCursorIfHidden() {
    if (!gShell.CursorShown) {
        plat::ShowCursor(true);
        gShell.CursorShown = true;
    }
}

// A state outside the table, or one with a null routine such as 0, draws nothing and the loop
// carries on.
void RunFrame() {
    const int state = gShell.SceneState;
    if (state >= 0 && state < kSceneStates && gFrameRoutines[state] != nullptr) gFrameRoutines[state]();
}

// In window mode the cursor is hidden while it is over the client area.
void KeepWindowCursor() {
    if (gDisplay.FullScreen || gShell.MessageBoxUp) return;
    const plat::Point p = plat::GetCursorPos();
    // The right and bottom edges are outside: an origin of 100 with a width of 640 covers 100 to
    // 739.
    const bool inside = gInput.WindowX <= p.x && p.x < gInput.WindowX + gShell.ClientWidth && gInput.WindowY <= p.y &&
                        p.y < gInput.WindowY + gShell.ClientHeight;
    if (inside && gShell.CursorShown) {
        plat::ShowCursor(false);
        gShell.CursorShown = false;
    } else if (!inside) {
        ShowCursorIfHidden();
    }
}

}  // namespace

// The position in the table is the SceneState number, so the order must not change.
FrameRoutine gFrameRoutines[kSceneStates] = {nullptr, SceneFrame, DialogFrame, PreviewFrame};

void MainLoop() {
    for (;;) {
        plat::Message message;
        if (plat::PeekMessage(message)) {
            if (message.message == plat::msg::Quit) return;
            if (!gShell.DialogOpen) {
                Deliver(message);
            } else {
                // A close request is carried out when the next message arrives, before that
                // message is offered to the dialog.
                if (gShell.DialogCloseRequest) plat::DestroyWindow(gShell.DialogWindow);
                // A message the dialog accepts has already been handled and must not be dispatched
                // again.
                if (!plat::IsDialogMessage(gShell.DialogWindow, message)) Deliver(message);
                else ShowCursorIfHidden();
            }
            continue;
        }
        // Flag 2 exempts a run from this sleep, as previews and settings runs need.
        if (!gShell.AppActive && (gShell.WindowFlags & 2) == 0) {
            plat::WaitMessage();
            continue;
        }

        // Measured from the previous frame, so several moves between two frames add up to one
        // step.
        gInput.MouseDX = gInput.MouseX - gInput.PrevMouseX;
        gInput.MouseDY = gInput.MouseY - gInput.PrevMouseY;
        // A state set before the loop began would otherwise miss its first-frame pass.
        if (gShell.PrevSceneState == 0 && gShell.SceneState != 0) {
            gShell.FirstFrame = true;
            gShell.PrevSceneState = gShell.SceneState;
        }
        RunFrame();
        plat::NoteFramePass();
        // A routine that changed the state during its frame gives the new state a first frame on
        // the next pass.
        gShell.FirstFrame = gShell.SceneState != gShell.PrevSceneState;
        gShell.PrevSceneState = gShell.SceneState;
        gInput.PrevMouseX = gInput.MouseX;
        gInput.PrevMouseY = gInput.MouseY;
        KeepWindowCursor();
    }
}

}  // namespace tolvi
