// Window classes and windows: creation, destruction, search, showing,
// placement and the frame metrics.
#include <algorithm>
#include <cctype>

#include "platform/gdi/screen.hpp"
#include "platform/headless/records.hpp"
#include "platform/window/window.hpp"
#include "platform/window/window_manager.hpp"

namespace plat {
namespace wm {

namespace {

// Frame metrics of the window service's own small frame.
constexpr int kBorder = 1;
constexpr int kEdge = 2;
constexpr int kDlgFrame = 3;
constexpr int kCaption = 19;

}  // namespace

// Ids advance by two, so every id handed out keeps the parity of the counter's starting value. The
// loop steps over the desktop's id and over ids already taken, which can happen because
// AddForeignWindow accepts an id chosen by its caller.
WindowId TakeFreeId() {
    Manager& m = M();
    while (m.nextId == kDesktopId || m.windows.count(m.nextId) != 0) m.nextId += 2;
    const WindowId id = m.nextId;
    m.nextId += 2;
    return id;
}

namespace {

// Letters match without regard to case, in class names and titles alike.
bool Matches(const char* wanted, const std::string& have) {
    if (wanted == nullptr) return true;
    return LowerAscii(wanted) == LowerAscii(have);
}

// The window is recorded first, then the program is marked active. When the program already was
// active, SetProgramActive does nothing, so moving between our own windows posts no ActivateApp.
void Activate(WindowRecord& window) {
    Manager& m = M();
    m.activeWindow = window.id;
    SetProgramActive(true);
}

}  // namespace

// Built on the first call, so the order in which other files' globals are initialised does not
// matter.
Manager& M() {
    static Manager manager;
    return manager;
}

WindowRecord* Find(WindowId window) {
    auto it = M().windows.find(window);
    if (it != M().windows.end()) return &it->second;
    // An id we never heard of may name another program's window on a real
    // screen (a preview's host given on the command line).
    WindowBackend* backend = Backend();
    if (window == 0 || window == kDesktopId || backend == nullptr || !backend->AdoptWindow(window)) return nullptr;
    // Adoption may have added a record, so the map is searched again. The result is still null
    // when the back end agreed but left no record.
    it = M().windows.find(window);
    return it == M().windows.end() ? nullptr : &it->second;
}

// Unlike Find, this never asks the back end and never returns a foreign record. Calls that send
// messages to a window or change its state start here.
WindowRecord* FindProgram(WindowId window) {
    auto it = M().windows.find(window);
    return it != M().windows.end() && !it->second.foreign ? &it->second : nullptr;
}

std::string LowerAscii(const std::string& text) {
    std::string out = text;
    // The cast to unsigned char is needed: std::tolower is undefined for negative values, which
    // bytes from 0x80 up become where char is signed.
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

Rect ScreenRect() {
    const VirtualScreen& screen = Screen();
    // A display mode counts only when both its sizes are positive; otherwise the desktop size
    // applies.
    if (screen.modeSet && screen.modeWidth > 0 && screen.modeHeight > 0) return {0, 0, screen.modeWidth, screen.modeHeight};
    return {0, 0, screen.desktop.width, screen.desktop.height};
}

// The result holds thicknesses per side, not a rectangle. Only a captioned window without the
// Popup bit has a frame. With the metrics above, across and down are both 6, giving left 3, top 19
// + 3 = 22, right 3 and bottom 3.
Rect FrameInsets(uint32_t styleBits) {
    if ((styleBits & style::Popup) != 0 || (styleBits & style::Caption) == 0) return {};
    // The frame takes each metric once across and once down; split it so the
    // client area sits inside the outer rectangle.
    const int across = kBorder + kEdge + kDlgFrame;
    const int down = kEdge + kBorder + kDlgFrame;
    // Right and bottom take the remainder of the halving, so an odd total would still add up
    // exactly.
    return {across / 2, kCaption + down / 2, across - across / 2, down - down / 2};
}

// Returns 0 when the wanted id is the desktop's or already in use; a wanted id of 0 asks for a
// free one. The window counts as visible at once and joins the same creation order as our own
// windows, which FindWindow relies on.
WindowId AddForeignWindow(const std::string& className, const std::string& title, const Rect& outer,
                          WindowId wanted) {
    Manager& m = M();
    if (wanted != 0 && (wanted == kDesktopId || m.windows.count(wanted) != 0)) return 0;
    WindowRecord record;
    record.id = wanted != 0 ? wanted : TakeFreeId();
    record.className = className;
    record.title = title;
    record.outer = outer;
    record.visible = true;
    record.foreign = true;
    record.order = m.nextOrder++;
    m.windows[record.id] = record;
    return record.id;
}

bool RemoveForeignWindow(WindowId window) {
    WindowRecord* record = Find(window);
    if (record == nullptr || !record->foreign) return false;
    M().windows.erase(window);
    return true;
}

// The top left corner stays put, negative sizes become 0, and no message is sent.
bool ResizeForeignWindow(WindowId window, int width, int height) {
    WindowRecord* record = Find(window);
    if (record == nullptr || !record->foreign) return false;
    record->outer.right = record->outer.left + std::max(0, width);
    record->outer.bottom = record->outer.top + std::max(0, height);
    return true;
}

// The look-up goes through Find, so asking about an unknown id can itself adopt that window.
bool IsForeignWindow(WindowId window) {
    const WindowRecord* record = Find(window);
    return record != nullptr && record->foreign;
}

std::string WindowClassName(WindowId window) {
    const WindowRecord* record = Find(window);
    return record != nullptr ? record->className : std::string();
}

std::string WindowTitle(WindowId window) {
    const WindowRecord* record = Find(window);
    return record != nullptr ? record->title : std::string();
}

uint32_t WindowStyle(WindowId window) {
    const WindowRecord* record = Find(window);
    return record != nullptr ? record->style : 0;
}

// Lists top-level windows that are not being destroyed, oldest first. The ids are copied out, so a
// caller may create or destroy windows while walking the result.
std::vector<WindowId> ProgramWindows() {
    std::vector<const WindowRecord*> found;
    for (const auto& [id, record] : M().windows) {
        if (!record.foreign && !record.destroying && record.parent == 0) found.push_back(&record);
    }
    std::sort(found.begin(), found.end(), [](const WindowRecord* a, const WindowRecord* b) { return a->order < b->order; });
    std::vector<WindowId> ids;
    for (const WindowRecord* record : found) ids.push_back(record->id);
    return ids;
}

WindowId MainProgramWindow() {
    const std::vector<WindowId> windows = ProgramWindows();
    return windows.empty() ? 0 : windows.front();
}

// Gives 0 when the active window is hidden or on its way out. Hiding a window leaves activeWindow
// alone, so this check is what keeps input away from it.
WindowId InputWindow() {
    const WindowRecord* record = FindProgram(M().activeWindow);
    if (record == nullptr || record->destroying || !record->visible) return 0;
    return record->id;
}

// The return value tells whether the state changed, not whether the call worked. Only a change
// posts ActivateApp, once to each top-level window of the program.
bool SetProgramActive(bool active) {
    Manager& m = M();
    if (m.programActive == active) return false;
    m.programActive = active;
    for (WindowId window : ProgramWindows()) PostMessage(window, msg::ActivateApp, active ? 1 : 0, 0);
    return true;
}

bool ProgramActive() { return M().programActive; }

}  // namespace wm

using wm::M;

bool RegisterWindowClass(const WindowClass& windowClass) {
    if (windowClass.name.empty() || windowClass.proc == nullptr) return false;
    // The key is lower case while the stored class keeps its own spelling, so "Saver" and "SAVER"
    // are one class and the second registration is refused.
    const std::string key = wm::LowerAscii(windowClass.name);
    if (M().classes.count(key) != 0) return false;
    M().classes[key] = windowClass;
    return true;
}

WindowId CreateWindow(const char* className, const char* title, uint32_t styleBits, int x, int y, int width,
                      int height) {
    if (className == nullptr) return 0;
    auto cls = M().classes.find(wm::LowerAscii(className));
    if (cls == M().classes.end()) return 0;
    wm::WindowRecord record;
    record.id = wm::TakeFreeId();
    record.className = cls->second.name;
    record.title = title != nullptr ? title : "";
    record.proc = cls->second.proc;
    record.style = styleBits;
    record.outer = {x, y, x + std::max(0, width), y + std::max(0, height)};
    record.order = M().nextOrder++;
    const WindowId id = record.id;
    // The record must be in the map before Create is sent, because the procedure may already use
    // the id to query, move or show its window.
    M().windows[id] = record;

    // A procedure refuses creation by returning -1. The window then goes through the full
    // DestroyWindow, so it still receives Destroy and NcDestroy.
    if (SendMessage(id, msg::Create, 0, 0) == -1) {
        DestroyWindow(id);
        return 0;
    }
    if (!IsWindow(id)) return 0;  // the procedure destroyed it while it was being made
    const Point origin = ClientOrigin(id);
    SendMessage(id, msg::Move, 0, MakeLParam(static_cast<uint32_t>(origin.x), static_cast<uint32_t>(origin.y)));
    if (WindowBackend* backend = wm::Backend()) backend->WindowPlaced(id, GetWindowRect(id));
    // The Move handler may have destroyed the window too, hence one more check before its id is
    // handed out.
    return IsWindow(id) ? id : 0;
}

bool DestroyWindow(WindowId window) {
    wm::WindowRecord* record = wm::FindProgram(window);
    if (record == nullptr || record->destroying) return false;
    // Set before any message goes out: a handler that calls DestroyWindow again gets false instead
    // of recursing, and ProgramWindows and FindWindow pass over the window from here on.
    record->destroying = true;
    // Worked out now, because by the time the back end is told, the record has been erased.
    const bool shownByView = IsDialog(window) || record->parent != 0;
    // Owned windows go first, then the window itself, then its controls.
    std::vector<WindowId> owned, children;
    // Ids are gathered before anything is destroyed, since each nested DestroyWindow erases from
    // the map being walked. An id that has vanished by its turn is harmless: the nested call
    // returns false.
    for (const auto& [id, other] : M().windows) {
        if (other.owner == window) owned.push_back(id);
        if (other.parent == window) children.push_back(id);
    }
    for (WindowId id : owned) DestroyWindow(id);
    // Both messages are sent while the record and the controls still exist, so the procedure can
    // still read them.
    SendMessage(window, msg::Destroy, 0, 0);
    SendMessage(window, msg::NcDestroy, 0, 0);
    // Has to be read before ForgetDialogWindow, as the view is told only after the controls are
    // gone.
    const bool dialog = IsDialog(window);
    wm::ForgetDialogWindow(window);
    for (WindowId id : children) DestroyWindow(id);
    if (dialog) {
        if (DialogView* view = CurrentDialogView()) view->Gone(window);
    }
    M().windows.erase(window);
    // Anything posted to it, even from its own Destroy handling, goes with it.
    wm::DropMessagesOf(window);
    if (M().activeWindow == window) {
        M().activeWindow = 0;
        const std::vector<WindowId> rest = wm::ProgramWindows();
        // Walks from newest to oldest and activates the first visible window. With windows 1, 2
        // and 3, where 3 was destroyed and 2 is hidden, window 1 takes over; with none visible it
        // stays 0.
        for (auto it = rest.rbegin(); it != rest.rend(); ++it) {
            if (wm::Find(*it)->visible) {
                M().activeWindow = *it;
                break;
            }
        }
    }
    if (WindowBackend* backend = wm::Backend(); backend != nullptr && !shownByView) backend->WindowGone(window);
    return true;
}

// A window of ours counts until its record is erased, so this still holds during its Destroy
// handling. For a foreign window the back end has the last word.
bool IsWindow(WindowId window) {
    if (window == wm::kDesktopId) return true;
    const wm::WindowRecord* record = wm::Find(window);
    if (record == nullptr) return false;
    WindowBackend* backend = wm::Backend();
    return !record->foreign || backend == nullptr || backend->ForeignWindowAlive(window);
}

WindowId FindWindow(const char* className, const char* title) {
    // Another program's window on a real screen lies above ours when it
    // came later; the back end looks there first.
    if (WindowBackend* backend = wm::Backend()) {
        if (const WindowId other = backend->FindOtherWindow(className, title)) return other;
    }
    // Among the known windows, foreign ones included, the one created last wins. A null class or
    // title matches anything; controls and windows being destroyed are skipped.
    const wm::WindowRecord* best = nullptr;
    for (const auto& [id, record] : M().windows) {
        if (record.destroying || record.parent != 0) continue;
        if (!wm::Matches(className, record.className) || !wm::Matches(title, record.title)) continue;
        if (best == nullptr || record.order > best->order) best = &record;
    }
    return best != nullptr ? best->id : 0;
}

WindowId DesktopWindow() { return wm::kDesktopId; }

// Returns whether the window was visible before, not success, so false can also mean an unknown
// window.
bool ShowWindow(WindowId window, ShowCommand command) {
    wm::WindowRecord* record = wm::FindProgram(window);
    if (record == nullptr) return false;
    if (record->parent != 0) {
        // A control: shown or hidden inside its dialog; nothing is activated.
        const bool wasVisible = record->visible;
        record->visible = command != ShowCommand::Hide;
        if (ControlView* view = wm::FindControl(window)) view->visible = record->visible;
        if (record->visible != wasVisible) wm::NoteControlChanged(window);
        return wasVisible;
    }
    headless::Keep(headless::Recorded().shows, headless::ShowRecord{window, command});
    const bool wasVisible = record->visible;
    const bool wasIconic = record->iconic;
    bool activate = false;
    switch (command) {
        case ShowCommand::Hide:
            record->visible = false;
            break;
        // Show leaves the minimised state alone; ShowNormal and Restore clear it. Show on a
        // minimised, visible window therefore activates it but reports no change to the back end.
        case ShowCommand::Show:
            record->visible = true;
            activate = true;
            break;
        case ShowCommand::ShowNormal:
        case ShowCommand::Restore:
            record->visible = true;
            record->iconic = false;
            activate = true;
            break;
        case ShowCommand::ShowMinimized:
            record->visible = true;
            record->iconic = true;
            activate = true;
            break;
        case ShowCommand::Minimize:
            record->visible = true;
            record->iconic = true;
            break;
    }
    const bool visible = record->visible;
    const bool iconic = record->iconic;
    if (activate) wm::Activate(*record);
    // Only real changes are passed on. A dialog's view hears of visibility alone, while the back
    // end also hears of minimising.
    if (visible != wasVisible || iconic != wasIconic) {
        if (IsDialog(window)) {
            if (DialogView* view = CurrentDialogView(); view != nullptr && visible != wasVisible) view->Shown(window, visible);
        } else if (WindowBackend* backend = wm::Backend()) {
            backend->WindowShown(window, visible, iconic);
        }
    }
    return wasVisible;
}

// Paints nothing; it only reports whether the id is one of the program's windows.
bool UpdateWindow(WindowId window) { return wm::FindProgram(window) != nullptr; }

bool IsIconic(WindowId window) {
    const wm::WindowRecord* record = wm::Find(window);
    return record != nullptr && record->iconic;
}

bool IsWindowVisible(WindowId window) {
    if (window == wm::kDesktopId) return true;
    const wm::WindowRecord* record = wm::Find(window);
    return record != nullptr && record->visible;
}

// Minimises the window without activating it. The window lives on; DestroyWindow is what ends it.
bool CloseWindow(WindowId window) {
    if (wm::FindProgram(window) == nullptr) return false;
    ShowWindow(window, ShowCommand::Minimize);
    return true;
}

// The stacking argument is ignored. A move keeps the old size and a resize keeps the top left
// corner: {10, 10, 110, 60} moved to 30, 40 with NoSize becomes {30, 40, 130, 90}.
bool SetWindowPos(WindowId window, WindowId /*after*/, int x, int y, int width, int height, uint32_t flags) {
    wm::WindowRecord* record = wm::FindProgram(window);
    if (record == nullptr) return false;
    Rect outer = record->outer;
    if ((flags & swp::NoMove) == 0) {
        outer = {x, y, x + outer.Width(), y + outer.Height()};
    }
    if ((flags & swp::NoSize) == 0) {
        outer.right = outer.left + std::max(0, width);
        outer.bottom = outer.top + std::max(0, height);
    }
    const bool resized = outer.Width() != record->outer.Width() || outer.Height() != record->outer.Height();
    // Stored before the messages, so handlers that ask for the window's place see the new one.
    record->outer = outer;
    // Size is sent only when the dimensions differ, whereas Move follows every call without
    // NoMove, even to the same place.
    if (resized) {
        const Rect client = GetClientRect(window);
        SendMessage(window, msg::Size, 0,
                    MakeLParam(static_cast<uint32_t>(client.Width()), static_cast<uint32_t>(client.Height())));
    }
    // The Size handler may have destroyed the window, so it is looked up afresh here and again
    // before the back end is told.
    if ((flags & swp::NoMove) == 0 && IsWindow(window)) {
        const Point origin = ClientOrigin(window);
        SendMessage(window, msg::Move, 0, MakeLParam(static_cast<uint32_t>(origin.x), static_cast<uint32_t>(origin.y)));
    }
    if (WindowBackend* backend = wm::Backend(); backend != nullptr && IsWindow(window)) {
        backend->WindowPlaced(window, GetWindowRect(window));
    }
    return true;
}

Rect GetWindowRect(WindowId window) {
    if (window == wm::kDesktopId) return wm::ScreenRect();
    const wm::WindowRecord* record = wm::Find(window);
    return record != nullptr ? record->outer : Rect{};
}

// The result starts at 0, 0. A captioned window of 200 by 100 has a client area of 194 by 75, and
// one smaller than its frame gets 0 instead of a negative size.
Rect GetClientRect(WindowId window) {
    const Rect outer = GetWindowRect(window);
    const wm::WindowRecord* record = wm::Find(window);
    const Rect insets = wm::FrameInsets(record != nullptr ? record->style : 0);
    const int width = std::max(0, outer.Width() - insets.left - insets.right);
    const int height = std::max(0, outer.Height() - insets.top - insets.bottom);
    return {0, 0, width, height};
}

// Screen position of the client area's top left corner: a captioned window at 100, 100 gives 103,
// 122.
Point ClientOrigin(WindowId window) {
    const Rect outer = GetWindowRect(window);
    const wm::WindowRecord* record = wm::Find(window);
    const Rect insets = wm::FrameInsets(record != nullptr ? record->style : 0);
    return {outer.left + insets.left, outer.top + insets.top};
}

// The frame values are the constants FrameInsets uses, so both must stay in step. The screen size
// follows the display mode while one is set.
int GetSystemMetrics(Metric metric) {
    switch (metric) {
        case Metric::CxScreen: return wm::ScreenRect().Width();
        case Metric::CyScreen: return wm::ScreenRect().Height();
        case Metric::CxBorder:
        case Metric::CyBorder: return wm::kBorder;
        case Metric::CxEdge:
        case Metric::CyEdge: return wm::kEdge;
        case Metric::CxDlgFrame:
        case Metric::CyDlgFrame: return wm::kDlgFrame;
        case Metric::CyCaption: return wm::kCaption;
    }
    return 0;
}

}  // namespace plat
