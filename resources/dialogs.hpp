// The program's dialog templates (CP932 texts).
#pragma once

#include "platform/window/dialog.hpp"

namespace tolvi {

constexpr int kSettingsDialogId = 101;

// Ends with a null entry; hand it to plat::SetDialogTemplates.
extern const plat::DialogTemplate* const kBuiltinDialogs[];

}  // namespace tolvi
