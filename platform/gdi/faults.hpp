// Faults a test can inject into the software GDI's contexts.
#pragma once

namespace plat::gdi {

struct GdiFaults {
    bool failWindowDC = false;  // GetWindowDC gives no context
    bool failCreateDC = false;  // CreateCompatibleDC gives no context
};
GdiFaults& InjectedGdiFaults();
void ResetGdiFaults();
// Contexts made and not yet released or deleted, for tests.
int LiveContexts();

}  // namespace plat::gdi
