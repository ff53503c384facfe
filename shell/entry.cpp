// Process entry: the run mode from the command line, the desktop checks and
// capture, the main window, and the hand-over to the scene.
#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstdint>
#include <cstring>
#include <limits>

#include "draw/display_state.hpp"
#include "platform/gdi/gdi.hpp"
#include "platform/system/clock.hpp"
#include "platform/system/priority.hpp"
#include "platform/system/random.hpp"
#include "platform/window/window.hpp"
#include "scene/scene.hpp"
#include "settings/settings.hpp"
#include "settings/wallpaper.hpp"
#include "shell/shell.hpp"

namespace tolvi {
namespace {

// PreviewFrame looks for other windows with the same two literals written out again, so a change
// to the class name or title has to be made there too.
constexpr char kClassName[] = "DEFAULT";
constexpr char kTitle[] = "tolvi";

// ProcessEntry refuses preview and settings runs when this gives 8 or less. The context is
// borrowed from the desktop window and is handed back before the depth is returned.
int DesktopBits() {
    const plat::WindowId desktop = plat::DesktopWindow();
    plat::gdi::Dc* dc = plat::gdi::GetWindowDC(desktop);
    const int bits = plat::gdi::BitsPerPixel(dc);
    plat::gdi::ReleaseWindowDC(desktop, dc);
    return bits;
}

// The host window's number as the control panel passes it: "/p 1234", read
// as the pattern "/%c %d" reads it (any switch character, blanks, a signed
// decimal number). A negative number, none, or one beyond the int range names
// no window; the digits are read here because sscanf's %d has no defined
// result for a number it cannot hold.
plat::WindowId ParseHostWindow(const char* commandLine) {
    // Both characters are tested before the pointer moves two places on, so neither an empty line
    // nor a lone "/" is read past its terminator.
    if (commandLine == nullptr || commandLine[0] != '/' || commandLine[1] == '\0') return 0;
    const char* p = commandLine + 2;
    while (std::isspace(static_cast<unsigned char>(*p))) ++p;
    bool negative = false;
    // The sign is consumed either way. With "-5" the digits are still read, and the result becomes
    // 0 only at the end.
    if (*p == '+' || *p == '-') negative = *p++ == '-';
    if (!std::isdigit(static_cast<unsigned char>(*p))) return 0;
    // The sum is wider than int and is checked after each digit, so it cannot overflow itself.
    // With a 32-bit int, "2147483648" stands at 214748364 after nine digits; the tenth makes it
    // one more than the maximum and the function returns 0.
    int64_t number = 0;
    for (; std::isdigit(static_cast<unsigned char>(*p)); ++p) {
        number = number * 10 + (*p - '0');
        if (number > std::numeric_limits<int>::max()) return 0;
    }
    return negative ? 0 : static_cast<plat::WindowId>(number);
}

// On failure nothing stays held. On success gCapture owns the memory context and its bitmap until
// the scene takes them over or FreeCapture drops them.
bool CaptureDesktop() {
    const plat::WindowId desktop = plat::DesktopWindow();
    plat::gdi::Dc* screen = plat::gdi::GetWindowDC(desktop);
    if (screen == nullptr) return false;
    plat::gdi::Dc* memory = plat::gdi::CreateCompatibleDC(screen);
    if (memory == nullptr) {
        plat::gdi::ReleaseWindowDC(desktop, screen);
        return false;
    }
    gCapture.dc = memory;
    gCapture.DesktopRect = plat::GetWindowRect(desktop);
    const int width = gCapture.DesktopRect.right;
    const int height = gCapture.DesktopRect.bottom;
    // The bitmap is made to match the screen context, not the memory one: a new memory context
    // holds a monochrome bitmap, and a bitmap compatible with that would lose the colours.
    gCapture.bitmap = plat::gdi::CreateCompatibleBitmap(screen, width, height);
    // The blit lands in whatever bitmap is selected, so this must come first. The old bitmap is
    // kept because FreeCapture has to put it back.
    gCapture.previousBitmap = plat::gdi::SelectBitmap(memory, gCapture.bitmap);
    plat::gdi::BitBlt(memory, 0, 0, width, height, screen, 0, 0);
    plat::gdi::ReleaseWindowDC(desktop, screen);
    return true;
}

// Only for a start-up that ends before the scene takes the picture over.
void FreeCapture() {
    if (gCapture.dc != nullptr) {
        // GDI does not delete a bitmap that is still selected into a context, hence the order: old
        // bitmap back, context deleted, captured bitmap deleted.
        plat::gdi::SelectBitmap(gCapture.dc, gCapture.previousBitmap);
        plat::gdi::DeleteDC(gCapture.dc);
    }
    if (gCapture.bitmap != nullptr) plat::gdi::DeleteBitmap(gCapture.bitmap);
    // With the pointers null again, a second call finds nothing to delete.
    gCapture = DesktopCapture{};
}

// Numbers without a case of their own, 3 or 5 for instance, become a plain Show.
plat::ShowCommand ToShowCommand(int showCommand) {
    switch (showCommand) {
    case 0: return plat::ShowCommand::Hide;
    case 1: return plat::ShowCommand::ShowNormal;
    case 2: return plat::ShowCommand::ShowMinimized;
    case 6: return plat::ShowCommand::Minimize;
    case 9: return plat::ShowCommand::Restore;
    default: return plat::ShowCommand::Show;
    }
}

// Uses gDisplay.FullScreen and the client size in gShell, so ProcessEntry has to settle both for
// the run mode before calling it. Returns 0 when no window could be made.
plat::WindowId CreateMainWindow() {
    using plat::Metric;
    if (gDisplay.FullScreen) {
        return plat::CreateWindow(kClassName, kTitle, plat::style::Popup | plat::style::SysMenu, 0, 0,
                                  plat::GetSystemMetrics(Metric::CxScreen), plat::GetSystemMetrics(Metric::CyScreen));
    }
    // CreateWindow takes the outer size, so the frame metrics are added to the client size: a
    // client width of 640 with metrics of 1, 2 and 3 gives 646.
    const int width = gShell.ClientWidth + plat::GetSystemMetrics(Metric::CxBorder) +
                      plat::GetSystemMetrics(Metric::CxEdge) + plat::GetSystemMetrics(Metric::CxDlgFrame);
    const int height = gShell.ClientHeight + plat::GetSystemMetrics(Metric::CyCaption) +
                       plat::GetSystemMetrics(Metric::CyEdge) + plat::GetSystemMetrics(Metric::CyBorder) +
                       plat::GetSystemMetrics(Metric::CyDlgFrame);
    // Half of what the screen has left over goes on each side: 1024 less 646 puts x at 189. A
    // window larger than the screen gets a negative position.
    const int x = (plat::GetSystemMetrics(Metric::CxScreen) - width) / 2;
    const int y = (plat::GetSystemMetrics(Metric::CyScreen) - height) / 2;
    return plat::CreateWindow(kClassName, kTitle, plat::style::Caption | plat::style::SysMenu | plat::style::MinimizeBox,
                              x, y, width, height);
}

// Leaves out the lead byte of a CP932 pair that the cut would split.
size_t WholeCharacters(const char* text, size_t length) {
    // The walk starts at the beginning of the text because a trail byte can have the same value as
    // a lead byte or an ASCII letter, so the bytes at the cut alone do not tell where a character
    // starts.
    size_t i = 0;
    while (i < length) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        // Bytes between the two ranges, the half-width katakana among them, are characters of one
        // byte.
        const bool lead = (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC);
        // For the bytes 41 83 65 cut to length 2, the 41 is counted, the 83 has lost its partner,
        // and the result is 1.
        if (lead && i + 1 >= length) break;
        i += lead ? 2 : 1;
    }
    return i;
}

}  // namespace

RunMode DecideRunMode(const char* commandLine) {
    // An empty line has to leave here, because the switch below would read past its terminator.
    // The first character is not looked at, so "-c" works like "/c", and a lone "/" falls to the
    // saver.
    if (commandLine == nullptr || commandLine[0] == '\0') return RunMode::SettingsRun;
    // The character after the switch character; a one-character line has none.
    switch (commandLine[1]) {
    case 'c':
    case 'C': return RunMode::SettingsRun;
    case 'p':
    case 'P': return RunMode::PreviewRun;
    default: return RunMode::SaverRun;
    }
}

void ShowMessage(const char* format, ...) {
    // 256 bytes hold the text, "\r\n" and the terminator.
    char text[256];
    // This is 254, so vsnprintf leaves at most 253 characters; with the three bytes appended below
    // they fill the 256 exactly.
    constexpr size_t kRoom = sizeof text - 2;
    va_list args;
    va_start(args, format);
    const int wanted = std::vsnprintf(text, kRoom, format, args);
    va_end(args);
    // vsnprintf returns the length it wanted, not the length it wrote, so a long text shows up as
    // 254 or more and is cut back to whole characters. A negative result is a formatting error and
    // leaves the text empty.
    size_t length = wanted < 0 ? 0 : static_cast<size_t>(wanted);
    if (length >= kRoom) length = WholeCharacters(text, kRoom - 1);
    // The third byte is the terminator, which replaces the one vsnprintf wrote.
    std::memcpy(text + length, "\r\n", 3);

    // The box is drawn by GDI and would stay unseen behind a flipped surface.
    if (gDisplay.display != nullptr) gDisplay.display->FlipToGDISurface();
    // ShowCursor counts its calls, so CursorShown has to follow each one; a second show would need
    // two hides to undo.
    if (!gShell.CursorShown) {
        plat::ShowCursor(true);
        gShell.CursorShown = true;
    }
    // The box pumps messages itself, so WindowProcedure runs while it is up. The flag keeps its
    // SetCursor case from hiding the cursor over the box.
    gShell.MessageBoxUp = true;
    plat::MessageBox(gShell.MainWindow, text, "メッセージ", plat::mb::SystemModal | plat::mb::IconWarning);
    gShell.MessageBoxUp = false;
}

int SetIme(int on) {
    const int result = plat::EnableIme(on != 0);
    // The requested state is recorded whatever EnableIme returns.
    gShell.ImeEnabled = on;
    return result;
}

int ProcessEntry(void* instance, void* /*previousInstance*/, const char* commandLine, int showCommand) {
    if (commandLine == nullptr) commandLine = "";
    const RunMode mode = DecideRunMode(commandLine);

    // These are set before the window exists, since its first messages already consult them.
    gInput.ExitOnMouse = true;
    gInput.ExitOnKey = true;
    gInput.MouseMoves = 0;

    plat::RegisterWindowClass({kClassName, WindowProcedure, "MAIN", true});

    plat::SetProcessPriority(plat::PriorityClass::Idle);
    plat::SetThreadPriority(plat::ThreadPriority::Idle);

    plat::SleepMs(1);
    // The settings are read before the mode is applied, because a preview overwrites some of them
    // below.
    LoadSettings("tolvi.ini");
    plat::SleepMs(1);

    if (mode == RunMode::PreviewRun) {
        if (DesktopBits() <= 8) return 0;
        // One preview at a time: a window already up under this class and title ends the new run
        // quietly.
        if (plat::FindWindow(kClassName, kTitle) != 0) return 0;
        gShell.HostWindow = ParseHostWindow(commandLine);
        // No number: no host context either (the preview's first frame ends the run).
        gShell.HostDC = gShell.HostWindow != 0 ? plat::gdi::GetWindowDC(gShell.HostWindow) : nullptr;
        gShell.runMode = RunMode::PreviewRun;
        const plat::Rect client = plat::GetClientRect(gShell.HostWindow);
        gShell.ClientWidth = client.right - client.left;
        gShell.ClientHeight = client.bottom - client.top;
        // 7 is 1, 2 and 4 together: keep the z-order, run frames while inactive, start minimised.
        gShell.WindowFlags = 7;
        gDisplay.FullScreen = false;
        gShell.DefaultWidth = gShell.ClientWidth;
        gShell.DefaultHeight = gShell.ClientHeight;
        // The host's client area overrides the size from the settings file.
        gSettings.WIDTH = gShell.ClientWidth;
        gSettings.HEIGHT = gShell.ClientHeight;
        gSettings.FORCESIZE = 1;
        gSettings.FORCECOLORBIT = 0;
    } else if (mode == RunMode::SettingsRun) {
        gShell.runMode = RunMode::SettingsRun;
        if (DesktopBits() <= 8) {
            ShowMessage("デスクトップが ハイカラー 以下の時は設定できません");
            return 0;
        }
        gDisplay.FullScreen = false;
        // A settings run needs its main window only behind the dialog, so one client pixel is
        // enough.
        gShell.ClientWidth = gShell.ClientHeight = 1;
        gShell.DefaultWidth = gShell.DefaultHeight = 1;
        gShell.WindowFlags = 7;
    } else {
        gShell.runMode = RunMode::SaverRun;
    }

    if (mode != RunMode::SettingsRun) {
        gCapture.DesktopRect = plat::GetWindowRect(plat::DesktopWindow());
        // The picture is taken before the main window is created, so that window cannot appear in
        // it. WALLPAPERONLY 1 paints the wallpaper instead, whatever USEDESKTOP says.
        if (gSettings.USEDESKTOP == 1 && (gSettings.WALLPAPERONLY == 0 || gSettings.WALLPAPERONLY == 2)) {
            if (!CaptureDesktop()) {
                EndRun();
                return 0;
            }
        } else if (gSettings.WALLPAPERONLY == 1) {
            RenderWallpaper();
        }
    }

    plat::SleepMs(10);

    gShell.MainWindow = CreateMainWindow();
    if (gShell.MainWindow == 0) {
        FreeCapture();
        return 0;
    }

    // Flag 4 overrides the show command the process was started with.
    plat::ShowWindow(gShell.MainWindow,
                     gShell.WindowFlags & 4 ? plat::ShowCommand::ShowMinimized : ToShowCommand(showCommand));
    plat::UpdateWindow(gShell.MainWindow);
    if (!gDisplay.FullScreen) {
        // Position and size are masked out, so the zeros are ignored and only the z-order can
        // change. Without flag 1 the window becomes topmost.
        const plat::WindowId after = gShell.WindowFlags & 1 ? gShell.MainWindow : plat::kTopMost;
        plat::SetWindowPos(gShell.MainWindow, after, 0, 0, 0, 0, plat::swp::NoMove | plat::swp::NoSize);
    }

    gShell.programInstance = instance;
    std::srand(plat::RandomSeed());
    SetIme(0);
    StartScene();
    // Returns once the Destroy message of the main window has posted the quit message.
    MainLoop();
    return 0;
}

}  // namespace tolvi
