// The headless back end: a virtual screen, scripted input, recorded boxes.
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>

#include "platform/display/faults.hpp"
#include "platform/gdi/screen.hpp"
#include "platform/headless/desktop_picture.hpp"
#include "platform/headless/dialog_script.hpp"
#include "platform/headless/headless.hpp"
#include "platform/headless/snapshot.hpp"
#include "platform/system/clock.hpp"
#include "platform/system/encoding.hpp"
#include "platform/system/files.hpp"
#include "platform/system/profile.hpp"
#include "platform/system/termination.hpp"
#include "platform/window/dialog.hpp"
#include "platform/window/window_backend.hpp"

namespace plat::headless {
namespace {

// What one run of the back end remembers. Reset assigns a fresh value over it, so a field added
// here with a default is reset without further code; state kept elsewhere needs its own call in
// Reset.
struct HeadlessState {
    Config config;
    std::vector<InputEvent> events;
    // Index of the first event not yet delivered; equal to events.size() when the script is used
    // up.
    size_t nextEvent = 0;
    std::vector<DialogAction> dialogActions;
    size_t nextDialogAction = 0;
    uint32_t runStart = 0;
    // Set once Pump has asked the program's windows to close, so that the next idle wait quits
    // instead of asking again.
    bool closedFromOutside = false;
    uint64_t framePasses = 0;
    bool frameLimitReached = false;
    uintptr_t buttons = 0;  // the buttons held, as mouse messages carry them
    // The visibility last traced for each window; a window not in the map counts as hidden.
    std::map<WindowId, bool> shown;
    std::vector<std::string> complaints;
};
HeadlessState gState;

constexpr uintptr_t kLeftButton = 1;
constexpr uintptr_t kRightButton = 2;
constexpr intptr_t kKeyDownBits = 1;               // repeat count 1
constexpr intptr_t kKeyUpBits = 0xC0000001;        // released, was down
constexpr intptr_t kSysKeyDownBits = 0x20000001;   // with Alt

// A complaint goes to three places: standard error, the caller's list and the list that
// Complaints() returns. Callers with nothing to return pass a list they throw away.
void Report(std::vector<std::string>& into, const std::string& complaint) {
    std::fprintf(stderr, "tolvi: %s\n", complaint.c_str());
    into.push_back(complaint);
    gState.complaints.push_back(complaint);
}

// As on Windows, the window under the mouse is asked for its cursor shape
// before each mouse message (hit-test code 1: the client area).
void AskForCursor(WindowId window, uint32_t mouseMessage) {
    SendMessage(window, msg::SetCursor, window, MakeLParam(1, mouseMessage));
}

// The mouse position relative to the window's client area: a cursor at 300,200 over an origin of
// 280,150 gives 20,50.
intptr_t CursorLParam(WindowId window) {
    const Point cursor = GetCursorPos();
    const Point origin = ClientOrigin(window);
    return MakeLParam(static_cast<uint32_t>(cursor.x - origin.x), static_cast<uint32_t>(cursor.y - origin.y));
}

void Deliver(const InputEvent& event) {
    const WindowId target = wm::InputWindow();
    switch (event.kind) {
        case EventKind::MouseMove:
            // The cursor has to move first, because CursorLParam reads its position back for the
            // message. It moves even when no window takes input.
            wm::MoveCursorFromOutside(event.x, event.y);
            if (target != 0) {
                AskForCursor(target, msg::MouseMove);
                wm::PostInput(target, msg::MouseMove, gState.buttons, CursorLParam(target));
            }
            break;
        case EventKind::LButton:
        case EventKind::RButton: {
            const bool left = event.kind == EventKind::LButton;
            const uintptr_t bit = left ? kLeftButton : kRightButton;
            // Updated before the message is posted, so a press carries its own bit and a release
            // does not. With left held (1), pressing right gives 3, and releasing left then gives
            // 2. The state is kept up even with no target window.
            gState.buttons = event.on ? gState.buttons | bit : gState.buttons & ~bit;
            const uint32_t message = left ? (event.on ? msg::LButtonDown : msg::LButtonUp)
                                          : (event.on ? msg::RButtonDown : msg::RButtonUp);
            if (target != 0) {
                AskForCursor(target, message);
                wm::PostInput(target, message, gState.buttons, CursorLParam(target));
            }
            break;
        }
        case EventKind::Key:
            if (target != 0) wm::PostInput(target, msg::KeyDown, event.key, kKeyDownBits);
            break;
        case EventKind::KeyUp:
            if (target != 0) wm::PostInput(target, msg::KeyUp, event.key, kKeyUpBits);
            break;
        case EventKind::SysKey:
            if (target != 0) wm::PostInput(target, msg::SysKeyDown, event.key, kSysKeyDownBits);
            break;
        case EventKind::Activate:
            wm::SetProgramActive(event.on);
            break;
        case EventKind::Close:
            if (const WindowId main = wm::MainProgramWindow()) PostMessage(main, msg::Close, 0, 0);
            break;
        case EventKind::HostClose:
            if (!wm::RemoveForeignWindow(event.window)) {
                std::vector<std::string> ignored;
                Report(ignored, "TOLVI_INPUT line " + std::to_string(event.line) + ": no other program's window " +
                                    std::to_string(event.window) + "; skipped");
                break;
            }
            DropWindowPixels(event.window);
            break;
        case EventKind::HostResize:
            if (!wm::ResizeForeignWindow(event.window, event.x, event.y)) {
                std::vector<std::string> ignored;
                Report(ignored, "TOLVI_INPUT line " + std::to_string(event.line) + ": no other program's window " +
                                    std::to_string(event.window) + "; skipped");
                break;
            }
            // For this event x and y are the new width and height. Only a window that already has
            // pixels gets a new buffer; the hosts made by Start have one, while Appear below sets
            // none.
            if (WindowPixels(event.window) != nullptr) SetWindowPixels(event.window, event.x, event.y);
            break;
        case EventKind::Appear: {
            // The new window covers the middle half of the screen each way: on 1024x768 it runs
            // from 256,192 to 768,576.
            const Rect screen = GetWindowRect(DesktopWindow());
            wm::AddForeignWindow(event.className, event.title, {screen.Width() / 4, screen.Height() / 4,
                                                                screen.Width() * 3 / 4, screen.Height() * 3 / 4});
            break;
        }
    }
}

void DeliverDue() {
    const uint32_t now = RunClockMs();
    // Stops at the first event that is not yet due, so the order of the list decides what is
    // delivered. The index moves on before Deliver runs, so a window procedure that pumps messages
    // while handling SetCursor does not get the same event twice.
    while (gState.nextEvent < gState.events.size() && gState.events[gState.nextEvent].timeMs <= now) {
        Deliver(gState.events[gState.nextEvent++]);
    }
}

// One action a frame pass, once a dialog is open and shown.
void ApplyNextDialogAction() {
    if (gState.nextDialogAction >= gState.dialogActions.size()) return;
    const std::vector<WindowId> dialogs = Dialogs();
    // The index has not moved yet, so the action waits for a later pass until a dialog is visible.
    if (dialogs.empty() || !IsWindowVisible(dialogs.back())) return;
    // The action is used up whether or not it succeeds; a failed one is reported and not tried
    // again.
    const std::string complaint = ApplyDialogAction(gState.dialogActions[gState.nextDialogAction++], dialogs.back());
    if (!complaint.empty()) {
        std::vector<std::string> ignored;
        Report(ignored, complaint + "; skipped");
    }
}

// The hooks the window service calls. The object holds no data of its own, everything being in
// gState, so one instance serves every run.
class HeadlessBackend final : public WindowBackend {
public:
    // Without `block` this delivers what is due and returns. With it, time is moved on until a
    // message is queued or the script runs out, and then the program is brought to an end, so a
    // wait cannot hang on input that will not come.
    void Pump(bool block) override {
        if (TakeTermination()) {
            if (const WindowId main = wm::MainProgramWindow()) PostMessage(main, msg::Close, 0, 0);
        }
        DeliverDue();
        if (!block) return;
        // One round may not be enough, since some events queue nothing, such as a mouse move with
        // no window to take it.
        while (wm::QueueEmpty() && gState.nextEvent < gState.events.size()) {
            const uint32_t due = gState.events[gState.nextEvent].timeMs;
            const uint32_t now = RunClockMs();
            if (due > now) {
                if (gState.config.clock == ClockKind::Virtual) {
                    // The virtual clock jumps straight to the event: with the run started at 0 and
                    // the event due at 500 it is set to 500, and DeliverDue then finds the event
                    // due.
                    VirtualClockInstance().Set(gState.runStart + due);
                } else {
                    RealClock().Sleep(due - now);
                }
            }
            DeliverDue();
        }
        if (!wm::QueueEmpty()) return;
        // Nothing can come any more: close the program as a user would, and
        // if that is already done and it still waits, make it quit.
        if (!gState.closedFromOutside) {
            gState.closedFromOutside = true;
            for (WindowId window : wm::ProgramWindows()) PostMessage(window, msg::Close, 0, 0);
        }
        // Reached with an empty queue when the closing was already tried, or when there was no
        // program window to post to.
        if (wm::QueueEmpty()) PostQuitMessage(0);
    }

    int ShowBox(WindowId /*owner*/, const char* text, const char* title, uint32_t /*styleBits*/) override {
        TraceLine("box %s | %s", EscapeForTrace(Cp932ToUtf8(title)).c_str(), EscapeForTrace(Cp932ToUtf8(text)).c_str());
        return mb::IdOk;
    }

    void Beep(uint32_t /*type*/) override {}

    void FramePass() override {
        // Comes before the frame limit is checked, so in the last allowed pass the action is
        // applied before Close is posted.
        ApplyNextDialogAction();
        ++gState.framePasses;
        const uint64_t every = gState.config.loseSurfacesEvery;
        // With N = 3 the surfaces are lost in passes 3, 6 and 9. Zero turns this off, and the test
        // also keeps the remainder from dividing by zero.
        if (every != 0 && gState.framePasses % every == 0) dd::LoseAllSurfaces();
        const uint64_t limit = gState.config.maxFrames;
        // Close is posted only once, though the program may make more passes while it shuts down.
        // Those are still counted, so the trace's "frames" line can exceed the limit.
        if (limit != 0 && !gState.frameLimitReached && gState.framePasses >= limit) {
            gState.frameLimitReached = true;
            if (const WindowId main = wm::MainProgramWindow()) PostMessage(main, msg::Close, 0, 0);
        }
    }

    void WindowShown(WindowId window, bool visible, bool /*iconic*/) override {
        // A window seen for the first time is entered as hidden, so hiding one that was never
        // shown writes no line.
        bool& was = gState.shown[window];
        if (was == visible) return;
        was = visible;
        TraceLine("window %s", visible ? "show" : "hide");
    }

    // Forgotten so that a later window with the same number starts as hidden again.
    void WindowGone(WindowId window) override { gState.shown.erase(window); }

    void CursorMoved(Point position) override { TraceLine("cursor pos %d %d", position.x, position.y); }

    void CursorClipChanged(const Rect* clip) override {
        if (clip == nullptr) {
            TraceLine("cursor unclip");
        } else {
            TraceLine("cursor clip %d %d %d %d", clip->left, clip->top, clip->right, clip->bottom);
        }
    }
};

HeadlessBackend gBackend;

void LoadDialogScript(const std::string& text, std::vector<std::string>& complaints) {
    std::vector<std::string> found;
    gState.dialogActions = ParseDialogScript(text, found);
    gState.nextDialogAction = 0;
    for (const std::string& complaint : found) Report(complaints, complaint);
}

void LoadScript(const std::string& text, std::vector<std::string>& complaints) {
    std::vector<std::string> found;
    gState.events = ParseScript(text, found);
    // Goes back to the start along with the new list. Events whose time has already passed are all
    // delivered at the next DeliverDue.
    gState.nextEvent = 0;
    for (const std::string& complaint : found) Report(complaints, complaint);
}

}  // namespace

void Reset() { Reset(1024, 768, 32); }

void Reset(int screenWidth, int screenHeight, int screenDepth) {
    // Must come before gState is replaced, since the list of hosts is lost with it.
    for (const HostSpec& host : gState.config.hosts) DropWindowPixels(host.id);
    CloseTrace();
    // Sets runStart to 0, which fits the new virtual clock below, so run time starts at 0 even
    // without Start.
    gState = HeadlessState{};
    wm::Reset();
    SetWindowBackend(&gBackend);
    Recorded() = Records{};
    ResetPriorityState();
    ClearTraceLines();
    VirtualClockInstance() = VirtualClock{};
    SetClock(&VirtualClockInstance());
    ResetScreen(screenWidth, screenHeight, screenDepth);
    NotePresented(nullptr);
}

std::vector<std::string> Start(const std::vector<std::string>& environment) {
    Reset();
    std::vector<std::string> complaints;
    std::vector<std::string> found;
    gState.config = ReadConfig(environment, found);
    for (const std::string& complaint : found) Report(complaints, complaint);
    // A reference, so the corrections made below to the screen size and the hosts show up in
    // CurrentConfig().
    Config& config = gState.config;

    if (config.clock == ClockKind::Real) SetClock(nullptr);
    // Read only after the clock has been chosen: script times count from this value, and one taken
    // from the other clock would shift them all.
    gState.runStart = TimeMs();

    if (!config.trace.empty() && !OpenTrace(config.trace)) {
        Report(complaints, "TOLVI_TRACE=" + config.trace + ": cannot write the file; no trace");
    }

    if (!ResetScreen(config.screenWidth, config.screenHeight, config.screenBits)) {
        Report(complaints, "TOLVI_SCREEN: the screen could not be made; using 1024x768x32");
        config.screenWidth = 1024;
        config.screenHeight = 768;
        config.screenBits = 32;
        ResetScreen(1024, 768, 32);
    }
    std::string error;
    // Needs the screen made above, whose desktop buffer sets the picture's size. No path given
    // leads to the test picture without a complaint; a path that fails leads there with one.
    if (config.desktopPicture.empty() || !LoadDesktopPicture(config.desktopPicture, Screen().desktop, error)) {
        if (!config.desktopPicture.empty()) {
            Report(complaints, "TOLVI_DESKTOP=" + config.desktopPicture + ": " + error + "; showing the test picture");
        }
        DrawTestPicture(Screen().desktop);
    }

    std::vector<HostSpec> hosts;
    for (const HostSpec& host : config.hosts) {
        if (wm::AddForeignWindow("", "", {0, 0, host.width, host.height}, host.id) == 0) {
            Report(complaints, "TOLVI_HOSTS: window number " + std::to_string(host.id) + " is taken; skipped");
            continue;
        }
        SetWindowPixels(host.id, host.width, host.height);
        hosts.push_back(host);
    }
    // Keeps only the hosts that were really added, as Reset drops the pixels of those listed here.
    // If 77 is given twice, the second is refused and one entry stays.
    config.hosts = hosts;

    if (!config.inputScript.empty()) {
        // A script is a few lines; a folder, a device, a FIFO or a huge file
        // is refused at once rather than read for ever or waited on.
        constexpr size_t kMaxScriptBytes = 16u << 20;
        std::string text, why;
        if (!ReadRegularFile(config.inputScript, kMaxScriptBytes, text, why)) {
            Report(complaints, "TOLVI_INPUT=" + config.inputScript + ": cannot read the file (" + why + "); no input");
        } else {
            LoadScript(text, complaints);
        }
    }

    if (!config.dialogScript.empty()) {
        std::ifstream file(config.dialogScript, std::ios::binary);
        std::ostringstream text;
        if (file) text << file.rdbuf();
        if (!file) {
            Report(complaints, "TOLVI_DIALOG=" + config.dialogScript + ": cannot read the file; no actions");
        } else {
            LoadDialogScript(text.str(), complaints);
        }
    }

    if (!config.winIni.empty()) SetWinIniPath(config.winIni);
    return complaints;
}

void SetFramePasses(uint64_t count) { gState.framePasses = count; }

std::vector<std::string> Finish(int exitCode) {
    std::vector<std::string> complaints;
    // Passed through "%s" because a list item's text may contain a percent sign, which would
    // otherwise be read as a format.
    for (const std::string& line : ControlTraceLines()) TraceLine("%s", EscapeForTrace(line).c_str());
    TraceLine("frames %llu", static_cast<unsigned long long>(gState.framePasses));
    TraceLine("exit %d", exitCode);
    if (!gState.config.snapshot.empty()) {
        const PixelBuffer* picture = LastPresented();
        // A run that presented nothing still gets a snapshot, of the bare desktop.
        if (picture == nullptr) picture = &Screen().desktop;
        std::string error;
        if (!WriteSnapshot(gState.config.snapshot, *picture, error)) {
            Report(complaints, "TOLVI_SNAPSHOT=" + gState.config.snapshot + ": " + error);
        }
    }
    CloseTrace();
    return complaints;
}

std::vector<std::string> SetInputScript(std::string_view text) {
    std::vector<std::string> complaints;
    LoadScript(std::string(text), complaints);
    return complaints;
}

std::vector<std::string> SetDialogScript(std::string_view text) {
    std::vector<std::string> complaints;
    LoadDialogScript(std::string(text), complaints);
    return complaints;
}

// Also true when there are no actions. It says that the last one was taken, not that the dialog
// has handled the message it posted.
bool DialogScriptEnded() { return gState.nextDialogAction >= gState.dialogActions.size(); }

bool InputEnded() { return gState.nextEvent >= gState.events.size(); }

// Refers to the live state: the next Reset or Start changes what the caller sees through it.
const Config& CurrentConfig() { return gState.config; }

std::optional<unsigned> FixedSeed() { return gState.config.seed; }

// Unsigned subtraction stays right when the millisecond count wraps: a start of 4294967290 and a
// reading of 10 give 16.
uint32_t RunClockMs() { return TimeMs() - gState.runStart; }

const std::vector<std::string>& Complaints() { return gState.complaints; }

}  // namespace plat::headless
