// The desktop's picture from the desktop portal (org.freedesktop.portal.
// Screenshot on the session bus), for Wayland sessions, where an X11 client's
// root window does not hold what the screen shows.
//
// The request is not interactive. Its answer is awaited for at most the given
// time; the picture file the portal names (a local file: URI) is loaded with
// the same checks as every picture file, scaled to the buffer's size, and
// deleted when the portal made it during this request (a file that was there
// before is the user's and stays). The session bus is reached through a
// connection of the call's own, closed before it returns.
#pragma once

#include <string>

#include "platform/gdi/pixels.hpp"

namespace plat::portal {

enum class PortalAnswer {
    Picture,    // `into` holds the desktop's picture
    Missing,    // no session bus, or no portal on it
    Refused,    // the portal answered without a picture (denied, cancelled, failed)
    TimedOut,   // no answer in time
    Unusable,   // the answer named no picture that could be read
};

// `into` must be allocated at the size wanted; it is only written on Picture.
// `why` says what went wrong otherwise.
PortalAnswer PortalScreenshot(PixelBuffer& into, std::string& why, int timeoutMs = 2000);

}  // namespace plat::portal
