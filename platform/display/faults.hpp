// Faults a test (or the headless back end) can inject into the software
// display and the sound device.
#pragma once

namespace plat::dd {

struct Faults {
    bool refuseCreate = false;          // CreateDisplay fails
    bool refuseCooperativeLevel = false;
    int refuseDepth = 0;                // SetDisplayMode with this depth fails
    int failCreateSurfaceAt = 0;        // the n-th CreateSurface (1-based) fails; 0: none
    bool failLocks = false;             // every Lock fails
    int failLockAt = 0;                 // the n-th Lock (1-based) fails; 0: none
    int failSurfaceDcAt = 0;            // the n-th GetDC of a surface fails; 0: none
    bool failVerticalBlank = false;
    bool noBltStretch = false;          // the caps report no stretching
    bool failSound = false;             // the sound device cannot be made
    bool failCreateClipper = false;
    bool failClipperSetWindow = false;
    bool failSetClipper = false;        // SetClipper on any surface fails
    bool failGetPixelFormat = false;    // GetPixelFormat on any surface fails
    bool failEnumModes = false;         // EnumDisplayModes fails
};
Faults& InjectedFaults();
void ResetFaults();
// Every surface reports loss until restored.
void LoseAllSurfaces();
// Counters for tests.
int LiveSurfaces();
int CreateSurfaceCalls();
int LockCalls();
int SurfaceDcCalls();

}  // namespace plat::dd
