// A headless 640 x 480 32-bit display with a black background object and the
// scene's records at their start values, for building and drawing sheets.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "draw/blit.hpp"
#include "draw/objects.hpp"
#include "resources/builtin.hpp"
#include "scene/flake_field.hpp"
#include "scene/flake_sheets.hpp"
#include "scene/scene.hpp"
#include "scene/scene_objects.hpp"
#include "settings/settings.hpp"
#include "tests/system/draw_fixture.hpp"

namespace tolvi::sheetstest {

constexpr int kW = 640, kH = 480;

class SheetsFixture : public drawtest::DrawFixture {
protected:
    void SetUp() override {
        DrawFixture::SetUp();
        // A fatal ASSERT inside a called function returns only from that function, so each stage
        // is checked here before the next one builds on it.
        if (HasFatalFailure()) return;
        Windowed(kW, kH);
        if (HasFatalFailure()) return;
        // The object is as large as the client area. Both it and the target are cleared, because
        // tests sum the target's brightness and count on 0 where nothing was drawn.
        gScene.SceneBackground = voDraw::CreateObject(kW, kH, 1);
        ClearObject(gScene.SceneBackground);
        ClearTargetRect(0, 0, kW, kH);
    }

    // The flake pictures from the program's own resources.
    void LoadBuiltinFlakes() {
        plat::gdi::SetBuiltinResources(kBuiltinBitmaps);
        LoadFlakes();
    }
    // Looks the four names up in the resources set last, so the caller must set its resources
    // first, as both loaders here do.
    void LoadFlakes() {
        gScene.FlakeLarge = voDraw::LoadObject("TOLVI_L", 1);
        gScene.FlakeSmall = voDraw::LoadObject("TOLVI_S", 1);
        gScene.DustLarge = voDraw::LoadObject("TOLVI_ANIM_L", 1);
        gScene.DustSmall = voDraw::LoadObject("TOLVI_ANIM_S", 1);
    }
    // Flakes and strips of one colour each.
    void LoadSolidFlakes(plat::Colour large, plat::Colour small) {
        // The strips hold eight frames side by side: 8 x 8 pixels gives 64 x 8, and 4 x 4 gives 32
        // x 4.
        SetResources({{"TOLVI_L", drawtest::SolidBmp24(8, 8, large)},
                      {"TOLVI_S", drawtest::SolidBmp24(4, 4, small)},
                      {"TOLVI_ANIM_L", drawtest::SolidBmp24(64, 8, large)},
                      {"TOLVI_ANIM_S", drawtest::SolidBmp24(32, 4, small)}});
        LoadFlakes();
    }

    static plat::Colour PixelOf(ObjectId id, int x, int y) { return ColourOfRaw(drawtest::RawPixel(gObjects[id].surface, x, y)); }
    static plat::Colour TargetPixel(int x, int y) { return ColourOfRaw(drawtest::RawPixel(gDisplay.TargetSurface, x, y)); }
    // Takes red from bits 16 to 23, green from 8 to 15 and blue from 0 to 7, and drops the top
    // byte: 0x00FF8000 gives 255, 128, 0.
    static plat::Colour ColourOfRaw(uint32_t raw) { return plat::Rgb(raw >> 16 & 0xFF, raw >> 8 & 0xFF, raw & 0xFF); }

    // An entry counts as used while its name is not empty. Tests compare the count before and
    // after a step to see that temporary objects were released.
    static int UsedObjects() {
        int used = 0;
        for (const DrawObject& entry : gObjects) used += entry.name[0] != '\0';
        return used;
    }
};

}  // namespace tolvi::sheetstest
