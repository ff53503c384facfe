// The objects every part of the snow scene shares.
#pragma once

#include <cstdint>
#include <vector>

#include "draw/object_table.hpp"
#include "platform/display/display.hpp"

namespace tolvi {

struct SceneObjects {
    ObjectId SceneBackground = 0;
    ObjectId WorkBuffer = 0;
    ObjectId RestoreCopy = 0;
    plat::dd::Surface* SavedTarget = nullptr;
    ObjectId FlakeLarge = 0;
    ObjectId FlakeSmall = 0;
    ObjectId DustLarge = 0;
    ObjectId DustSmall = 0;
    ObjectId FramePicture = 0;
    ObjectId SheetLarge = 0;
    ObjectId SheetSmall = 0;
    // The mascot overlay's pictures.
    ObjectId BalloonFrame = 0;
    ObjectId BalloonShadow = 0;
    ObjectId Mascot = 0;
    ObjectId MascotShadow = 0;
    ObjectId KeyHint = 0;
};

extern SceneObjects gScene;

// What the scene drew into its own objects once, kept outside the display so
// a surface loss cannot take it: the treated background and the flake sheets.
struct KeptPicture {
    ObjectId id = 0;
    plat::dd::Surface* surface = nullptr;  // the surface it was taken from
    int pitch = 0;
    int rows = 0;
    std::vector<uint8_t> bytes;
};
struct SceneKeep {
    std::vector<KeptPicture> pictures;
    uint32_t restoresSeen = 0;  // gDisplay.Restores when the pictures were last right
};
extern SceneKeep gSceneKeep;

}  // namespace tolvi
