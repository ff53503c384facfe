// The lookup tables of the pixel effects and the processor check that picks
// the packed path.
#include <algorithm>

#include "effects/effects.hpp"
#include "platform/system/cpu.hpp"

namespace tolvi {

PixelTables gPixelTables;
PixelTables16 gPixelTables16;
EffectFlags gEffectFlags;

void BuildPixelTables() {
    PixelTables& t = gPixelTables;
    for (int n = 0; n < 512; ++n) t.SatAdd[n] = static_cast<uint8_t>(std::min(n, 255));
    for (int a = 0; a < 256; ++a)
        for (int b = 0; b < 256; ++b) t.SatSub[a][b] = static_cast<uint8_t>(std::max(a - b, 0));
    // Products in double precision, truncated toward zero.
    for (int n = 0; n < 256; ++n) {
        t.GrayRed[n] = static_cast<uint8_t>(static_cast<int>(n * 0.3));
        t.GrayGreen[n] = static_cast<uint8_t>(static_cast<int>(n * 0.59));
        t.GrayBlue[n] = static_cast<uint8_t>(static_cast<int>(n * 0.11));
    }
    gEffectFlags.TablesReady = true;
    if (!gEffectFlags.ProcessorChecked) DetectPackedPath();
}

bool DetectPackedPath() {
    bool packed = false;
    if (plat::CpuIdAvailable()) {
        uint32_t regs[4] = {};
        plat::CpuId(0, regs);
        if (regs[0] != 0) {
            plat::CpuId(1, regs);
            packed = (regs[3] >> 23 & 1) != 0;  // EDX bit 23: MMX
        }
    }
    gEffectFlags.PackedPath = packed;
    gEffectFlags.ProcessorChecked = true;
    return packed;
}

namespace {

// A channel value reduced to five bits: 6-bit channels lose their lowest bit.
uint8_t Reduced(uint32_t value, uint32_t max) { return static_cast<uint8_t>(max == 63 ? value >> 1 : value); }

}  // namespace

PackedFields16 PackedFieldsOf(const PixelFormat& format) {
    PackedFields16 p;
    const uint32_t shift[3] = {format.redShift, format.greenShift, format.blueShift};
    const uint32_t max[3] = {format.redMax, format.greenMax, format.blueMax};
    const uint32_t pos5[3] = {format.redPos5, format.greenPos5, format.bluePos5};
    if (shift[2] != 0) return p;
    uint32_t known = 0, reduced = 0, high = 0;
    for (int c = 0; c < 3; ++c) {
        if (max[c] != 31 && max[c] != 63) return p;
        if (shift[c] > 16 || pos5[c] != shift[c] + (max[c] == 63 ? 1 : 0) || pos5[c] + 5 > 16) return p;
        const uint32_t field = max[c] << shift[c];
        if ((known & field) != 0) return p;
        known |= field;
        reduced |= 31u << pos5[c];
        high |= 16u << pos5[c];
    }
    p.usable = true;
    p.known = static_cast<uint16_t>(known);
    p.reduced = static_cast<uint16_t>(reduced);
    p.high = static_cast<uint16_t>(high);
    return p;
}

void BuildPixelTables16(const PixelFormat& format) {
    PixelTables16& t = gPixelTables16;
    for (auto& entry : t.ChannelSplit) entry[0] = entry[1] = entry[2] = 0;
    // Reduced values must stay in 0..31, the range the sum and difference
    // tables are indexed with, and fields must fit a 16-bit index; a format
    // that is no 16-bit one (or none at all) leaves the split table empty.
    const auto reducible = [](uint32_t max) { return max <= 31 || max == 63; };
    const bool fits = format.redShift < 16 && format.greenShift < 16 && reducible(format.redMax) &&
                      reducible(format.greenMax) && reducible(format.blueMax);
    if (fits) {
        for (uint32_t r = 0; r <= format.redMax && (r << format.redShift) < 65536; ++r)
            for (uint32_t g = 0; g <= format.greenMax; ++g)
                for (uint32_t b = 0; b <= format.blueMax; ++b) {
                    // The blue field is taken to begin at bit 0.
                    const uint32_t index = (r << format.redShift) + (g << format.greenShift) + b;
                    if (index >= 65536) break;
                    uint8_t* entry = t.ChannelSplit[index];
                    entry[0] = Reduced(r, format.redMax);
                    entry[1] = Reduced(g, format.greenMax);
                    entry[2] = Reduced(b, format.blueMax);
                }
    }
    t.Packed = PackedFieldsOf(format);
    const uint32_t pos5[3] = {format.redPos5, format.greenPos5, format.bluePos5};
    for (int channel = 0; channel < 3; ++channel)
        for (int i = 0; i < 32; ++i)
            for (int j = 0; j < 32; ++j) {
                const uint32_t shift = pos5[channel] & 31;
                t.ChannelAdd[channel][i][j] = static_cast<uint16_t>(std::min(i + j, 31) << shift);
                t.ChannelSub[channel][i][j] = static_cast<uint16_t>(std::max(i - j, 0) << shift);
            }
}

bool UsesPixelTables16(int depth) { return depth == 15 || depth == 16; }

}  // namespace tolvi
