// The program's built-in bitmaps (resources/bitmaps/*.bmp, compiled in).
#pragma once

#include "platform/gdi/gdi.hpp"

namespace tolvi {

// Ends with an entry whose name is null.
extern const plat::gdi::BuiltinResource kBuiltinBitmaps[];

}  // namespace tolvi
