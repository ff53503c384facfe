// The mascot overlay that answers the user's touch when the mouse or the keys
// do not end the saver.
#pragma once

#include "platform/types.hpp"

namespace tolvi {

void LoadOverlay();     // the overlay pictures and the cursor clip, at start-up
void PlaceOverlay();    // cursor and overlay to the screen's centre, on the first frame
void TriggerOverlay();  // the mouse trigger, every frame
void DrawOverlay();     // into the target, every frame it is shown

// Shown in this frame: counted up, cautions on, and no movie being recorded.
bool OverlayShown();
// The box the overlay covers, restored after every frame it was shown in.
plat::Rect OverlayBox();

}  // namespace tolvi
