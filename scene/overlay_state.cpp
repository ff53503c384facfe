#include "scene/overlay_state.hpp"

namespace tolvi {

OverlayState gOverlay;

}  // namespace tolvi
