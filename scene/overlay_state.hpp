// Where and for how long the mascot overlay shows. The key handler of the
// window procedure restarts it; the scene counts it down and draws it.
#pragma once

namespace tolvi {

struct OverlayState {
    int OverlayCount = 0;  // frames left to show; 0: hidden
    int OverlayX = 0;
    int OverlayY = 0;
};

extern OverlayState gOverlay;

}  // namespace tolvi
