// Plain arithmetic of the desktop back end: where a picture lands on the
// screen, how a screen point maps back into it, how its pixels widen, which
// key a key symbol is.
#pragma once

#include <cstdint>

#include "platform/types.hpp"

namespace plat::desktop {

// The largest block of `screenWidth` x `screenHeight` that holds a picture of
// `width` x `height` with its aspect kept, centred (black bars beside it).
Rect FitInside(int width, int height, int screenWidth, int screenHeight);
// A point of the screen in the picture shown on `shown`, kept inside it.
Point IntoPicture(int x, int y, const Rect& shown, int width, int height);
// The picture's point (x, y) on the screen: the centre of the block it covers.
Point OntoScreen(int x, int y, const Rect& shown, int width, int height);
// The four margins of `screen` around `picture` (some may be empty):
// top, bottom, left, right.
void Margins(const Rect& picture, int screenWidth, int screenHeight, Rect out[4]);

// A 5-6-5 pixel widened to 8-8-8, each field's top bits repeated below it
// (as the pixel converter widens them); a row of `count` of them, eight at a
// time where the machine has SSE2.
uint32_t Expand565(uint32_t v);
void Expand565Row(const uint16_t* in, uint32_t* out, int count);

// The virtual-key code of an X key symbol taken without modifiers (level 0
// of its key); 0 for keys the program does not know.
uint32_t VirtualKeyOf(unsigned long keysym);

}  // namespace plat::desktop
