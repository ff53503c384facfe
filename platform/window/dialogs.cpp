// Dialogs from templates and the software state of their controls: what a
// check box, a list, a slider or a progress bar holds, the messages that set
// and read it, the keys a dialog takes, and the user's clicks and drags.
#include <algorithm>
#include <cstring>

#include "platform/window/dialog.hpp"
#include "platform/window/window.hpp"
#include "platform/window/window_manager.hpp"

namespace plat {
namespace {

// Builds dialogs from templates, keeps the state of their controls in software and turns user
// actions into messages to the dialog. A dialog and its controls are window records, joined by the
// dialog's list of control ids, and a ControlView holds what a control shows. Messages sent to a
// control end in ControlProc, which changes that state without telling the dialog; the functions
// in user change the same state and then send Command or HScroll to the dialog. Both report
// changes to the view, if one is set. SetDialogTemplates has to come before CreateDialogParam,
// which fails without a table.
const DialogTemplate* const* gTemplates = nullptr;
// Null while nothing displays the dialogs; the state is kept all the same, and the calls to the
// view are skipped.
DialogView* gView = nullptr;

// Dialog units to pixels for the window service's own rectangles, from the
// average character of a 9-point Gothic (6 x 12 pixels). A back end that
// shows the dialog measures its real font instead.
constexpr int kBaseUnitX = 6;
constexpr int kBaseUnitY = 12;
// Four units across are one character of 6 pixels, so 100 units give 150 pixels. The division
// drops fractions: 5 units give 30 / 4 = 7.
int PixelsAcross(int units) { return units * kBaseUnitX / 4; }
int PixelsDown(int units) { return units * kBaseUnitY / 8; }

bool IsCheck(ControlKind kind) { return kind == ControlKind::CheckBox || kind == ControlKind::ThreeStateCheckBox; }
// Both kinds answer the range and position messages, but the user can move only a slider (see
// MoveSlider).
bool IsRanged(ControlKind kind) { return kind == ControlKind::Slider || kind == ControlKind::ProgressBar; }
bool IsButton(ControlKind kind) { return kind == ControlKind::PushButton || kind == ControlKind::DefaultPushButton; }

// One procedure serves every kind of control, so each message first checks that the kind fits. A
// message that doesn't fit changes nothing and returns 0, or -1 where 0 would be a valid index.
intptr_t ControlProc(WindowId window, uint32_t message, uintptr_t wparam, intptr_t lparam) {
    ControlView* c = wm::FindControl(window);
    if (c == nullptr) return 0;
    // Going through intptr_t keeps the sign, so a -1 passed as wparam arrives here as -1 and not
    // as a huge index.
    const int w = static_cast<int>(static_cast<intptr_t>(wparam));
    switch (message) {
        case ctl::GetCheck:
            return IsCheck(c->kind) ? c->check : 0;
        case ctl::SetCheck:
            // A plain check box takes 0 and 1, a three-state one also 2. Other values leave the
            // old state as it is.
            if (!IsCheck(c->kind) || w < 0 || w > (c->kind == ControlKind::ThreeStateCheckBox ? 2 : 1)) return 0;
            c->check = w;
            wm::NoteControlChanged(window);
            return 0;
        case ctl::AddString:
            if (c->kind != ControlKind::DropDownList || lparam == 0) return -1;
            c->items.emplace_back(reinterpret_cast<const char*>(lparam));
            wm::NoteControlChanged(window);
            // The new item is last, so its index is the size less one: the first string added
            // returns 0.
            return static_cast<intptr_t>(c->items.size() - 1);
        case ctl::ResetContent:
            if (c->kind != ControlKind::DropDownList) return 0;
            c->items.clear();
            // The old index would point into a list that is now empty, so the selection goes with
            // the items.
            c->selected = -1;
            wm::NoteControlChanged(window);
            return 1;
        case ctl::GetCount:
            return c->kind == ControlKind::DropDownList ? static_cast<intptr_t>(c->items.size()) : 0;
        case ctl::GetCurSel:
            return c->kind == ControlKind::DropDownList ? c->selected : -1;
        case ctl::SetCurSel: {
            if (c->kind != ControlKind::DropDownList) return -1;
            const bool inside = w >= 0 && static_cast<size_t>(w) < c->items.size();
            // An index outside the list clears the selection instead of keeping the old one, so
            // sending -1 is the way to select nothing.
            c->selected = inside ? w : -1;
            wm::NoteControlChanged(window);
            return inside ? w : -1;
        }
        case ctl::GetItemText: {
            if (c->kind != ControlKind::DropDownList || w < 0 || static_cast<size_t>(w) >= c->items.size()) return -1;
            const std::string& text = c->items[static_cast<size_t>(w)];
            auto* buffer = reinterpret_cast<TextBuffer*>(lparam);
            // Without a usable buffer nothing is copied, but the length is still returned, so a
            // caller can ask for the length first.
            if (buffer != nullptr && buffer->data != nullptr && buffer->size > 0) {
                // One byte is kept for the terminator. "Hello" into a buffer of 4 gives "Hel", yet
                // the result is 5, which tells the caller that the text was cut.
                const size_t n = std::min(text.size(), buffer->size - 1);
                std::memcpy(buffer->data, text.data(), n);
                buffer->data[n] = '\0';
            }
            return static_cast<intptr_t>(text.size());
        }
        case ctl::SetRange: {
            if (!IsRanged(c->kind)) return 0;
            // Both ends travel as signed 16-bit halves of lparam, the minimum in the low one:
            // 0xFFF6 there means -10.
            c->rangeMin = static_cast<int16_t>(LowWord(lparam));
            // A maximum below the minimum is raised to it. std::clamp needs its bounds in order,
            // and each later change of the position relies on this.
            c->rangeMax = std::max<int>(c->rangeMin, static_cast<int16_t>(HighWord(lparam)));
            // The position must stay inside the new range: 80 becomes 50 when the range shrinks to
            // 0..50.
            c->pos = std::clamp(c->pos, c->rangeMin, c->rangeMax);
            wm::NoteControlChanged(window);
            return 1;
        }
        case ctl::SetPos: {
            if (!IsRanged(c->kind)) return 0;
            const int previous = c->pos;
            // The position comes in the whole of wparam, not in a 16-bit half as the range does,
            // and is pulled to the nearest end when outside.
            c->pos = std::clamp(w, c->rangeMin, c->rangeMax);
            wm::NoteControlChanged(window);
            return previous;
        }
        case ctl::GetPos:
            return IsRanged(c->kind) ? c->pos : 0;
        default:
            return 0;
    }
}

// The window record points here, and the program's own procedure is looked up by window at each
// message. Once the dialog's entry is erased, messages get 0.
intptr_t DialogWindowProc(WindowId window, uint32_t message, uintptr_t wparam, intptr_t lparam) {
    auto it = wm::M().dialogs.find(window);
    if (it == wm::M().dialogs.end() || it->second.proc == nullptr) return 0;
    return it->second.proc(window, message, wparam, lparam);
}

// A control can be used while it and its dialog are shown and enabled.
bool Usable(WindowId control, ControlView*& view) {
    view = wm::FindControl(control);
    const wm::WindowRecord* record = wm::Find(control);
    if (view == nullptr || record == nullptr || record->destroying) return false;
    const wm::WindowRecord* dialog = wm::Find(record->parent);
    if (dialog == nullptr || dialog->destroying || !dialog->visible || !dialog->enabled) return false;
    return record->visible && record->enabled;
}

// Packs the id into the low half of wparam and the code into the high half: id 5 with code 1 gives
// 0x10005. The control must still have its record, which callers establish through Usable.
void Command(WindowId control, const ControlView& view, uint32_t code) {
    const wm::WindowRecord* record = wm::Find(control);
    SendMessage(record->parent, msg::Command, static_cast<uintptr_t>(view.id & 0xFFFF) | code << 16,
                static_cast<intptr_t>(control));
}

// Here the code takes the low half and the position the high half, cut to 16 bits: a position of
// -1 travels as 0xFFFF.
void HScroll(WindowId control, uint32_t code, int pos) {
    const wm::WindowRecord* record = wm::Find(control);
    SendMessage(record->parent, msg::HScroll, code | static_cast<uintptr_t>(pos & 0xFFFF) << 16,
                static_cast<intptr_t>(control));
}

// The dialog's button for a key, when it may be pressed.
bool PressFromKey(WindowId dialog, int id) {
    const WindowId button = GetDlgItem(dialog, id);
    if (button != 0) {
        const wm::WindowRecord* record = wm::Find(button);
        if (!record->enabled) return false;
    }
    SendMessage(dialog, msg::Command, static_cast<uintptr_t>(id) | notify::Clicked << 16, static_cast<intptr_t>(button));
    return true;
}

}  // namespace

namespace wm {

ControlView* FindControl(WindowId window) {
    auto it = M().controls.find(window);
    return it == M().controls.end() ? nullptr : &it->second;
}

void NoteControlChanged(WindowId control) {
    if (gView != nullptr) gView->ControlChanged(control);
}

// Works for a dialog and for a control. A dialog's controls are copied first, in template order,
// for LastDialogControls; this only catches controls whose entries still exist, so the dialog has
// to be forgotten before they are.
void ForgetDialogWindow(WindowId window) {
    Manager& m = M();
    auto dialog = m.dialogs.find(window);
    if (dialog != m.dialogs.end()) {
        m.lastDialogControls.clear();
        for (WindowId control : dialog->second.controls) {
            if (const ControlView* view = FindControl(control)) m.lastDialogControls.push_back(*view);
        }
        m.dialogs.erase(dialog);
    }
    m.controls.erase(window);
}

}  // namespace wm

void SetDialogTemplates(const DialogTemplate* const* table) { gTemplates = table; }

void SetDialogView(DialogView* view) { gView = view; }
DialogView* CurrentDialogView() { return gView; }

// The table ends with a null pointer. When two templates share a resource id, the first one is
// found.
const DialogTemplate* FindDialogTemplate(int resourceId) {
    if (gTemplates == nullptr) return nullptr;
    for (const DialogTemplate* const* t = gTemplates; *t != nullptr; ++t) {
        if ((*t)->resourceId == resourceId) return *t;
    }
    return nullptr;
}

// Enters the dialog, then its controls, then tells the view, and only then sends InitDialog, so
// the procedure can already reach each control by id. Returns 0 for an unknown template, a null
// procedure or an owner that is not a window of the program.
WindowId CreateDialogParam(int resourceId, WindowId owner, DialogProc proc, intptr_t param) {
    const DialogTemplate* from = FindDialogTemplate(resourceId);
    if (from == nullptr || proc == nullptr) return 0;
    if (owner != 0 && wm::FindProgram(owner) == nullptr) return 0;
    wm::Manager& m = wm::M();

    // Outer size: the client area in pixels and the caption's frame.
    const Rect insets = wm::FrameInsets(style::Caption);
    const int width = PixelsAcross(from->width) + insets.left + insets.right;
    const int height = PixelsDown(from->height) + insets.top + insets.bottom;
    const Rect screen = wm::ScreenRect();
    int x = 0, y = 0;
    if ((from->style & dialogstyle::Center) != 0) {
        // A dialog larger than the screen gets a negative origin and sticks out equally on both
        // sides: 700 pixels on a 640 screen start at -30.
        x = (screen.Width() - width) / 2;
        y = (screen.Height() - height) / 2;
    }

    // Made here rather than by CreateWindow, so that InitDialog is the first
    // message the dialog procedure sees, as with any dialog.
    wm::WindowRecord record;
    record.id = wm::TakeFreeId();
    const WindowId dialog = record.id;
    record.className = "#dialog";
    record.title = from->caption != nullptr ? from->caption : "";
    record.proc = DialogWindowProc;
    record.style = style::Caption | ((from->style & dialogstyle::SysMenu) != 0 ? style::SysMenu : 0);
    record.outer = {x, y, x + width, y + height};
    record.owner = owner;
    record.order = m.nextOrder++;
    // The record keeps its default of not visible, so until the dialog is shown, Usable refuses
    // its controls.
    m.windows[dialog] = record;
    // This reference is used through the whole loop below; adding entries to a std::map does not
    // move existing ones.
    wm::Manager::DialogRecord& d = m.dialogs[dialog];
    d.from = from;
    d.proc = proc;

    for (size_t i = 0; i < from->itemCount; ++i) {
        const DialogItem& it = from->items[i];
        wm::WindowRecord child;
        const WindowId id = wm::TakeFreeId();
        child.id = id;
        child.className = "#control";
        child.title = it.text != nullptr ? it.text : "";
        child.proc = ControlProc;
        child.parent = dialog;
        child.visible = (it.flags & item::Hidden) == 0;
        child.enabled = (it.flags & item::Disabled) == 0;
        // The far edges are converted from the sum, not from the width alone, so that neighbours
        // meet despite rounding. A control at x 1 with width 1 ends at pixel 3, where one at x 2
        // begins; converting the parts would give 1 + 1 = 2.
        child.outer = {x + insets.left + PixelsAcross(it.x), y + insets.top + PixelsDown(it.y),
                       x + insets.left + PixelsAcross(it.x + it.width), y + insets.top + PixelsDown(it.y + it.height)};
        child.order = m.nextOrder++;
        m.windows[id] = child;
        ControlView view;
        view.window = id;
        view.id = it.id;
        view.kind = it.kind;
        view.flags = it.flags;
        view.x = it.x;
        view.y = it.y;
        view.width = it.width;
        view.height = it.height;
        view.text = child.title;
        view.visible = child.visible;
        view.enabled = child.enabled;
        m.controls[id] = view;
        d.controls.push_back(id);
    }
    if (gView != nullptr) gView->Made(dialog);
    SendMessage(dialog, msg::InitDialog, 0, param);
    // The procedure may destroy the dialog while it handles InitDialog; the caller then gets 0
    // instead of a dead id.
    return IsWindow(dialog) ? dialog : 0;
}

// Searches in template order, so the first of several controls with the same id is returned.
WindowId GetDlgItem(WindowId dialog, int id) {
    auto it = wm::M().dialogs.find(dialog);
    if (it == wm::M().dialogs.end()) return 0;
    for (WindowId control : it->second.controls) {
        const ControlView* view = wm::FindControl(control);
        if (view != nullptr && view->id == id) return control;
    }
    return 0;
}

int GetDlgCtrlID(WindowId control) {
    const ControlView* view = wm::FindControl(control);
    return view != nullptr ? view->id : 0;
}

// A missing control also gives 0, which the caller can't tell from a control that answered 0.
intptr_t SendDlgItemMessage(WindowId dialog, int id, uint32_t message, uintptr_t wparam, intptr_t lparam) {
    const WindowId control = GetDlgItem(dialog, id);
    return control != 0 ? SendMessage(control, message, wparam, lparam) : 0;
}

// Returns whether the window was disabled before, not whether the call worked; false also stands
// for an unknown window.
bool EnableWindow(WindowId window, bool enable) {
    wm::WindowRecord* record = wm::FindProgram(window);
    if (record == nullptr) return false;
    const bool wasDisabled = !record->enabled;
    record->enabled = enable;
    if (ControlView* view = wm::FindControl(window)) {
        view->enabled = enable;
        // Equal values mean a real change: disabled and now enabled, or enabled and now disabled.
        // Repeating the present state does not bother the view.
        if (wasDisabled == enable) wm::NoteControlChanged(window);
    }
    return wasDisabled;
}

bool IsWindowEnabled(WindowId window) {
    const wm::WindowRecord* record = wm::Find(window);
    return record != nullptr && record->enabled;
}

bool SetWindowText(WindowId window, const char* text) {
    wm::WindowRecord* record = wm::FindProgram(window);
    if (record == nullptr) return false;
    record->title = text != nullptr ? text : "";
    if (ControlView* view = wm::FindControl(window)) {
        // The text is held twice, in the window record and in the control's view, and both have to
        // change together.
        view->text = record->title;
        wm::NoteControlChanged(window);
    }
    return true;
}

std::string GetWindowText(WindowId window) {
    const wm::WindowRecord* record = wm::Find(window);
    return record != nullptr ? record->title : std::string();
}

std::vector<WindowId> Dialogs() {
    std::vector<WindowId> out;
    for (WindowId window : wm::ProgramWindows()) {
        if (wm::M().dialogs.count(window) != 0) out.push_back(window);
    }
    return out;
}

bool IsDialog(WindowId window) { return wm::M().dialogs.count(window) != 0; }

const DialogTemplate* TemplateOf(WindowId dialog) {
    auto it = wm::M().dialogs.find(dialog);
    return it == wm::M().dialogs.end() ? nullptr : it->second.from;
}

std::vector<WindowId> DialogControls(WindowId dialog) {
    auto it = wm::M().dialogs.find(dialog);
    return it == wm::M().dialogs.end() ? std::vector<WindowId>{} : it->second.controls;
}

bool ViewControl(WindowId control, ControlView& out) {
    const ControlView* view = wm::FindControl(control);
    if (view == nullptr) return false;
    out = *view;
    return true;
}

// With a dialog open this gives the present state of the newest one; otherwise it gives the copy
// taken when the last dialog went.
std::vector<ControlView> LastDialogControls() {
    const std::vector<WindowId> open = Dialogs();
    if (open.empty()) return wm::M().lastDialogControls;
    std::vector<ControlView> out;
    for (WindowId control : DialogControls(open.back())) out.push_back(*wm::FindControl(control));
    return out;
}

// True means the message has been dealt with here, so the caller must not dispatch it again.
// Messages for windows other than the dialog and its direct controls are left to the caller.
bool IsDialogMessage(WindowId dialog, const Message& message) {
    if (!IsDialog(dialog)) return false;
    const wm::WindowRecord* target = wm::Find(message.window);
    if (target == nullptr || (message.window != dialog && target->parent != dialog)) return false;
    if (message.message == msg::KeyDown) {
        if (message.wparam == vk::Return) {
            // The result is ignored on purpose of the return below: the key is used up even when
            // the button is disabled.
            PressFromKey(dialog, kIdOk);
            return true;
        }
        if (message.wparam == vk::Escape) {
            PressFromKey(dialog, kIdCancel);
            return true;
        }
    }
    DispatchMessage(message);
    return true;
}

namespace user {

bool SetCheck(WindowId control, int state) {
    ControlView* view = nullptr;
    if (!Usable(control, view) || !IsCheck(view->kind)) return false;
    if (state < 0 || state > (view->kind == ControlKind::ThreeStateCheckBox ? 2 : 1)) return false;
    // The new state is stored before the dialog hears of the click, so its procedure reads the new
    // value when it asks.
    view->check = state;
    wm::NoteControlChanged(control);
    Command(control, *view, notify::Clicked);
    return true;
}

bool Click(WindowId control) {
    ControlView* view = nullptr;
    if (!Usable(control, view)) return false;
    if (IsCheck(view->kind)) {
        const int states = view->kind == ControlKind::ThreeStateCheckBox ? 3 : 2;
        // Steps to the next state and wraps round: 0, 1, 0 for a plain box and 0, 1, 2, 0 for a
        // three-state one. SetCheck sends the notification.
        return SetCheck(control, (view->check + 1) % states);
    }
    if (!IsButton(view->kind)) return false;
    Command(control, *view, notify::Clicked);
    return true;
}

bool MoveSlider(WindowId control, int pos, bool dragging) {
    ControlView* view = nullptr;
    if (!Usable(control, view) || view->kind != ControlKind::Slider) return false;
    view->pos = std::clamp(pos, view->rangeMin, view->rangeMax);
    // Copied because the procedure may destroy the control during the first message, which would
    // leave the view dangling.
    const int now = view->pos;
    wm::NoteControlChanged(control);
    if (dragging) {
        HScroll(control, scroll::ThumbTrack, now);
    } else {
        HScroll(control, scroll::ThumbPosition, now);
        // Letting go sends two messages, and the first may have closed the dialog, so the control
        // is looked up again before the second.
        if (IsWindow(control)) HScroll(control, scroll::EndScroll, 0);
    }
    return true;
}

bool Select(WindowId control, int index) {
    ControlView* view = nullptr;
    if (!Usable(control, view) || view->kind != ControlKind::DropDownList) return false;
    // Unlike the SetCurSel message, a bad index is refused here and the old selection stays.
    if (index < 0 || static_cast<size_t>(index) >= view->items.size()) return false;
    view->selected = index;
    wm::NoteControlChanged(control);
    Command(control, *view, notify::SelChange);
    return true;
}

}  // namespace user
}  // namespace plat
