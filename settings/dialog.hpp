// The settings dialog (dialog 101): the current settings in its controls, OK
// saves them and Cancel leaves the file alone; both end the run.
#pragma once

#include <cstdint>

#include "platform/types.hpp"

namespace tolvi {

// 1 when the dialog was made, 0 when one is open already.
int OpenDialog(int resourceId);
void InitDialog();
void ReadDialog();
// The frame routine of the settings run: keeps the dependent controls enabled
// and shown, and ends the run once the dialog is gone.
void DialogFrame();
intptr_t DialogProc(plat::WindowId dialog, uint32_t message, uintptr_t wparam, intptr_t lparam);
void RequestDialogClose();
// 1 when the display's mode list was read into the resolution list.
int ListDisplayModes();

}  // namespace tolvi
