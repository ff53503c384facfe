#include "scene/flake_field.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>

#include "draw/display_state.hpp"
#include "draw/object_table.hpp"
#include "scene/scene_objects.hpp"
#include "settings/settings.hpp"

namespace tolvi {

FlakeField gFlakeField;
MotionTables gMotion;

namespace {

constexpr int32_t kOne = 65536;

// rand() mod n, with a screen or picture that came out empty giving 0
// instead of a division by zero.
int RandomBelow(int n) { return n > 0 ? std::rand() % n : (std::rand(), 0); }

struct GroupSize {
    int32_t w16;
    int32_t h16;
};

GroupSize SizeOf(ObjectId id) {
    return {static_cast<int32_t>(gObjects[id].width) * kOne, static_cast<int32_t>(gObjects[id].height) * kOne};
}

// Speeds of the settings file have no upper limit: a table entry or a step
// beyond the 32-bit range saturates. Such a flake crosses the screen in one
// frame either way.
int32_t Saturate(double v) {
    if (!(v > -2147483648.0)) return std::numeric_limits<int32_t>::min();  // NaN too
    if (v >= 2147483647.0) return std::numeric_limits<int32_t>::max();
    return static_cast<int32_t>(v);
}
int32_t Saturate(int64_t v) {
    return static_cast<int32_t>(
        std::clamp<int64_t>(v, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

bool IsSmall(FlakeGroup group) { return group == FlakeGroup::SmallFlakes || group == FlakeGroup::SmallDust; }

// A flake that left at the right comes back just left of the left edge, one
// that fully left at the left comes back just beyond the right edge. The
// left rule adds one band width; a flake that moved further than that in
// one frame is taken round as often as it takes, like the right rule does.
int32_t WrapHorizontally(int64_t x, int32_t w16, int32_t screen16) {
    const int64_t band = static_cast<int64_t>(screen16) + w16;
    if (band <= 0) return Saturate(x);
    if (x > screen16) {
        x = (x + w16) % band - w16;
    } else if (x < -w16) {
        x += band;
        if (x < -w16) x = ((x + w16) % band + band) % band - w16;
    }
    return Saturate(x);
}

void AdvancePhase(int i) {
    int phase = gFlakeField.FlakePhase[i] + 1;
    if (phase >= 360) phase -= 360;
    gFlakeField.FlakePhase[i] = static_cast<int16_t>(phase);
}

}  // namespace

int SceneSnowSize() { return std::clamp(gSettings.SNOWSIZE, 1, kLargestSnowSize); }

void InitFlakeField() {
    const int n = std::clamp(gSettings.SNOWNUM, 0, kMaxFlakeUnit);
    gFlakeField.FlakeCount = n;
    const int w = gDisplay.ScreenWidth;
    const int h = gDisplay.ScreenHeight;
    const int w0 = gObjects[gScene.FlakeLarge].width;
    for (int i = 0; i < 200 * n; ++i) {
        gFlakeField.FlakeX[i] = (RandomBelow(w + w0) - w0) * kOne;
        gFlakeField.FlakeY[i] = RandomBelow(h) * kOne;
        gFlakeField.FlakePhase[i] = static_cast<int16_t>(std::rand() % 360);
    }
}

void BuildMotionTables() {
    const float m = gSettings.MoveFactor;
    const float f = gSettings.FallFactor;
    MotionTables& t = gMotion;
    for (int a = 0; a < 360; ++a) {
        const double c = std::cos(a * kDegreeFactor);
        t.SwayLarge[a] = Saturate(65536.0 * c * m);
        t.SwaySmall[a] = Saturate(65536.0 * (c * 0.5) * m);
        t.FallSmall[a] = static_cast<int32_t>(65536.0 * (c * 0.5)) + 65536;
        t.FallLarge[a] = static_cast<int32_t>(65536.0 * c) + 131072;
    }
    for (int a = 0; a < 360; ++a) {
        t.FallSmall[a] = Saturate(static_cast<double>(static_cast<float>(t.FallSmall[a]) * f));
        t.FallLarge[a] = Saturate(static_cast<double>(static_cast<float>(t.FallLarge[a]) * f));
    }
    if (gSettings.BLOWUP == 1) {
        for (int a = 0; a < 360; ++a) {
            const double c = std::cos(a * kDegreeFactor);
            const float d = static_cast<float>(static_cast<int32_t>(65536.0 * c)) - 32768.0f * m;
            t.FallLarge[a] = Saturate(static_cast<double>(static_cast<float>(t.FallLarge[a]) + d));
            t.FallSmall[a] = Saturate(static_cast<double>(t.FallSmall[a] + d * 0.5));
        }
    }
    // Bigger flakes move proportionally faster.
    const float s = std::sqrt(static_cast<float>(SceneSnowSize()));
    for (int32_t* table : {t.SwayLarge, t.SwaySmall, t.FallSmall, t.FallLarge}) {
        for (int a = 0; a < 360; ++a) table[a] = Saturate(static_cast<double>(static_cast<float>(table[a]) * s));
    }
    t.WindAngle = std::rand() % 360;
}

void StepWind() {
    gMotion.WindFlip = !gMotion.WindFlip;
    if (gMotion.WindFlip) gMotion.WindAngle = (gMotion.WindAngle + 1) % 360;
}

void MoveFlakes(FlakeGroup group) {
    const bool small = IsSmall(group);
    const int32_t* sway = small ? gMotion.SwaySmall : gMotion.SwayLarge;
    const int32_t* fall = small ? gMotion.FallSmall : gMotion.FallLarge;
    const int64_t wind = static_cast<int64_t>(gMotion.SwayLarge[gMotion.WindAngle]) * (small ? 1 : 2);
    const GroupSize size = SizeOf(small ? gScene.FlakeSmall : gScene.FlakeLarge);
    const int32_t screenW16 = gDisplay.ScreenWidth * kOne;
    const int32_t screenH16 = gDisplay.ScreenHeight * kOne;
    const int n = gFlakeField.FlakeCount;
    const int end = small ? SmallFlakesEnd(n) : LargeFlakesEnd(n);
    for (int i = small ? SmallFlakesBegin(n) : LargeFlakesBegin(n); i < end; ++i) {
        AdvancePhase(i);
        int64_t x = gFlakeField.FlakeX[i];
        int32_t& y = gFlakeField.FlakeY[i];
        const int phase = gFlakeField.FlakePhase[i];
        if (y >= screenH16) {
            y = -size.h16;
        } else if (y < -size.h16) {
            // Only a rising flake (BLOWUP) gets out at the top.
            y = screenH16 - kOne;
        } else {
            x += sway[phase] + wind;
            y = Saturate(static_cast<int64_t>(y) + fall[phase]);
        }
        gFlakeField.FlakeX[i] = WrapHorizontally(x, size.w16, screenW16);
    }
}

void ComputeDustDrift(FlakeGroup group) {
    const float widthShare = static_cast<float>(gSettings.WIDTH) / 640.0f;
    gMotion.DustDrift = Saturate(65536.0 * (IsSmall(group) ? 0.5 : 1.0) * widthShare);
}

void MoveDust(int i, FlakeGroup group) {
    const bool small = IsSmall(group);
    const ObjectId picture = small ? gScene.FlakeSmall : gScene.FlakeLarge;
    const GroupSize size = SizeOf(picture);
    const int32_t screenW16 = gDisplay.ScreenWidth * kOne;
    const int32_t screenH16 = gDisplay.ScreenHeight * kOne;
    AdvancePhase(i);
    int32_t& x = gFlakeField.FlakeX[i];
    int32_t& y = gFlakeField.FlakeY[i];
    // Wrapped in 64 bits: sway and drift saturate, their sum may not fit.
    if (y < screenH16) {
        x = WrapHorizontally(static_cast<int64_t>(x) + gMotion.SwayLarge[gFlakeField.FlakePhase[i]] + gMotion.DustDrift,
                             size.w16, screenW16);
        y += small ? kOne / 2 : kOne;
    } else {
        const int w = gObjects[picture].width;
        x = WrapHorizontally(static_cast<int64_t>(RandomBelow(gDisplay.ScreenWidth + w) - w) * kOne, size.w16, screenW16);
        y = -static_cast<int32_t>(gObjects[picture].height) * kOne;
    }
}

}  // namespace tolvi
