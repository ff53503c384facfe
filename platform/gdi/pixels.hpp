// Pixel memory shared by bitmaps, device contexts and display surfaces.
//
// Formats: 8 bits with a palette, 16 bits (5-6-5 or 5-5-5 by the masks) and
// 32 bits X8R8G8B8. A 24-bit display mode also holds four bytes a pixel.
// Conversions follow the usual GDI rules: 8 -> 5/6 bits by truncation,
// 5/6 -> 8 bits by repeating the top bits.
#pragma once

#include <cstddef>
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

// The 256 greys (entry i is Rgb(i, i, i)) that 8-bit buffers start with.
std::vector<Colour> GreyRampPalette();

// Turns raw values of one layout into raw values of another, through the
// colour they stand for. Same layouts (and palettes) pass values unchanged.
class PixelConverter {
public:
    PixelConverter(const PixelBuffer& from, const PixelBuffer& to);
    uint32_t operator()(uint32_t raw) const {
        if (identity_) return raw;
        if (tabled_) {
            return tables_[0][(raw & fromFields_[0].mask) >> fromFields_[0].shift] |
                   tables_[1][(raw & fromFields_[1].mask) >> fromFields_[1].shift] |
                   tables_[2][(raw & fromFields_[2].mask) >> fromFields_[2].shift];
        }
        return Slow(raw);
    }
    bool Identity() const { return identity_; }

private:
    uint32_t Slow(uint32_t raw) const;
    struct Field {
        uint32_t mask = 0;
        int shift = 0;
        int bits = 0;
    };
    const PixelBuffer* from_;
    const PixelBuffer* to_;
    bool identity_ = false;
    Field fromFields_[3], toFields_[3];
    // Per source channel: each field value mapped to its bits in the destination.
    bool tabled_ = false;
    uint32_t tables_[3][256];  // filled only when tabled_; left unset otherwise (built per copy)
    mutable uint32_t lastIn_ = 0, lastOut_ = 0;
    mutable bool cached_ = false;
};

// Block copies shared by contexts and surfaces. All of them clip against
// both buffers (and `dstClip` when given, in destination coordinates) and
// never touch memory outside. With `srcKey`, source pixels of that raw value
// are skipped.
void CopyPixels(PixelBuffer& dst, int dx, int dy, const PixelBuffer& src, int sx, int sy, int width, int height,
                const Rect* dstClip = nullptr, const uint32_t* srcKey = nullptr);
// Scaled copy of the source block (sx, sy, sw, sh) onto (dx, dy, dw, dh). A
// negative size mirrors along that axis. Plain sampling takes the source
// pixel under each destination pixel's centre; averaging weighs every source
// pixel by the area it shares with the destination pixel.
enum class Sampling { Nearest, AreaAverage };
void StretchPixels(PixelBuffer& dst, int dx, int dy, int dw, int dh, const PixelBuffer& src, int sx, int sy, int sw,
                   int sh, Sampling sampling, const Rect* dstClip = nullptr, const uint32_t* srcKey = nullptr);
void FillPixels(PixelBuffer& dst, const Rect& area, uint32_t raw);
// The largest raw value of a layout (0xFF, 0xFFFF or 0xFFFFFFFF).
uint32_t RawMask(const PixelLayout& layout);

}  // namespace plat
