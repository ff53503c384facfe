// The desktop's picture in a Wayland session. X11 clients there run under
// XWayland, whose root window does not hold what the screen shows, so the
// picture comes from the desktop portal instead; when the portal is missing,
// refuses or is slow, the user's wallpaper (win.ini, else the desktop's own
// settings) is painted at the screen's size, and without one the picture is
// black. One line on standard error says which picture it is.
#pragma once

#include "platform/gdi/pixels.hpp"

namespace plat::portal {

// WAYLAND_DISPLAY is set and not empty, or XDG_SESSION_TYPE is "wayland".
bool WaylandSession();

enum class WaylandPicture { Screenshot, Wallpaper, Black };

// Fills `into`, allocated by the caller at the screen's size and layout.
WaylandPicture CaptureWaylandDesktop(PixelBuffer& into, int portalTimeoutMs = 2000);

// The user's wallpaper as the desktop paints it, at the buffer's size: the
// desktop colour under the 8 x 8 pattern (drawn in black), and the picture
// stretched over it (WallpaperStyle 1), tiled from the top-left corner
// (TileWallpaper 1) or centred. False, with the buffer untouched, when there
// is no wallpaper picture or it cannot be loaded.
bool PaintUserWallpaper(PixelBuffer& into);

}  // namespace plat::portal
