// Pixel memory shared by bitmaps, device contexts and display surfaces.
//
// Formats: 8 bits with a palette, 16 bits (5-6-5 or 5-5-5 by the masks) and
// 32 bits X8R8G8B8. A 24-bit display mode also holds four bytes a pixel.
// Conversions follow the usual GDI rules: 8 -> 5/6 bits by truncation,
// 5/6 -> 8 bits by repeating the top bits.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/types.hpp"

namespace plat {

struct PixelLayout {
    int bitsPerPixel = 32;      // 8, 16 or 32 (bytes a pixel: 1, 2, 4)
    uint32_t redMask = 0x00FF0000;
    uint32_t greenMask = 0x0000FF00;
    uint32_t blueMask = 0x000000FF;
    bool operator==(const PixelLayout&) const = default;
};
constexpr PixelLayout kLayout565{16, 0xF800, 0x07E0, 0x001F};
constexpr PixelLayout kLayout555{16, 0x7C00, 0x03E0, 0x001F};
constexpr PixelLayout kLayoutX8R8G8B8{32, 0x00FF0000, 0x0000FF00, 0x000000FF};
constexpr PixelLayout kLayout8{8, 0, 0, 0};

// The raw value a colour (0x00BBGGRR) takes in a layout, and back.
// For 8 bits the nearest palette entry is chosen.
uint32_t EncodeColour(const PixelLayout& layout, Colour colour, const std::vector<Colour>* palette = nullptr);
Colour DecodeColour(const PixelLayout& layout, uint32_t value, const std::vector<Colour>* palette = nullptr);

// A block of pixels. Rows are `pitch` bytes apart; pitch is a multiple of 4.
struct PixelBuffer {
    int width = 0;
    int height = 0;
    int pitch = 0;
    PixelLayout layout{};
    std::vector<Colour> palette;  // 8-bit layouts only
    std::vector<uint8_t> bytes;

    // Sizes above kMaxSide (or zero/negative) are refused: false, nothing allocated.
    bool Allocate(int w, int h, const PixelLayout& l);
    uint8_t* Row(int y) { return bytes.data() + static_cast<size_t>(y) * pitch; }
    const uint8_t* Row(int y) const { return bytes.data() + static_cast<size_t>(y) * pitch; }
    int BytesPerPixel() const { return layout.bitsPerPixel / 8; }
    bool Contains(int x, int y) const { return x >= 0 && y >= 0 && x < width && y < height; }
    uint32_t RawAt(int x, int y) const;
    void SetRaw(int x, int y, uint32_t value);
    Colour ColourAt(int x, int y) const { return DecodeColour(layout, RawAt(x, y), &palette); }
    void SetColour(int x, int y, Colour c) { SetRaw(x, y, EncodeColour(layout, c, &palette)); }
};
constexpr int kMaxSide = 16384;

}  // namespace plat
