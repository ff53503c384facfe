// The mascot overlay is not built yet: its pictures are not loaded, the
// cursor is neither clipped nor placed, and nothing is drawn. The count that
// the key handler raises is left to the frame's erase, which lowers it.
#include "scene/overlay.hpp"

#include "scene/overlay_state.hpp"
#include "settings/settings.hpp"

namespace tolvi {

void LoadOverlay() {}

void PlaceOverlay() {}

void TriggerOverlay() {}

void DrawOverlay() {}

bool OverlayShown() { return gOverlay.OverlayCount != 0 && gSettings.SHOWCAUTION == 1 && gSettings.SAVEAVI == 0; }

plat::Rect OverlayBox() {
    return {gOverlay.OverlayX, gOverlay.OverlayY, gOverlay.OverlayX + 34, gOverlay.OverlayY + 64};
}

}  // namespace tolvi
