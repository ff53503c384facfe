#include "settings/settings.hpp"

namespace tolvi {

Settings gSettings;

}  // namespace tolvi
