// The preview's drawing into the host window is not built yet: each frame only
// keeps the rules that end a preview (another window of the program, or the
// host window gone), hides the program's own window and rests.
#include "draw/display_state.hpp"
#include "platform/system/clock.hpp"
#include "platform/window/window.hpp"
#include "settings/settings.hpp"
#include "shell/preview.hpp"
#include "shell/shell.hpp"

namespace tolvi {

PreviewState gPreview;

void PreviewFrame() {
    ReleaseCursorClip();
    const plat::WindowId other = plat::FindWindow("DEFAULT", "tolvi");
    if ((other != 0 && other != gShell.MainWindow) || !plat::IsWindow(gShell.HostWindow)) {
        plat::gdi::ReleaseWindowDC(gShell.HostWindow, gShell.HostDC);
        gShell.HostDC = nullptr;
        EndRun();
        return;
    }
    if (gShell.FirstFrame) gPreview.PreviewDepth = DesktopDepth();
    plat::ShowWindow(gShell.MainWindow, plat::ShowCommand::Hide);
    const int c = gSettings.CPUUSE;
    for (int i = 0; i < 10 - c; ++i) plat::SleepMs(static_cast<uint32_t>(10 - c));
    plat::SleepMs(20);
}

}  // namespace tolvi
