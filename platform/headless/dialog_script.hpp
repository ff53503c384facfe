// Actions on the open dialog for the headless back end (TOLVI_DIALOG), one a
// line, applied in order after a dialog has opened, one per frame pass:
//
//   check ID 0|1|2       a check box is clicked until it holds the state (2: three-state only)
//   slider ID POS        a slider is dragged to POS and let go
//   select ID TEXT       a list's item is chosen by its text (UTF-8, the rest of the line)
//   press ID             a button is clicked (1 OK, 2 Cancel)
//   key Escape|Return    the key is pressed in the dialog
//   close                the dialog's close button (Close to the dialog)
//
// An action on a hidden or disabled control does nothing, as a click would
// not. Blank lines and lines starting with # are skipped; a bad line is
// reported with its number and skipped.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/types.hpp"

namespace plat::headless {

enum class DialogActionKind { Check, Slider, Select, Press, Key, Close };

struct DialogAction {
    DialogActionKind kind = DialogActionKind::Close;
    int id = 0;
    int value = 0;       // Check: the state; Slider: the position
    std::string text;    // Select: the item's text, UTF-8
    uint32_t key = 0;    // Key: the virtual-key code
    int line = 0;
};

std::vector<DialogAction> ParseDialogScript(std::string_view text, std::vector<std::string>& complaints);

// Applies one action to `dialog`. Returns a complaint for an action that
// names what the dialog does not have; empty otherwise.
std::string ApplyDialogAction(const DialogAction& action, WindowId dialog);

// The trace lines of the controls of the dialog that was open last:
// "control ID checked|position|selected VALUE" for check boxes, sliders and lists.
std::vector<std::string> ControlTraceLines();

}  // namespace plat::headless
