// The shell's process-wide records: run mode, windows, scene state, input and
// exit state, and the desktop capture.
#pragma once

#include <cstdint>

#include "platform/gdi/gdi.hpp"
#include "platform/types.hpp"

namespace tolvi {

enum class RunMode { SettingsRun, PreviewRun, SaverRun };

struct ShellState {
    void* programInstance = nullptr;
    RunMode runMode = RunMode::SaverRun;
    plat::WindowId MainWindow = 0;
    plat::WindowId HostWindow = 0;
    plat::gdi::Dc* HostDC = nullptr;
    int WindowFlags = 0;       // 1 keep z-order, 2 run frames while inactive, 4 show minimised
    int ClientWidth = 0;
    int ClientHeight = 0;
    int DefaultWidth = 0;
    int DefaultHeight = 0;
    bool AppActive = false;
    plat::WindowId DialogWindow = 0;
    bool DialogOpen = false;
    bool DialogCloseRequest = false;  // apart from AppActive: activating the program closes nothing
    int DialogSavedIme = 0;           // ImeEnabled when the dialog opened
    bool CursorShown = true;
    bool MessageBoxUp = false;
    int ImeEnabled = 0;
    // Main-loop state.
    int SceneState = 0;        // 0 none, 1 saver, 2 settings dialog, 3 preview
    int PrevSceneState = 0;
    bool FirstFrame = false;
};

struct DesktopCapture {
    plat::gdi::Dc* dc = nullptr;
    plat::gdi::Bitmap* bitmap = nullptr;
    plat::gdi::Bitmap* previousBitmap = nullptr;
    plat::Rect DesktopRect{};
};

struct InputState {
    int32_t MouseX = 0;
    int32_t MouseY = 0;
    int32_t PrevMouseX = 0;
    int32_t PrevMouseY = 0;
    int32_t MouseDX = 0;
    int32_t MouseDY = 0;
    int32_t LeftDown = 0;
    int32_t RightDown = 0;
    int32_t LastKey = 0;
    int32_t MouseMoves = 0;
    bool ExitOnMouse = true;
    bool ExitOnKey = true;
    int ExitStage = 0;         // 0 running, 1 closing, 2 released
    int WindowX = 0;           // client area on the screen, from the last Move
    int WindowY = 0;
    bool CursorClipped = false;
};

extern ShellState gShell;
extern DesktopCapture gCapture;
extern InputState gInput;

}  // namespace tolvi
