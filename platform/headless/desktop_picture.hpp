// What the headless screen shows as the desktop: a picture file scaled to
// fill it, or a test picture drawn here.
#pragma once

#include <string>

#include "platform/gdi/pixels.hpp"

namespace plat::headless {

// A desktop-like picture (gradient, windows with title bars, icons, a task
// bar, lines of "text") of any size; the same for the same size and layout.
void DrawTestPicture(PixelBuffer& into);

// Loads a BMP or PNG file, scaled to the buffer's size. On failure the buffer
// is left as it was and `error` says why.
bool LoadDesktopPicture(const std::string& path, PixelBuffer& into, std::string& error);

}  // namespace plat::headless
