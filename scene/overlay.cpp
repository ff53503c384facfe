// The mascot overlay: when the mouse or the keys do not end the saver, a
// touch brings up the mascot at the pointer with a speech balloon that shows
// which key does. It casts a shadow on the snow, its key picture jitters, and
// its first and last frames are translucent. The frame's presentation erases
// its box again (scene_frame.cpp).
#include "scene/overlay.hpp"

#include <cstdlib>

#include "draw/blit.hpp"
#include "draw/display_state.hpp"
#include "draw/object_table.hpp"
#include "draw/objects.hpp"
#include "effects/effects.hpp"
#include "scene/overlay_state.hpp"
#include "scene/scene_objects.hpp"
#include "settings/settings.hpp"
#include "shell/shell.hpp"

namespace tolvi {
namespace {

constexpr float kTranslucent = 0.7f;

int Width(ObjectId id) { return gObjects[id].width; }
int Height(ObjectId id) { return gObjects[id].height; }

}  // namespace

void LoadOverlay() {
    gScene.BalloonFrame = voDraw::LoadObject("FUKIDASHI_WAKU_L", 1);
    gScene.BalloonShadow = voDraw::LoadObject("FUKIDASHI_SHADOW_L", 1);
    gScene.Mascot = voDraw::LoadObject(gSettings.MARINE == 1 ? "tolvi_L01_Mask_ico" : "tolvi_L01_ico", 1);
    gScene.MascotShadow = voDraw::LoadObject("tolvi_L01_SHADOW_ico", 1);
    gScene.KeyHint = voDraw::LoadObject(gSettings.CHECKKEYBOARD != 0 ? "KEY_L" : "KEY_ESC_L", 2);
    // The pointer, and with it an overlay placed there, stays where the
    // balloon and the mascot below it fit on the screen.
    ClipCursorTo(0, 0, gDisplay.ScreenWidth - Width(gScene.BalloonFrame),
                 gDisplay.ScreenHeight - Height(gScene.BalloonFrame) - Height(gScene.Mascot));
}

void PlaceOverlay() {
    const int w = gDisplay.ScreenWidth;
    const int h = gDisplay.ScreenHeight;
    gInput.MouseX = w / 2;
    gInput.MouseY = h / 2;
    const int x = w / 2 - Width(gScene.BalloonShadow) / 2;
    const int y = h / 2 - Height(gScene.BalloonShadow);
    SetCursorInWindow(x, y);
    // The placement itself is no movement of the user's.
    gInput.MouseX = gInput.PrevMouseX = x;
    gInput.MouseY = gInput.PrevMouseY = y;
    gOverlay.OverlayX = x;
    gOverlay.OverlayY = y;
}

void TriggerOverlay() {
    if (gSettings.CHECKMOUSE != 0 || gSettings.SAVEAVI != 0) return;
    const bool active = gInput.MouseDX != 0 || gInput.MouseDY != 0 || gInput.LeftDown != 0 || gInput.RightDown != 0;
    // While the mouse keeps moving the overlay holds and follows it; in its
    // last six frames it runs out whatever the mouse does.
    if (!active || (gOverlay.OverlayCount != 0 && gOverlay.OverlayCount <= 6)) return;
    gOverlay.OverlayCount = gOverlay.OverlayCount == 0 ? 10 : 9;
    gOverlay.OverlayX = gInput.MouseX;
    gOverlay.OverlayY = gInput.MouseY;
}

void DrawOverlay() {
    if (!OverlayShown()) return;
    const int x = gOverlay.OverlayX;
    const int y = gOverlay.OverlayY;
    const ObjectId balloon = gScene.BalloonFrame;
    const ObjectId mascot = gScene.Mascot;
    const int wB = Width(balloon);
    const int hB = Height(balloon);
    ShadowObject(x, y, gScene.BalloonShadow, 0, 0, Width(gScene.BalloonShadow), Height(gScene.BalloonShadow));
    ShadowObject(x, y + hB, gScene.MascotShadow, 0, 0, Width(gScene.MascotShadow), Height(gScene.MascotShadow));
    // Two separate draws, the vertical one first.
    const int jy = 2 * (std::rand() % 2);
    const int jx = 2 * (std::rand() % 2);
    // The key picture goes first, cut to the balloon, so the outline lies over it.
    if (gOverlay.OverlayCount == 10 || gOverlay.OverlayCount == 1) {
        const float a = kTranslucent;
        BlendObjectRGB(x + jx, y + jy, a, a, a, gScene.KeyHint, 0, 0, wB, hB);
        BlendObjectRGB(x, y, a, a, a, balloon, 0, 0, wB, hB);
        BlendObjectRGB(x, y + hB, a, a, a, mascot, 0, 0, Width(mascot), Height(mascot));
    } else {
        CopyKeyed(x + jx, y + jy, gScene.KeyHint, 0, 0, wB, hB);
        CopyKeyed(x, y, balloon, 0, 0, wB, hB);
        CopyKeyed(x, y + hB, mascot, 0, 0, Width(mascot), Height(mascot));
    }
}

bool OverlayShown() { return gOverlay.OverlayCount != 0 && gSettings.SHOWCAUTION == 1 && gSettings.SAVEAVI == 0; }

plat::Rect OverlayBox() {
    return {gOverlay.OverlayX, gOverlay.OverlayY, gOverlay.OverlayX + 34, gOverlay.OverlayY + 64};
}

}  // namespace tolvi
