// The software display's own records, shared by its source files.
#pragma once

#include "platform/display/display.hpp"

namespace plat::dd {

int NextCreateSurfaceCall();  // counts a CreateSurface call and returns its number
bool LockFails();             // counts a Lock call; true when an injected fault refuses it
bool SurfaceDcFails();        // the same for a surface's GetDC

// A surface over `shared` pixels (a window-mode primary is the desktop
// itself) or, with null, over pixels of its own of that size and layout.
// Null when they cannot be had.
Surface* MakeSurface(PixelBuffer* shared, int width, int height, const PixelLayout& layout, bool primary,
                     bool systemMemory);
Clipper* MakeClipper();

}  // namespace plat::dd
