// Plain value types shared by every platform service.
#pragma once

#include <cstdint>

namespace plat {

// Left, top, right, bottom; right and bottom exclusive.
struct Rect {
    int32_t left = 0;
    int32_t top = 0;
    int32_t right = 0;
    int32_t bottom = 0;
    int32_t Width() const { return right - left; }
    int32_t Height() const { return bottom - top; }
    bool operator==(const Rect&) const = default;
};

struct Point {
    int32_t x = 0;
    int32_t y = 0;
    bool operator==(const Point&) const = default;
};

// A colour as the system stores it: 0x00BBGGRR.
using Colour = uint32_t;
constexpr Colour Rgb(uint32_t r, uint32_t g, uint32_t b) { return (r & 0xFF) | (g & 0xFF) << 8 | (b & 0xFF) << 16; }
constexpr uint32_t RedOf(Colour c) { return c & 0xFF; }
constexpr uint32_t GreenOf(Colour c) { return c >> 8 & 0xFF; }
constexpr uint32_t BlueOf(Colour c) { return c >> 16 & 0xFF; }
constexpr Colour kInvalidColour = 0xFFFFFFFF;

// A window: 0 is no window. In the desktop back end it carries an X11 window
// id (so a host program's window can be named on the command line); in the
// headless back end it is a number the back end hands out.
using WindowId = uintptr_t;

}  // namespace plat
