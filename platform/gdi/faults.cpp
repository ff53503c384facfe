#include "platform/gdi/faults.hpp"

namespace plat::gdi {

GdiFaults& InjectedGdiFaults() {
    static GdiFaults faults;
    return faults;
}

void ResetGdiFaults() { InjectedGdiFaults() = GdiFaults{}; }

}  // namespace plat::gdi
