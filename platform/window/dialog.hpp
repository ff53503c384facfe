// Modeless dialogs built from templates, and their controls: buttons, check
// boxes (two- and three-state), static texts, group boxes, drop-down lists,
// sliders and progress bars.
//
// A dialog is a top-level window of the program, owned by another window
// (destroying the owner destroys it first). Its controls are child windows:
// IsWindow, ShowWindow, EnableWindow, SetWindowText and SendMessage work on
// them, and DestroyWindow of the dialog takes them along. The state of every
// control is kept here in software, the same for every back end; a back end
// that shows dialogs installs a DialogView, which hears of them, and reports
// what the user did through the user:: calls below, which notify the dialog
// procedure as a click or a drag would. Dialogs and controls are never
// announced to the WindowBackend: they are the view's.
//
// Programs change controls with messages (ctl::*); those never notify the
// dialog procedure. Texts are CP932.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/types.hpp"
#include "platform/window/window.hpp"

namespace plat {

enum class ControlKind {
    PushButton,
    DefaultPushButton,  // Enter presses it
    CheckBox,           // a click toggles 0 and 1
    ThreeStateCheckBox, // a click cycles 0, 1, 2 (indeterminate), 0
    GroupBox,
    Text,
    DropDownList,
    Slider,
    ProgressBar,
};

// Item flags.
namespace item {
constexpr uint32_t Hidden = 1, Disabled = 2, RightAligned = 4, AutoTicks = 8, AutoHScroll = 16;
}

// Dialog styles (bits), as the template states them.
namespace dialogstyle {
constexpr uint32_t Popup = 1, Caption = 2, ModalFrame = 4, SetFont = 8, SystemModal = 16, SetForeground = 32,
                   Center = 64, SysMenu = 128;
}

// Positions and sizes are in dialog units: a quarter of the dialog font's
// average character width across, an eighth of its height down.
struct DialogItem {
    int id = -1;
    ControlKind kind = ControlKind::Text;
    const char* text = "";
    int x = 0, y = 0, width = 0, height = 0;
    uint32_t flags = 0;
};

struct DialogTemplate {
    int resourceId = 0;
    const char* caption = "";
    const char* fontFace = "";
    int fontPoints = 9;
    int width = 0, height = 0;
    uint32_t style = 0;
    const DialogItem* items = nullptr;
    size_t itemCount = 0;
};

// The program's dialog templates; the table ends with a null entry and must
// outlive the dialogs made from it.
void SetDialogTemplates(const DialogTemplate* const* table);
const DialogTemplate* FindDialogTemplate(int resourceId);

// Command ids of the two standard buttons.
constexpr int kIdOk = 1;
constexpr int kIdCancel = 2;

// Notifications in the high word of a Command's wparam.
namespace notify {
constexpr uint32_t Clicked = 0;    // buttons and check boxes
constexpr uint32_t SelChange = 1;  // drop-down lists
}
// Scroll codes in the low word of an HScroll's wparam (the position in the high word).
namespace scroll {
constexpr uint32_t ThumbPosition = 4, ThumbTrack = 5, EndScroll = 8;
}

// Messages of the controls. Numbers of our own; each kind answers its own.
namespace ctl {
constexpr uint32_t GetCheck = 0x1000;       // -> 0, 1 or 2
constexpr uint32_t SetCheck = 0x1001;       // wparam: 0, 1 or 2 (2 only for a three-state box)
constexpr uint32_t AddString = 0x1010;      // lparam: const char*; -> the new item's index
constexpr uint32_t ResetContent = 0x1011;
constexpr uint32_t GetCount = 0x1012;
constexpr uint32_t GetCurSel = 0x1013;      // -> index, or -1 when none is selected
constexpr uint32_t SetCurSel = 0x1014;      // wparam: index (-1: none); -> index, or -1 when out of range
constexpr uint32_t GetItemText = 0x1015;    // wparam: index, lparam: TextBuffer*; -> length, or -1
constexpr uint32_t SetRange = 0x1020;       // sliders and progress bars; lparam: min low word, max high word
constexpr uint32_t SetPos = 0x1021;         // wparam: position, kept inside the range (a slider's redraw flag is ignored)
constexpr uint32_t GetPos = 0x1022;
}  // namespace ctl

// Where GetItemText copies an item's text: at most size - 1 bytes and a
// terminator, so a short buffer gets a cut text, never an overrun.
struct TextBuffer {
    char* data = nullptr;
    size_t size = 0;
};

using DialogProc = intptr_t (*)(WindowId dialog, uint32_t message, uintptr_t wparam, intptr_t lparam);

// Makes the dialog and its controls and sends it InitDialog (lparam:
// `param`). The dialog is not shown until ShowWindow. 0 when there is no such
// template or no such owner.
WindowId CreateDialogParam(int resourceId, WindowId owner, DialogProc proc, intptr_t param);
WindowId GetDlgItem(WindowId dialog, int id);
int GetDlgCtrlID(WindowId control);  // 0 for a window that is not a control
intptr_t SendDlgItemMessage(WindowId dialog, int id, uint32_t message, uintptr_t wparam, intptr_t lparam);
// Returns whether the window was disabled before.
bool EnableWindow(WindowId window, bool enable);
bool IsWindowEnabled(WindowId window);
bool SetWindowText(WindowId window, const char* text);
std::string GetWindowText(WindowId window);

// What a control shows, for back ends and tests.
struct ControlView {
    WindowId window = 0;
    int id = 0;
    ControlKind kind = ControlKind::Text;
    uint32_t flags = 0;          // the template's
    int x = 0, y = 0, width = 0, height = 0;  // dialog units
    std::string text;
    bool visible = true;
    bool enabled = true;
    int check = 0;
    int rangeMin = 0, rangeMax = 100;
    int pos = 0;
    std::vector<std::string> items;
    int selected = -1;
};
// The program's dialogs, oldest first.
std::vector<WindowId> Dialogs();
bool IsDialog(WindowId window);
const DialogTemplate* TemplateOf(WindowId dialog);
std::vector<WindowId> DialogControls(WindowId dialog);  // in template order
bool ViewControl(WindowId control, ControlView& out);
// The controls of the dialog that went last, as they were when it was
// destroyed (the current ones while a dialog is open).
std::vector<ControlView> LastDialogControls();

// Shows dialogs on a real screen. Called after the service has changed its
// state; the views of dialog.hpp tell what to show.
class DialogView {
public:
    virtual ~DialogView() = default;
    // Made, not shown yet: the template and the controls are there.
    virtual void Made(WindowId dialog) = 0;
    virtual void Shown(WindowId dialog, bool visible) = 0;
    // Destroyed; its controls are gone as well.
    virtual void Gone(WindowId dialog) = 0;
    // A control's state, text, items, range, visibility or enabling changed.
    virtual void ControlChanged(WindowId control) = 0;
};
// nullptr: dialogs are kept in software only (the headless back end).
void SetDialogView(DialogView* view);
DialogView* CurrentDialogView();

// What the user did. Each answers false and does nothing when the control,
// or its dialog, is hidden or disabled, or the value is not one the control
// can take (a click could not have done it).
namespace user {
// A check box is set to `state` and the dialog gets Command(Clicked).
bool SetCheck(WindowId control, int state);
// A click: check boxes move on to their next state; buttons are pressed.
bool Click(WindowId control);
// The slider is dragged to `pos` (kept inside its range): HScroll(ThumbTrack)
// while `dragging`, HScroll(ThumbPosition) then HScroll(EndScroll) on release.
bool MoveSlider(WindowId control, int pos, bool dragging = false);
// The item is chosen: Command(SelChange).
bool Select(WindowId control, int index);
}  // namespace user

}  // namespace plat
