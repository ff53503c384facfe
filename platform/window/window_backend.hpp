// What a back end gives the window service, and what the service offers the
// back end in return.
//
// The windows, the queue and the cursor are kept in software here, the same
// for every back end. A back end brings in what happens outside (input, other
// programs' windows, activation) and shows what must be seen (message boxes,
// the cursor, windows on a real screen). A desktop back end on a GLib main
// loop implements Pump(false) as one non-blocking iteration and Pump(true) as
// one blocking iteration, and runs a message box as a nested loop in which
// window procedures keep running.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/types.hpp"
#include "platform/window/window.hpp"

namespace plat {

class WindowBackend {
public:
    virtual ~WindowBackend() = default;
    // Brings in what arrived from outside. With `block`, the queue is empty
    // and the back end waits until it has queued something (or closed the
    // program from outside when nothing can come any more).
    virtual void Pump(bool block) = 0;
    // Shows a message box and returns the button chosen (mb::IdOk).
    virtual int ShowBox(WindowId owner, const char* text, const char* title, uint32_t styleBits) = 0;
    virtual void Beep(uint32_t type) = 0;
    virtual void FramePass() {}
    // Returns when the screen's next frame begins, where the system can tell;
    // at once otherwise.
    virtual void WaitForVerticalBlank() {}
    // Notifications after the service has changed its state.
    virtual void WindowShown(WindowId /*window*/, bool /*visible*/, bool /*iconic*/) {}
    virtual void WindowPlaced(WindowId /*window*/, const Rect& /*outer*/) {}
    virtual void WindowGone(WindowId /*window*/) {}
    virtual void CursorCountChanged(int /*count*/) {}
    virtual void CursorShapeHidden() {}
    virtual void CursorMoved(Point /*position*/) {}
    virtual void CursorClipChanged(const Rect* /*clip*/) {}
    virtual void ImeChanged(bool /*on*/) {}
    // Other programs' windows on a real screen. An id the service does not
    // know may be one: the back end adds it (wm::AddForeignWindow) and
    // answers true. A foreign window the back end finds gone is removed
    // (wm::RemoveForeignWindow) and answered false. FindOtherWindow gives the
    // topmost window of another program with that class and title (null
    // matches any), added as a foreign window, or 0.
    virtual bool AdoptWindow(WindowId /*window*/) { return false; }
    virtual bool ForeignWindowAlive(WindowId /*window*/) { return true; }
    virtual WindowId FindOtherWindow(const char* /*className*/, const char* /*title*/) { return 0; }
};

// nullptr: no back end (nothing comes in; boxes are answered with IdOk).
void SetWindowBackend(WindowBackend* backend);
WindowBackend* CurrentWindowBackend();

// Calls for back ends.
namespace wm {

// Another program's window (a preview's host, or one that appeared). `wanted`
// asks for a particular id; 0 lets the service choose. 0 when the id is taken.
WindowId AddForeignWindow(const std::string& className, const std::string& title, const Rect& outer,
                          WindowId wanted = 0);
bool RemoveForeignWindow(WindowId window);
bool ResizeForeignWindow(WindowId window, int width, int height);
bool IsForeignWindow(WindowId window);

// What a back end shows of a window: its class, title and style bits
// (empty and 0 for a window that is not there).
std::string WindowClassName(WindowId window);
std::string WindowTitle(WindowId window);
uint32_t WindowStyle(WindowId window);

// The program's windows, oldest first; the main one is the oldest still there.
std::vector<WindowId> ProgramWindows();
WindowId MainProgramWindow();
// Where keys and the mouse go: the program's window activated last, while it
// exists and is visible; 0 when there is none.
WindowId InputWindow();
// Queues an input message behind the other input (after posted messages, as
// input comes after them).
bool PostInput(WindowId window, uint32_t message, uintptr_t wparam, intptr_t lparam);

// The program gains or loses the activation: ActivateApp goes to each of its
// windows when the state changes. Returns whether it changed.
bool SetProgramActive(bool active);
bool ProgramActive();

// The user moved the mouse: the cursor goes there, kept inside the clip and
// the screen. Returns where it ended up.
Point MoveCursorFromOutside(int x, int y);

bool QueueEmpty();
// Puts windows, classes, queue, cursor and IME back to their start state.
void Reset();

}  // namespace wm
}  // namespace plat
