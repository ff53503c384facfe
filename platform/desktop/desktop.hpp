// The desktop back end: the saver on a real X11 screen (or XWayland), with
// GTK 3 for message boxes and dialogs. One X connection, one loop: GDK's X11
// display runs the program, the saver's windows are GDK windows, and frames
// are written to them through GDK's own Xlib connection.
//
// Supports: the desktop's picture (the root window, through MIT-SHM when the
// server has it), full screen (an override-redirect window over the root, a
// managed full-screen one under XWayland; keyboard and pointer grabbed), the
// virtual display mode shown scaled with its aspect kept on each monitor
// (RandR 1.5 or Xinerama; XRender, or in software), presentation through MIT-SHM or
// XPutImage, mouse and keys as the window service's messages, the cursor
// (hidden, moved, confined), another program's window as a preview's host
// (its X11 id), other programs' windows found by WM_CLASS and WM_NAME, message
// boxes as GTK dialogs, the X bell. TOLVI_SEED, TOLVI_WININI, TOLVI_TRACE,
// TOLVI_SNAPSHOT and TOLVI_MAX_FRAMES work as in the headless back end.
//
// How a GTK dialog plugs in: it lives in a file of its own in this folder
// (dialog_*.cpp, compressor_dialog.cpp), includes "platform/desktop/gtk_loop.hpp",
// and builds its widgets when its platform call comes while desktop::Running()
// is true. It parents its GtkWindow with TransientParent(owner), and leaves
// the running to this loop: PeekMessage and WaitMessage iterate GLib's main
// context, so the widgets' signals fire inside the program's own message
// loop; a dialog that must return an answer runs RunModal(window, done) as
// the message boxes do (the program's windows keep their procedures running,
// the grab is lent to the dialog and taken back after).
#pragma once

#include <string>
#include <vector>

namespace plat::desktop {

// A display is named (DISPLAY is set and not empty).
bool DisplayNamed();
// Opens the display, captures the desktop and installs this back end.
// `environment` holds "NAME=VALUE" entries. False with `error` when the
// display cannot be opened; nothing is installed then.
bool Start(const std::vector<std::string>& environment, std::string& error);
// Gives the screen back (no window, no grab, the cursor shown) and writes
// what the run controls ask for (trace end lines, snapshot).
void Finish(int exitCode);
bool Running();

}  // namespace plat::desktop
