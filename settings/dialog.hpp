// The settings dialog.
#pragma once

namespace tolvi {

void DialogFrame();

}  // namespace tolvi
