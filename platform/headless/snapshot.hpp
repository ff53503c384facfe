// Writes a picture as an RGB PNG file (TOLVI_SNAPSHOT).
#pragma once

#include <string>

#include "platform/gdi/pixels.hpp"

namespace plat::headless {

bool WriteSnapshot(const std::string& path, const PixelBuffer& picture, std::string& error);

}  // namespace plat::headless
