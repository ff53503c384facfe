// Until the snow scene lands, a saver frame draws nothing.
#include "scene/scene.hpp"

namespace tolvi {

void SceneFrame() {}

}  // namespace tolvi
