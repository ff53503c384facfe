// The GTK side of the desktop back end, for the GTK dialogs of this folder.
// Only files inside platform/desktop/ include this header.
#pragma once

#include <gtk/gtk.h>

#include <functional>

#include "platform/types.hpp"

namespace plat::desktop {

GdkDisplay* GdkDisplayInUse();
// The GDK window showing a program window; null while it has none.
GdkWindow* GdkWindowOf(WindowId window);
// Makes `dialog` a transient of the program window `owner` (or of the
// program's main window when `owner` is 0), kept above it, full screen
// included. Call before showing the dialog.
void TransientParent(GtkWindow* dialog, WindowId owner);
// Shows `dialog` and iterates the loop until `done()` is true or the
// dialog is destroyed. The keyboard and the pointer are lent to the dialog
// meanwhile, posted messages of the program's windows are still dispatched,
// input to them is held back (their owner is disabled while a modal dialog
// is up), and the grab goes back to the full-screen window after.
void RunModal(GtkWindow* dialog, const std::function<bool()>& done);
// One iteration of GLib's main context (waiting for an event with `block`).
void Iterate(bool block);

}  // namespace plat::desktop
