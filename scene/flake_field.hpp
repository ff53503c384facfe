// The flake field: a fixed population of flakes in four groups, moved once a
// frame by table look-ups in 16.16 fixed point.
#pragma once

#include <cstdint>

namespace tolvi {

// Degrees to radians, as the saver has always converted them (3.141592 / 180,
// a hair below pi / 180: the tables depend on it, e.g. cos(180) > -1).
constexpr double kDegreeFactor = 0.01745328888888889;

constexpr int kMaxFlakeUnit = 100;                // largest N
constexpr int kMaxFlakes = 200 * kMaxFlakeUnit;  // 200 entries per unit

struct FlakeField {
    int FlakeCount = 0;  // the flake-count unit N
    int32_t FlakeX[kMaxFlakes] = {};  // 16.16, top-left of the flake's cell
    int32_t FlakeY[kMaxFlakes] = {};
    int16_t FlakePhase[kMaxFlakes] = {};  // degrees 0..359
};

struct MotionTables {
    int32_t SwayLarge[360] = {};  // large flakes and both dust groups; also the wind
    int32_t SwaySmall[360] = {};
    int32_t FallSmall[360] = {};
    int32_t FallLarge[360] = {};
    int WindAngle = 0;
    bool WindFlip = false;
    int32_t DustDrift = 0;  // sideways drift of the dust group being drawn, set by ComputeDustDrift
};

// The flake size factor SNOWSIZE as the scene uses it. The settings file only
// keeps it at 1 or more; the scene also caps it, so that a wild value cannot
// overflow the motion tables or ask for pictures no surface can hold.
constexpr int kLargestSnowSize = 16;
int SceneSnowSize();

extern FlakeField gFlakeField;
extern MotionTables gMotion;

enum class FlakeGroup { SmallFlakes, SmallDust, LargeFlakes, LargeDust };

// Index ranges of the groups for a unit N: [begin, end).
inline int SmallFlakesBegin(int /*n*/) { return 0; }
inline int SmallFlakesEnd(int n) { return 119 * n; }
inline int SmallDustBegin(int n) { return 119 * n; }
inline int SmallDustEnd(int n) { return 120 * n; }
inline int LargeFlakesBegin(int n) { return 120 * n; }
inline int LargeFlakesEnd(int n) { return 199 * n; }
inline int LargeDustBegin(int n) { return 199 * n; }
inline int LargeDustEnd(int n) { return 200 * n; }

inline int GroupBegin(FlakeGroup g, int n) {
    switch (g) {
    case FlakeGroup::SmallFlakes: return SmallFlakesBegin(n);
    case FlakeGroup::SmallDust: return SmallDustBegin(n);
    case FlakeGroup::LargeFlakes: return LargeFlakesBegin(n);
    case FlakeGroup::LargeDust: return LargeDustBegin(n);
    }
    return 0;
}
inline int GroupEnd(FlakeGroup g, int n) {
    switch (g) {
    case FlakeGroup::SmallFlakes: return SmallFlakesEnd(n);
    case FlakeGroup::SmallDust: return SmallDustEnd(n);
    case FlakeGroup::LargeFlakes: return LargeFlakesEnd(n);
    case FlakeGroup::LargeDust: return LargeDustEnd(n);
    }
    return 0;
}

// Places 200N flakes at random (three rand() draws each: x, y, phase).
// N is the kept SNOWNUM, limited to 0..kMaxFlakeUnit.
void InitFlakeField();
// The four cosine tables from the settings, then a random wind angle.
void BuildMotionTables();
// Once a frame, before any group moves.
void StepWind();
// Moves every flake of the small or the large flake group.
void MoveFlakes(FlakeGroup group);
// The drift of a dust group for this frame (into gMotion.DustDrift).
void ComputeDustDrift(FlakeGroup group);
// Moves one grain of a dust group with the drift ComputeDustDrift set.
void MoveDust(int index, FlakeGroup group);

}  // namespace tolvi
