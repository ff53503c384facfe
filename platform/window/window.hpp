// The window service: window classes and windows, the message queue, the
// cursor, message boxes, the beep and the IME switch.
//
// One thread. Window procedures run inside DispatchMessage, inside
// DestroyWindow (Destroy, NcDestroy) and inside the modal loop of MessageBox:
// a back end that shows a real box keeps pumping the queue while it is open,
// so a procedure may run while MessageBox has not returned.
//
// PeekMessage never blocks (one non-blocking iteration of the back end's event
// loop, then the queue); WaitMessage blocks until a message is queued. The
// headless back end feeds the queue from its input script; when nothing can
// ever arrive any more it closes the program's windows from outside instead of
// blocking for ever.
#pragma once

#include <cstdint>
#include <string>

#include "platform/types.hpp"

namespace plat {

// Message numbers of our own.
namespace msg {
constexpr uint32_t Null = 0;
constexpr uint32_t Create = 1;
constexpr uint32_t Destroy = 2;
constexpr uint32_t Move = 3;          // lparam: client x in the low 16 bits, y in the high 16 bits
constexpr uint32_t Size = 5;
constexpr uint32_t Activate = 6;
constexpr uint32_t Close = 0x10;
constexpr uint32_t Quit = 0x12;
constexpr uint32_t ActivateApp = 0x1C; // wparam: 1 active, 0 inactive
constexpr uint32_t SetCursor = 0x20;
constexpr uint32_t NcDestroy = 0x82;
constexpr uint32_t KeyDown = 0x100;    // wparam: virtual-key code
constexpr uint32_t KeyUp = 0x101;
constexpr uint32_t Char = 0x102;       // made by TranslateMessage from KeyDown
constexpr uint32_t SysKeyDown = 0x104; // a key pressed with Alt
constexpr uint32_t SysKeyUp = 0x105;
constexpr uint32_t SysChar = 0x106;
constexpr uint32_t InitDialog = 0x110;
constexpr uint32_t Command = 0x111;    // wparam: id in the low 16 bits, notification in the high 16
constexpr uint32_t SysCommand = 0x112;
constexpr uint32_t HScroll = 0x114;    // lparam: the control's window
constexpr uint32_t MouseMove = 0x200;  // lparam: client x in the low 16 bits, y in the high 16 bits
constexpr uint32_t LButtonDown = 0x201;
constexpr uint32_t LButtonUp = 0x202;
constexpr uint32_t LButtonDblClk = 0x203;
constexpr uint32_t RButtonDown = 0x204;
constexpr uint32_t RButtonUp = 0x205;
constexpr uint32_t RButtonDblClk = 0x206;
constexpr uint32_t MButtonDown = 0x207;
constexpr uint32_t MButtonUp = 0x208;
constexpr uint32_t MouseWheel = 0x20A;
constexpr uint32_t MciNotify = 0x3B9;
constexpr uint32_t User = 0x400;
}  // namespace msg

// Virtual-key codes: letters and digits are their upper-case ASCII codes.
namespace vk {
constexpr uint32_t Back = 0x08, Tab = 0x09, Return = 0x0D, Shift = 0x10, Control = 0x11, Menu = 0x12,
                   Pause = 0x13, Escape = 0x1B, Space = 0x20, Prior = 0x21, Next = 0x22, End = 0x23,
                   Home = 0x24, Left = 0x25, Up = 0x26, Right = 0x27, Down = 0x28, Insert = 0x2D,
                   Delete = 0x2E, F1 = 0x70, F4 = 0x73, F12 = 0x7B;
}  // namespace vk

constexpr uint32_t LowWord(intptr_t v) { return static_cast<uint32_t>(v) & 0xFFFF; }
constexpr uint32_t HighWord(intptr_t v) { return static_cast<uint32_t>(v) >> 16 & 0xFFFF; }
constexpr intptr_t MakeLParam(uint32_t low, uint32_t high) { return static_cast<intptr_t>((low & 0xFFFF) | (high & 0xFFFF) << 16); }

using WindowProc = intptr_t (*)(WindowId window, uint32_t message, uintptr_t wparam, intptr_t lparam);

struct WindowClass {
    std::string name;
    WindowProc proc = nullptr;
    std::string iconName;   // a built-in icon resource
    bool doubleClicks = false;
};
bool RegisterWindowClass(const WindowClass& windowClass);

// Window styles (bits).
namespace style {
constexpr uint32_t Popup = 1, SysMenu = 2, Caption = 4, MinimizeBox = 8;
}

// Creates a top-level window of a registered class; the procedure gets
// msg::Create before this returns. Sizes are the outer size; a captioned
// window's client area is smaller by its frame (GetSystemMetrics). 0 on failure.
WindowId CreateWindow(const char* className, const char* title, uint32_t styleBits, int x, int y, int width,
                      int height);
// Sends Destroy and NcDestroy to the procedure, then the window is gone.
bool DestroyWindow(WindowId window);
bool IsWindow(WindowId window);
// Any window with that class and title, the program's own or another
// program's (in the headless back end: announced by the input script).
// Both compare without regard to case (ASCII letters); a null class or
// title matches any.
WindowId FindWindow(const char* className, const char* title);
WindowId DesktopWindow();

enum class ShowCommand { Hide, Show, ShowNormal, ShowMinimized, Minimize, Restore };
// Showing a window of the program also activates the program (ActivateApp 1).
bool ShowWindow(WindowId window, ShowCommand command);
bool UpdateWindow(WindowId window);
bool IsIconic(WindowId window);
bool IsWindowVisible(WindowId window);
bool CloseWindow(WindowId window);  // minimises it

// SetWindowPos: `after` is a window (the z-order is put after it) or kTopMost.
constexpr WindowId kTopMost = ~WindowId{0};
namespace swp {
constexpr uint32_t NoSize = 1, NoMove = 2;
}
bool SetWindowPos(WindowId window, WindowId after, int x, int y, int width, int height, uint32_t flags);

Rect GetWindowRect(WindowId window);  // screen coordinates; the desktop's is the screen
Rect GetClientRect(WindowId window);  // (0, 0, width, height)
Point ClientOrigin(WindowId window);  // the client area's top-left on the screen

enum class Metric { CxScreen, CyScreen, CxBorder, CyBorder, CxEdge, CyEdge, CxDlgFrame, CyDlgFrame, CyCaption };
int GetSystemMetrics(Metric metric);

struct Message {
    WindowId window = 0;
    uint32_t message = msg::Null;
    uintptr_t wparam = 0;
    intptr_t lparam = 0;
};
// Takes the next message of any of the program's windows (or a thread message
// with window 0). Returns false when the queue is empty. A posted quit comes
// out as msg::Quit with wparam the exit code.
bool PeekMessage(Message& out);
void WaitMessage();
bool TranslateMessage(const Message& message);  // queues Char/SysChar for key messages
intptr_t DispatchMessage(const Message& message);
bool PostMessage(WindowId window, uint32_t message, uintptr_t wparam, intptr_t lparam);
intptr_t SendMessage(WindowId window, uint32_t message, uintptr_t wparam, intptr_t lparam);
void PostQuitMessage(int exitCode);
intptr_t DefWindowProc(WindowId window, uint32_t message, uintptr_t wparam, intptr_t lparam);
// Hands a message to a modeless dialog; true when the dialog took it.
bool IsDialogMessage(WindowId dialog, const Message& message);

// Cursor. ShowCursor moves a display count (shown while >= 0) and returns it.
int ShowCursor(bool show);
void HideCursorShape();  // SetCursor(null): no cursor over the window for now
bool SetCursorPos(int x, int y);
Point GetCursorPos();
bool ClipCursor(const Rect* rect);  // nullptr releases the clip

// Message boxes. Texts are CP932; the back end converts them for display.
namespace mb {
constexpr uint32_t Ok = 0, IconWarning = 0x30, SystemModal = 0x1000;
constexpr int IdOk = 1;
}
int MessageBox(WindowId owner, const char* text, const char* title, uint32_t styleBits);
bool MessageBeep(uint32_t type);

// Input method on or off for the program; returns the previous state (1 on, 0 off).
int EnableIme(bool on);

// The program tells the back end that one frame pass of its main loop ran
// (the headless back end counts them and closes the program after
// TOLVI_MAX_FRAMES passes).
void NoteFramePass();

}  // namespace plat
