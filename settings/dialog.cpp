// The settings dialog: a modeless dialog over the minimised main window. The
// main loop hands it its messages and runs its frame; OK reads the controls
// back and saves, Cancel does not, and both end the run.
#include "settings/dialog.hpp"

#include <cstdio>
#include <cstring>

#include "draw/display_state.hpp"
#include "platform/system/clock.hpp"
#include "platform/window/dialog.hpp"
#include "platform/window/window.hpp"
#include "resources/dialogs.hpp"
#include "settings/settings.hpp"
#include "shell/shell.hpp"

namespace tolvi {
namespace {

namespace msg = plat::msg;
namespace ctl = plat::ctl;

// DialogProc finds a slider's bar as the slider's id minus one, so the sliders it handles that way
// must keep ids directly above their bars, such as 1016 over 1015.
constexpr int kResolutionBox = 1000;
constexpr int kUseDesktop = 1001;
constexpr int kWallpaperOnly = 1002;
constexpr int kShade = 1003;
constexpr int kCpuBar = 1004;
constexpr int kCpuSlider = 1005;
constexpr int kWaitVb = 1007;
constexpr int kGrayscale = 1008;
constexpr int kAmountBar = 1009;
constexpr int kAmountSlider = 1010;
constexpr int kMarine = 1011;
constexpr int kFpsLimiter = 1013;
constexpr int kMultiplierBox = 1014;
constexpr int kSnowMoveBar = 1015, kSnowMoveSlider = 1016;
constexpr int kSnowFallBar = 1017, kSnowFallSlider = 1018;
constexpr int kMarineMoveBar = 1019, kMarineMoveSlider = 1020;
constexpr int kMarineFallBar = 1021, kMarineFallSlider = 1022;
constexpr int kShowFps = 1023;
constexpr int kAmountLabel = 1024;
constexpr int kSizeBar = 1025, kSizeSlider = 1026;

// Goes through gShell.DialogWindow, so the helpers built on it work only after OpenDialog has
// stored the new window there.
intptr_t Send(int id, uint32_t message, uintptr_t wparam = 0, intptr_t lparam = 0) {
    return plat::SendDlgItemMessage(gShell.DialogWindow, id, message, wparam, lparam);
}

void SetCheck(int id, int state) { Send(id, ctl::SetCheck, static_cast<uintptr_t>(state)); }
int GetCheck(int id) { return static_cast<int>(Send(id, ctl::GetCheck)); }
void AddComboItem(int id, const char* text) { Send(id, ctl::AddString, 0, reinterpret_cast<intptr_t>(text)); }
void EmptyCombo(int id) { Send(id, ctl::ResetContent); }

// The selected item's text; false when no item is selected.
bool SelectedComboText(int id, char* out, size_t size) {
    // The index is negative while nothing is selected. The callers then leave the settings
    // concerned as they are.
    const intptr_t index = Send(id, ctl::GetCurSel);
    if (index < 0) return false;
    plat::TextBuffer buffer{out, size};
    return Send(id, ctl::GetItemText, static_cast<uintptr_t>(index), reinterpret_cast<intptr_t>(&buffer)) >= 0;
}

// Both ends of the range travel packed into the one lparam.
void SetRange(int id, int low, int high) {
    Send(id, ctl::SetRange, 0, plat::MakeLParam(static_cast<uint32_t>(low), static_cast<uint32_t>(high)));
}
void SetPos(int id, int pos) { Send(id, ctl::SetPos, static_cast<uintptr_t>(pos)); }
int GetPos(int id) { return static_cast<int>(Send(id, ctl::GetPos)); }

// A progress bar and the slider below it, both over one range and at one place.
void SetBarAndSlider(int bar, int slider, int low, int high, int pos) {
    SetRange(bar, low, high);
    SetPos(bar, pos);
    SetRange(slider, low, high);
    SetPos(slider, pos);
}

void SetText(int id, const char* text) { plat::SetWindowText(plat::GetDlgItem(gShell.DialogWindow, id), text); }

// One slider step stands for 200 in the label: position 5 shows "1000" and position 10 shows
// "2000". The multiplier is not part of this number.
void ShowAmount(int amount) {
    char text[16];
    std::snprintf(text, sizeof text, "%d", amount * 200);
    SetText(kAmountLabel, text);
}

void Enable(int id, bool on) { plat::EnableWindow(plat::GetDlgItem(gShell.DialogWindow, id), on); }
void Show(int id, bool on) {
    plat::ShowWindow(plat::GetDlgItem(gShell.DialogWindow, id), on ? plat::ShowCommand::Show : plat::ShowCommand::Hide);
}

// Puts the desktop entry first, then the listed modes, and selects the one that fits the forced
// size. When none fits, the forced size and depth are switched off in gSettings itself, so the
// record changes here even before OK is pressed.
void FillResolutionBox() {
    Settings& s = gSettings;
    AddComboItem(kResolutionBox, "デスクトップに合わせる");
    bool matched = false;
    for (int k = 0; k < s.ResolutionCount; ++k) {
        const Resolution& r = s.ResolutionList[k];
        // Modes of 24 bits stay in ResolutionList but are not offered, so an item's place in the
        // box can differ from k.
        if (r.bits == 24) continue;
        char text[64];
        std::snprintf(text, sizeof text, "%dx%d,%dbit", r.width, r.height, r.bits);
        // The position the box answers is kept for the selection, because k counts neither the
        // desktop entry nor the skipped modes.
        const intptr_t position = Send(kResolutionBox, ctl::AddString, 0, reinterpret_cast<intptr_t>(text));
        // Without a forced depth, any depth of the right size matches, and each further match
        // moves the selection. With 640x480 listed at 16 and then 32 bits, the 32-bit entry ends
        // up selected.
        if (s.FORCESIZE == 1 && r.width == s.WIDTH && r.height == s.HEIGHT &&
            (s.FORCECOLORBIT != 1 || r.bits == s.COLORBIT)) {
            Send(kResolutionBox, ctl::SetCurSel, static_cast<uintptr_t>(position));
            matched = true;
        }
    }
    if (!matched) {
        s.FORCESIZE = 0;
        s.FORCECOLORBIT = 0;
    }
    // Item 0 is the desktop entry added at the top. This also covers the case just above, where no
    // mode matched.
    if (s.FORCESIZE == 0) Send(kResolutionBox, ctl::SetCurSel, 0);
}

// Turns the selected text back into numbers, so its format must stay the one FillResolutionBox
// prints. With no selection the old size, depth and force flags all stay.
void ReadResolution() {
    char text[64];
    if (!SelectedComboText(kResolutionBox, text, sizeof text)) return;
    Settings& s = gSettings;
    // Comparing only the first 12 bytes is enough to tell the entries apart, since the mode
    // entries begin with a digit. WIDTH, HEIGHT and COLORBIT keep their last values here.
    if (std::memcmp(text, "デスクトップ", 12) == 0) {
        s.FORCESIZE = 0;
        s.FORCECOLORBIT = 0;
        return;
    }
    s.FORCESIZE = 1;
    s.FORCECOLORBIT = 1;
    // "1024x768,32bit" gives WIDTH 1024, HEIGHT 768 and COLORBIT 32. Picking a mode forces its
    // depth along with its size.
    std::sscanf(text, "%dx%d,%dbit", &s.WIDTH, &s.HEIGHT, &s.COLORBIT);
}

// ReadDialog has to come first, because SaveSettings writes what gSettings holds. A failed save
// shows a message, but the run ends all the same.
void SaveAndEnd() {
    ReadDialog();
    if (SaveSettings("tolvi.ini") == 0) ShowMessage("設定を保存できませんでした");
    EndRun();
}

}  // namespace

// Without a display object it answers 0 and leaves the list untouched; a failed enumeration
// empties the list. A successful one answers 1 even if no mode passed the filter, and the dialog
// then offers the desktop entry alone.
int ListDisplayModes() {
    if (gDisplay.display == nullptr) return 0;
    Settings& s = gSettings;
    s.ResolutionCount = 0;
    const plat::dd::Result result = gDisplay.display->EnumDisplayModes([](const plat::dd::DisplayMode& mode) {
        Settings& list = gSettings;
        // Modes of 8 bits or fewer are left out, and modes beyond kMaxResolutions are dropped so
        // that the array is not overrun.
        if (mode.bitsPerPixel > 8 && list.ResolutionCount < kMaxResolutions) {
            list.ResolutionList[list.ResolutionCount++] = {mode.width, mode.height, mode.bitsPerPixel};
        }
        return true;
    });
    if (result != plat::dd::Result::Ok) {
        s.ResolutionCount = 0;
        return 0;
    }
    return 1;
}

int OpenDialog(int resourceId) {
    if (gShell.DialogOpen) return 0;
    // The IME state is stored before the dialog turns the IME on; RequestDialogClose uses it to
    // decide whether to turn it off again.
    gShell.DialogSavedIme = gShell.ImeEnabled;
    SetIme(1);
    gShell.DialogWindow = plat::CreateDialogParam(resourceId, gShell.MainWindow, DialogProc, 0);
    plat::ShowWindow(gShell.DialogWindow, plat::ShowCommand::Show);
    // The controls are filled here and not on msg::InitDialog, since the helpers need
    // DialogWindow, which is assigned only once the create call has returned.
    InitDialog();
    gShell.DialogOpen = true;
    gShell.DialogCloseRequest = false;
    return 1;
}

// Copies gSettings into the controls; ReadDialog is its counterpart and must handle the same set.
// A resolution list that came from the file is used as it is, and the display is asked only when
// that list is empty.
void InitDialog() {
    const Settings& s = gSettings;
    if (s.ResolutionCount != 0 || ListDisplayModes() == 1) FillResolutionBox();

    SetCheck(kMarine, s.MARINE);
    SetCheck(kUseDesktop, s.USEDESKTOP);
    SetCheck(kWallpaperOnly, s.WALLPAPERONLY);
    SetCheck(kGrayscale, s.GRAYSCALE);
    SetCheck(kShade, s.SHADE);

    // SNOWNUM holds the product, so it is divided again for the slider: 15 with a multiplier of 3
    // puts the slider at 5. A multiplier of 0 is treated as 1 to avoid dividing by zero.
    const int amount = s.SNOWNUM / (s.SNOWNUMMULTI != 0 ? s.SNOWNUMMULTI : 1);
    SetBarAndSlider(kAmountBar, kAmountSlider, 0, 10, amount);
    ShowAmount(amount);

    EmptyCombo(kMultiplierBox);
    for (int m = 1; m <= 10; ++m) {
        char text[8];
        std::snprintf(text, sizeof text, "x%d", m);
        AddComboItem(kMultiplierBox, text);
    }
    // The items run from x1 to x10, so multiplier m sits at index m - 1.
    Send(kMultiplierBox, ctl::SetCurSel, static_cast<uintptr_t>(s.SNOWNUMMULTI - 1));

    SetBarAndSlider(kSizeBar, kSizeSlider, 1, 4, s.SNOWSIZE);
    SetBarAndSlider(kSnowMoveBar, kSnowMoveSlider, 0, 10, s.SectionMOVESPEED[0]);
    SetBarAndSlider(kMarineMoveBar, kMarineMoveSlider, 0, 10, s.SectionMOVESPEED[1]);
    SetBarAndSlider(kSnowFallBar, kSnowFallSlider, 0, 10, s.SectionFALLSPEED[0]);
    SetBarAndSlider(kMarineFallBar, kMarineFallSlider, 0, 10, s.SectionFALLSPEED[1]);
    SetBarAndSlider(kCpuBar, kCpuSlider, 0, 10, s.CPUUSE);

    SetCheck(kFpsLimiter, s.FPSLIMITER);
    char fps[64];
    std::snprintf(fps, sizeof fps, "%dfpsに抑える", s.FPSLIMITFRAME);
    SetText(kFpsLimiter, fps);
    SetCheck(kWaitVb, s.WAITVB);
    SetCheck(kShowFps, s.SHOWFPS);
}

// Takes the values from the sliders, not from the bars that mirror them. It changes only the
// record; SaveAndEnd writes the file afterwards.
void ReadDialog() {
    Settings& s = gSettings;
    ReadResolution();

    s.MARINE = GetCheck(kMarine);
    s.USEDESKTOP = GetCheck(kUseDesktop);
    s.WALLPAPERONLY = GetCheck(kWallpaperOnly);
    s.GRAYSCALE = GetCheck(kGrayscale);
    s.SHADE = GetCheck(kShade);

    const int amount = GetPos(kAmountSlider);
    // Starts from the current multiplier, which therefore stays when no item is selected.
    int multiplier = s.SNOWNUMMULTI;
    char text[16];
    if (SelectedComboText(kMultiplierBox, text, sizeof text)) std::sscanf(text, "x%d", &multiplier);
    s.SNOWNUMMULTI = multiplier;
    // Stored as the product again, as LoadSettings does: slider 5 with "x3" gives 15.
    s.SNOWNUM = amount * multiplier;

    s.SNOWSIZE = GetPos(kSizeSlider);
    s.SectionMOVESPEED[0] = GetPos(kSnowMoveSlider);
    s.SectionMOVESPEED[1] = GetPos(kMarineMoveSlider);
    s.SectionFALLSPEED[0] = GetPos(kSnowFallSlider);
    s.SectionFALLSPEED[1] = GetPos(kMarineFallSlider);
    s.CPUUSE = GetPos(kCpuSlider);

    s.FPSLIMITER = GetCheck(kFpsLimiter);
    s.WAITVB = GetCheck(kWaitVb);
    s.SHOWFPS = GetCheck(kShowFps);
}

// Answers 1 for a message it has dealt with and 0 for the rest.
intptr_t DialogProc(plat::WindowId /*dialog*/, uint32_t message, uintptr_t wparam, intptr_t lparam) {
    switch (message) {
        case msg::InitDialog:
            return 1;
        case msg::Command:
            // The high word of wparam is the notification and the low word the control's id.
            // Anything but a click is passed over before the id is looked at.
            if (plat::HighWord(static_cast<intptr_t>(wparam)) != plat::notify::Clicked) return 0;
            if (plat::LowWord(static_cast<intptr_t>(wparam)) == plat::kIdOk) {
                SaveAndEnd();
                return 1;
            }
            if (plat::LowWord(static_cast<intptr_t>(wparam)) == plat::kIdCancel) {
                EndRun();
                return 1;
            }
            return 0;
        case msg::HScroll: {
            // The scroll message carries the slider's window in lparam, so the id has to be looked
            // up from it.
            const plat::WindowId control = static_cast<plat::WindowId>(lparam);
            const int id = plat::GetDlgCtrlID(control);
            switch (id) {
                case kAmountSlider: {
                    const int p = GetPos(kAmountSlider);
                    SetPos(kAmountBar, p);
                    ShowAmount(p);
                    return 1;
                }
                case kCpuSlider:
                    // Unlike the other sliders, this one writes its setting while it is moved,
                    // without waiting for OK. The file still changes only through SaveAndEnd.
                    gSettings.CPUUSE = GetPos(kCpuSlider);
                    SetPos(kCpuBar, gSettings.CPUUSE);
                    return 1;
                case kSizeSlider:
                case kSnowMoveSlider:
                case kSnowFallSlider:
                case kMarineMoveSlider:
                case kMarineFallSlider:
                    // The bar's id is one below its slider's: moving 1018 updates bar 1017.
                    SetPos(id - 1, GetPos(id));
                    return 1;
                default:
                    return 0;
            }
        }
        case msg::Close:
            RequestDialogClose();
            return 1;
        case msg::NcDestroy:
            // Clearing the flag lets OpenDialog make a dialog again; while it is set, that call
            // answers 0.
            gShell.DialogOpen = false;
            return 1;
        default:
            return 0;
    }
}

// Only asks for the close and does not destroy the window itself. The IME is switched off only if
// it was off before OpenDialog switched it on.
void RequestDialogClose() {
    if (gShell.DialogSavedIme == 0) SetIme(0);
    gShell.DialogCloseRequest = true;
    // The main loop destroys the dialog when it takes its next message; make
    // sure there is one, or an idle dialog would stay on the screen.
    plat::PostMessage(gShell.DialogWindow, msg::Null, 0, 0);
}

void DialogFrame() {
    // Polled on every frame, so the run ends however the window went away.
    if (!plat::IsWindow(gShell.DialogWindow)) EndRun();
    // These three options depend on the desktop picture, so they are greyed out while it is
    // unchecked. The state comes from the check box, not from gSettings, so a click shows at the
    // next frame.
    const bool desktop = GetCheck(kUseDesktop) == 1;
    Enable(kWallpaperOnly, desktop);
    Enable(kShade, desktop);
    Enable(kGrayscale, desktop);
    const bool marine = GetCheck(kMarine) == 1;
    // The snow and marine speed controls take turns: one group is hidden whenever the other is
    // shown. Both keep their positions, and ReadDialog reads the hidden ones too.
    for (int id : {kMarineMoveBar, kMarineMoveSlider, kMarineFallBar, kMarineFallSlider}) Show(id, marine);
    for (int id : {kSnowMoveBar, kSnowMoveSlider, kSnowFallBar, kSnowFallSlider}) Show(id, !marine);
    // A short pause per frame keeps the loop from spinning while the dialog is idle.
    plat::SleepMs(10);
}

}  // namespace tolvi
