// The display the drawing library draws with, and its pixel format.
#pragma once

#include <cstdint>

#include "platform/display/display.hpp"
#include "platform/gdi/gdi.hpp"
#include "platform/sound/sound.hpp"
#include "platform/types.hpp"

namespace tolvi {

struct DisplayState {
    plat::dd::Display* display = nullptr;
    plat::dd::Surface* primary = nullptr;
    plat::dd::Surface* back = nullptr;
    plat::dd::Clipper* clipper = nullptr;
    bool FullScreen = true;
    int DisplayDepth = 16;
    int ScreenWidth = 0;
    int ScreenHeight = 0;
    bool Accelerated3D = false;
    bool CanStretch = false;
    bool WaitVBlank = true;
    bool SoundReady = false;
    plat::sound::Device* sound = nullptr;
    plat::sound::Buffer* primarySound = nullptr;
    plat::dd::Surface* TargetSurface = nullptr;
    plat::Rect ClipRect{};
    plat::Rect SourceRect{};
    plat::Rect PresentRect{};
    plat::gdi::LogFont* fontRecord = nullptr;  // the 60-byte font record
    // How often RestoreSurfaces has run: drawn objects come back from a loss
    // with junk in them, so their owners watch this to draw them again.
    uint32_t Restores = 0;
};

struct PixelFormat {
    uint32_t redMask = 0, greenMask = 0, blueMask = 0;
    uint32_t redShift = 0, greenShift = 0, blueShift = 0;
    uint32_t redMax = 0, greenMax = 0, blueMax = 0;
    uint32_t redPos5 = 0, greenPos5 = 0, bluePos5 = 0;
};

extern DisplayState gDisplay;
extern PixelFormat gPixelFormat;

// Bits per pixel of the main window's device context: the pixel effects pick
// their layout by it at every call.
int DesktopDepth();

}  // namespace tolvi
