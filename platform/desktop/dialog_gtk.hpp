// The window service's dialogs shown as GTK 3 windows: every control of the
// template at its place and size (dialog units measured on the dialog's own
// font through the fontconfig aliases), Enter and Escape handed to the
// dialog as keys, the close button as Close, the window centred, above the
// others, with no window menu. The controls' state stays in the window
// service; the widgets mirror it and report clicks and drags to it.
//
// GTK must be initialised before the first dialog is made, and its main
// context iterated by the program's loop (the desktop back end's Pump);
// while GDK has no display the view shows nothing and dialogs stay in
// software. Install with plat::SetDialogView(plat::desktop::GtkDialogView()).
#pragma once

#include "platform/window/dialog.hpp"

namespace plat::desktop {

DialogView* GtkDialogView();

// Pixels of one dialog unit across and down for a template's font: a quarter
// of the font's average character width, an eighth of its height.
struct DialogUnits {
    double x = 1.5;
    double y = 1.5;
};
DialogUnits MeasureDialogUnits(const char* faceCp932, int points);

}  // namespace plat::desktop
