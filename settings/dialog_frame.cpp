// The settings dialog is not built yet, so no dialog window ever exists and
// the first frame of a settings run ends it, as it does whenever the dialog's
// window is gone.
#include "platform/system/clock.hpp"
#include "platform/window/window.hpp"
#include "settings/dialog.hpp"
#include "shell/shell.hpp"

namespace tolvi {

void DialogFrame() {
    if (!plat::IsWindow(gShell.DialogWindow)) EndRun();
    plat::SleepMs(10);
}

}  // namespace tolvi
