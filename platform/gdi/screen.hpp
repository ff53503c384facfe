// The screen as the program sees it, kept in memory by the platform.
//
// The desktop back end fills `desktop` from the real screen and shows what is
// presented; the headless back end fills it from TOLVI_SCREEN/TOLVI_DESKTOP
// and writes the last presented picture as TOLVI_SNAPSHOT.
#pragma once

#include "platform/gdi/pixels.hpp"
#include "platform/types.hpp"

namespace plat {

struct VirtualScreen {
    PixelBuffer desktop;     // the desktop's picture; the desktop window's context draws here
    int desktopDepth = 32;   // the depth the desktop reports: 8, 16, 24 or 32
    bool modeSet = false;    // a full-screen display mode is in force
    int modeWidth = 0;
    int modeHeight = 0;
    int modeDepth = 0;
};

VirtualScreen& Screen();
// Makes a black desktop of that size and depth (24 and 32 hold four bytes a
// pixel, 16 is 5-6-5, 8 has a grey-ramp palette). False for unusable values.
bool ResetScreen(int width, int height, int depth);
// The depth a window context reports now: the mode's while one is set.
int CurrentDepth();

// Pixels of windows that have their own (a preview's host window); the
// desktop window's are the desktop. Null for windows without pixels.
PixelBuffer* WindowPixels(WindowId window);
bool SetWindowPixels(WindowId window, int width, int height);  // black, the screen's layout
void DropWindowPixels(WindowId window);

// What was last put on show: the primary surface after a presentation, or a
// window's pixels after a copy into its context. Null before anything.
void NotePresented(const PixelBuffer* picture);
const PixelBuffer* LastPresented();
// How many times a picture was put on show; a back end that shows them on a
// real screen compares it with the count it showed last.
uint64_t PresentationCount();
// Called by owners of pixels before they free or reallocate them: if they
// were the last presented picture, a copy is kept in their place.
void RetirePresented(const PixelBuffer* picture);

}  // namespace plat
