// The window service's own state: one software window manager for the
// process, shared by every back end. Private to platform/window.
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <string>
#include <vector>

#include "platform/types.hpp"
#include "platform/window/dialog.hpp"
#include "platform/window/window.hpp"
#include "platform/window/window_backend.hpp"

namespace plat::wm {

constexpr WindowId kDesktopId = 0x10000;
constexpr WindowId kFirstWindowId = 0x10002;

struct WindowRecord {
    WindowId id = 0;
    std::string className;
    std::string title;
    WindowProc proc = nullptr;
    uint32_t style = 0;
    Rect outer{};
    bool visible = false;
    bool iconic = false;
    bool foreign = false;     // another program's window
    WindowId parent = 0;      // a dialog's control: the dialog
    WindowId owner = 0;       // a dialog: the window that owns it
    bool enabled = true;
    bool destroying = false;  // inside DestroyWindow
    uint64_t order = 0;       // creation order, for newest-first searches
};

struct Manager {
    std::map<std::string, WindowClass> classes;  // by lower-case name
    std::map<WindowId, WindowRecord> windows;
    uint64_t nextOrder = 1;
    WindowId nextId = kFirstWindowId;

    // Posted messages come out first, then a pending quit, then input.
    std::deque<Message> posted;
    std::deque<Message> input;
    bool quitPending = false;
    int quitCode = 0;

    bool programActive = false;
    WindowId activeWindow = 0;

    int cursorCount = 0;
    bool cursorShapeHidden = false;
    bool cursorPlaced = false;  // until then the cursor sits in the screen's middle
    Point cursor{};
    bool clipped = false;
    Rect clip{};

    bool imeOn = true;

    // Dialogs and their controls, by window.
    struct DialogRecord {
        const DialogTemplate* from = nullptr;
        DialogProc proc = nullptr;
        std::vector<WindowId> controls;  // template order
    };
    std::map<WindowId, DialogRecord> dialogs;
    std::map<WindowId, ControlView> controls;
    std::vector<ControlView> lastDialogControls;
};

Manager& M();
WindowBackend* Backend();

// Null for windows that are not there (or are being destroyed, with `live`).
WindowRecord* Find(WindowId window);
WindowRecord* FindProgram(WindowId window);

std::string LowerAscii(const std::string& text);
// The screen as windows see it: the display mode's size while one is set.
Rect ScreenRect();
// How far the client area sits inside the outer rectangle.
Rect FrameInsets(uint32_t styleBits);

void DropMessagesOf(WindowId window);
WindowId TakeFreeId();

// Takes a dialog's or a control's part of the state away as the window goes.
void ForgetDialogWindow(WindowId window);
ControlView* FindControl(WindowId window);
void NoteControlChanged(WindowId control);

}  // namespace plat::wm
