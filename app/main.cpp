// The program: picks the back end, then runs the saver's entry.
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "draw/text.hpp"
#include "platform/backend.hpp"
#include "platform/desktop/dialog_gtk.hpp"
#include "platform/gdi/gdi.hpp"
#include "platform/system/clock.hpp"
#include "platform/system/desktop_settings.hpp"
#include "platform/system/hack_mode.hpp"
#include "platform/system/termination.hpp"
#include "resources/builtin.hpp"
#include "resources/dialogs.hpp"
#include "settings/settings.hpp"
#include "shell/shell.hpp"

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    // Started as an xscreensaver hack: a saver run into the window it names.
    const std::optional<plat::HackRun> hack = plat::ParseHackCommandLine(args, std::getenv("XSCREENSAVER_WINDOW"));
    if (hack) {
        if (!hack->display.empty()) ::setenv("DISPLAY", hack->display.c_str(), 1);
        plat::StartHackRun(*hack, tolvi::ProgramDir() + "tolvi.ini");
    }
    plat::EnableDesktopSettings(true);
    plat::WatchForTermination();
    plat::StartBackend();
    plat::gdi::SetBuiltinResources(tolvi::kBuiltinBitmaps);
    plat::SetDialogTemplates(tolvi::kBuiltinDialogs);
    // Dialogs show as GTK windows whenever the back end has opened a display.
    plat::SetDialogView(plat::desktop::GtkDialogView());
    tolvi::gFpsMeter.nextUpdate = plat::TimeMs();
    // The saver gets the tail of its command line as one text.
    std::string commandLine;
    for (size_t i = 0; i < args.size(); ++i) {
        if (i > 0) commandLine += ' ';
        commandLine += args[i];
    }
    if (hack) commandLine = "/s";
    const int code = tolvi::ProcessEntry(nullptr, nullptr, commandLine.c_str(), 1);
    plat::FinishBackend(code);
    return code;
}
