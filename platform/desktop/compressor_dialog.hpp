// The compressor choice of a recording as a GTK 3 dialog: the compressors in
// a list, the quality, a key frame every n frames and a data rate (each only
// where the selected compressor has it), OK and Cancel.
// Only files inside platform/desktop/ (and its tests) include this header.
#pragma once

#include <gtk/gtk.h>

#include <functional>

#include "platform/avi/avi.hpp"

namespace plat::desktop {

// Shows `dialog` and iterates until `done()` (or the dialog is destroyed).
using ModalRunner = std::function<void(GtkWindow* dialog, const std::function<bool()>& done)>;

// Shows the choice with `choice` as its start, through `runModal`. True on OK
// with `choice` filled in; false on Cancel, Escape or the window closed.
bool RunCompressorDialog(const avi::BitmapFormat& input, avi::CompressorChoice& choice, const ModalRunner& runModal);

// A modal run on GTK's own loop, for a program without the back end's loop.
void RunOnGtkLoop(GtkWindow* dialog, const std::function<bool()>& done);

// Makes the desktop back end answer the choice with this dialog, over the
// program window that asks (its modal loop, kept above the full screen).
void UseCompressorDialog();

}  // namespace plat::desktop
