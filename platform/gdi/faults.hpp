// Faults a test can inject into the software GDI's contexts.
#pragma once

namespace plat::gdi {

struct GdiFaults {
    bool failWindowDC = false;  // GetWindowDC gives no context
    bool failCreateDC = false;  // CreateCompatibleDC gives no context
    int failWindowDcAt = 0;     // the n-th GetWindowDC (1-based) gives none; 0: none
    int failCreateDcAt = 0;     // the n-th CreateCompatibleDC gives none
};
GdiFaults& InjectedGdiFaults();
// Also sets the call counters back to 0.
void ResetGdiFaults();
int WindowDcCalls();
int CreateDcCalls();
// Contexts made and not yet released or deleted, for tests.
int LiveContexts();
// Bitmaps made and not yet deleted (the contexts' own 1 x 1 ones included).
int LiveBitmaps();

}  // namespace plat::gdi
