// The wallpaper painter is not built yet: every wallpaper behaves as one that
// cannot be loaded, so no picture is made and the desktop picture is off for
// the run (the file is not written).
#include "settings/settings.hpp"
#include "settings/wallpaper.hpp"

namespace tolvi {

int RenderWallpaper() {
    gSettings.USEDESKTOP = 0;
    return 1;
}

}  // namespace tolvi
