/*
 * Holds the colour arithmetic and pixel storage that the copy routines build on. A raw value is
 * split into fields by its layout's masks, widened to 8 bits a channel, and narrowed again for the
 * target layout; 8-bit values go through a palette instead. PixelConverter chooses among passing
 * values through, per-channel tables and a slower general route when it is constructed, so the
 * buffers' layouts and palettes must not change while it is in use.
 */
#include "platform/gdi/pixels.hpp"

#include <bit>
#include <cstring>
#include <new>

namespace plat {
namespace {

struct Channel {
    uint32_t mask = 0;
    int shift = 0;
    int bits = 0;
};

// The field's lowest bit and the run of ones from there. Every pixel that is
// encoded or decoded asks for it, so it counts bits in one instruction.
Channel ChannelOf(uint32_t mask) {
    Channel c;
    c.mask = mask;
    // An absent channel keeps shift and bits at 0. Without this return the shift would be 32,
    // which is undefined for a 32-bit value.
    if (mask == 0) return c;
    c.shift = std::countr_zero(mask);
    // Mask 0x07E0 gives shift 5 and bits 6.
    c.bits = std::countr_one(mask >> c.shift);
    return c;
}

// 5 and 6 bit fields widen by repeating their top bits (v5 -> v5<<3 | v5>>2).
uint32_t Widen(uint32_t v, int bits) {
    if (bits <= 0) return 0;
    if (bits >= 8) return (v >> (bits - 8)) & 0xFF;
    uint32_t r = v << (8 - bits);
    // Each pass doubles the number of filled bits. The 5-bit value 10101 becomes 10101000 and then
    // 10101101, so a full field widens to 255 and not 248.
    for (int s = bits; s < 8; s *= 2) r |= r >> s;
    return r & 0xFF;
}

uint32_t Narrow(uint32_t v8, int bits) {
    if (bits <= 0) return 0;
    if (bits >= 8) return v8 << (bits - 8);
    // Dropping the low bits undoes Widen: 10101101 >> 3 is 10101 again.
    return v8 >> (8 - bits);
}

// Uses squared distance over the three channels. Ties keep the lowest index, an exact match ends
// the search, and entries past 255 are ignored because an 8-bit pixel cannot name them.
uint32_t NearestEntry(const std::vector<Colour>& palette, Colour colour) {
    uint32_t best = 0;
    int64_t bestDistance = INT64_MAX;
    for (size_t i = 0; i < palette.size() && i < 256; ++i) {
        const int64_t dr = static_cast<int64_t>(RedOf(palette[i])) - RedOf(colour);
        const int64_t dg = static_cast<int64_t>(GreenOf(palette[i])) - GreenOf(colour);
        const int64_t db = static_cast<int64_t>(BlueOf(palette[i])) - BlueOf(colour);
        const int64_t d = dr * dr + dg * dg + db * db;
        if (d < bestDistance) {
            bestDistance = d;
            best = static_cast<uint32_t>(i);
            if (d == 0) break;
        }
    }
    return best;
}

const std::vector<Colour>& DefaultPalette() {
    static const std::vector<Colour> palette = GreyRampPalette();
    return palette;
}

// A missing or empty palette falls back to one shared grey ramp, built on first use.
const std::vector<Colour>& PaletteOr(const std::vector<Colour>* palette) {
    return palette && !palette->empty() ? *palette : DefaultPalette();
}

}  // namespace

std::vector<Colour> GreyRampPalette() {
    std::vector<Colour> palette(256);
    for (uint32_t i = 0; i < 256; ++i) palette[i] = Rgb(i, i, i);
    return palette;
}

uint32_t RawMask(const PixelLayout& layout) {
    switch (layout.bitsPerPixel) {
    case 8: return 0xFF;
    case 16: return 0xFFFF;
    default: return 0xFFFFFFFF;
    }
}

uint32_t EncodeColour(const PixelLayout& layout, Colour colour, const std::vector<Colour>* palette) {
    if (layout.bitsPerPixel == 8) return NearestEntry(PaletteOr(palette), colour & 0xFFFFFF);
    const Channel r = ChannelOf(layout.redMask), g = ChannelOf(layout.greenMask), b = ChannelOf(layout.blueMask);
    const uint32_t raw = (Narrow(RedOf(colour), r.bits) << r.shift) | (Narrow(GreenOf(colour), g.bits) << g.shift) |
                         (Narrow(BlueOf(colour), b.bits) << b.shift);
    return raw & RawMask(layout);
}

Colour DecodeColour(const PixelLayout& layout, uint32_t value, const std::vector<Colour>* palette) {
    if (layout.bitsPerPixel == 8) {
        const auto& entries = PaletteOr(palette);
        value &= 0xFF;
        // An index beyond a short palette decodes to black.
        return value < entries.size() ? entries[value] & 0xFFFFFF : 0;
    }
    const Channel r = ChannelOf(layout.redMask), g = ChannelOf(layout.greenMask), b = ChannelOf(layout.blueMask);
    return Rgb(Widen((value & r.mask) >> r.shift, r.bits), Widen((value & g.mask) >> g.shift, g.bits),
               Widen((value & b.mask) >> b.shift, b.bits));
}

bool PixelBuffer::Allocate(int w, int h, const PixelLayout& l) {
    if (w <= 0 || h <= 0 || w > kMaxSide || h > kMaxSide) return false;
    if (l.bitsPerPixel != 8 && l.bitsPerPixel != 16 && l.bitsPerPixel != 32) return false;
    const size_t rowBytes = static_cast<size_t>(w) * static_cast<size_t>(l.bitsPerPixel / 8);
    // Rounds up to a multiple of 4: three 16-bit pixels take 6 bytes and get a pitch of 8.
    const size_t rowPitch = (rowBytes + 3) & ~static_cast<size_t>(3);
    std::vector<uint8_t> fresh;
    try {
        fresh.assign(rowPitch * static_cast<size_t>(h), 0);
    } catch (const std::bad_alloc&) {
        return false;
    }
    // Members change only once the new memory exists, so a refused size or failed allocation
    // leaves the old picture whole.
    bytes.swap(fresh);
    width = w;
    height = h;
    pitch = static_cast<int>(rowPitch);
    layout = l;
    if (l.bitsPerPixel == 8) {
        // A palette set before the call is kept, which SetWindowPixels relies on to pass on the
        // desktop's.
        if (palette.empty()) palette = GreyRampPalette();
    } else {
        palette.clear();
    }
    return true;
}

uint32_t PixelBuffer::RawAt(int x, int y) const {
    // Coordinates outside read as 0, which is also a valid pixel value, so callers that care must
    // use Contains first.
    if (!Contains(x, y) || bytes.empty()) return 0;
    const uint8_t* p = Row(y) + static_cast<size_t>(x) * BytesPerPixel();
    switch (layout.bitsPerPixel) {
    case 8: return *p;
    case 16: {
        uint16_t v;
        std::memcpy(&v, p, 2);
        return v;
    }
    default: {
        uint32_t v;
        std::memcpy(&v, p, 4);
        return v;
    }
    }
}

void PixelBuffer::SetRaw(int x, int y, uint32_t value) {
    if (!Contains(x, y) || bytes.empty()) return;
    uint8_t* p = Row(y) + static_cast<size_t>(x) * BytesPerPixel();
    switch (layout.bitsPerPixel) {
    case 8: *p = static_cast<uint8_t>(value); break;
    case 16: {
        const uint16_t v = static_cast<uint16_t>(value);
        std::memcpy(p, &v, 2);
        break;
    }
    default: std::memcpy(p, &value, 4); break;
    }
}

PixelConverter::PixelConverter(const PixelBuffer& from, const PixelBuffer& to) : from_(&from), to_(&to) {
    // Equal 8-bit layouts are not enough, since indices keep their meaning only under equal
    // palettes.
    identity_ = from.layout == to.layout && (from.layout.bitsPerPixel != 8 || from.palette == to.palette);
    const uint32_t fromMasks[3] = {from.layout.redMask, from.layout.greenMask, from.layout.blueMask};
    const uint32_t toMasks[3] = {to.layout.redMask, to.layout.greenMask, to.layout.blueMask};
    for (int i = 0; i < 3; ++i) {
        const Channel f = ChannelOf(fromMasks[i]), t = ChannelOf(toMasks[i]);
        fromFields_[i] = {f.mask, f.shift, f.bits};
        toFields_[i] = {t.mask, t.shift, t.bits};
    }
    tabled_ = !identity_ && from.layout.bitsPerPixel != 8 && to.layout.bitsPerPixel != 8;
    for (int i = 0; i < 3 && tabled_; ++i) {
        // A source field wider than 8 bits would overrun the 256 entries, so such layouts go to
        // Slow instead.
        if (fromFields_[i].bits > 8 || toFields_[i].bits > 8) tabled_ = false;
        // From 5-6-5 to X8R8G8B8, red has 32 entries and entry 0x15 holds 0xAD0000. A channel with
        // no bits has the single entry 0.
        const uint32_t count = 1u << fromFields_[i].bits;
        for (uint32_t v = 0; v < count && tabled_; ++v)
            tables_[i][v] = Narrow(Widen(v, fromFields_[i].bits), toFields_[i].bits) << toFields_[i].shift;
    }
}

uint32_t PixelConverter::Slow(uint32_t raw) const {
    if (from_->layout.bitsPerPixel != 8 && to_->layout.bitsPerPixel != 8) {
        uint32_t out = 0;
        for (int i = 0; i < 3; ++i) {
            const Field& f = fromFields_[i];
            const Field& t = toFields_[i];
            out |= Narrow(Widen((raw & f.mask) >> f.shift, f.bits), t.bits) << t.shift;
        }
        return out & RawMask(to_->layout);
    }
    // Encoding to 8 bits may search the whole palette, so the last result is remembered and runs
    // of equal pixels cost one search.
    if (cached_ && raw == lastIn_) return lastOut_;
    lastIn_ = raw;
    lastOut_ = EncodeColour(to_->layout, DecodeColour(from_->layout, raw, &from_->palette), &to_->palette);
    cached_ = true;
    return lastOut_;
}

}  // namespace plat
