// The objects every part of the snow scene shares.
#pragma once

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

}  // namespace tolvi
