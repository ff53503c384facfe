// Painting the desktop wallpaper into the desktop capture.
#pragma once

namespace tolvi {

int RenderWallpaper();

}  // namespace tolvi
