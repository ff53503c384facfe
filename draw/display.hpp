// Display set-up and release.
#pragma once

#include "draw/display_state.hpp"
#include "platform/display/display.hpp"

namespace tolvi {

namespace voDraw {
// Sets up the display object, primary and back surfaces, Buffer and Screen,
// the pixel format, the sound device and the font record. A width of -1
// takes the default size the start-up recorded. 1 on success, 0 on failure.
int Screen(int width, int height, int placementMode);
}  // namespace voDraw

// Releases everything voDraw::Screen made except the sound objects and the
// font record, restores the display mode, and in full screen minimises the
// main window. Safe to call when nothing was set up, and twice.
void ShutdownDisplay();
// The device probe: true to go on with the next device.
bool ProbeDevice(const plat::dd::DeviceInfo& device);
int CreateSoundDevice();
// Derives gPixelFormat from a surface's masks (never loops on a zero mask).
void DerivePixelFormat(uint32_t redMask, uint32_t greenMask, uint32_t blueMask);

}  // namespace tolvi
