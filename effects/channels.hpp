// Where the colour channels sit, as the per-channel effects need it.
#pragma once

#include <cstdint>

#include "draw/display_state.hpp"
#include "effects/packed.hpp"
#include "effects/surface_access.hpp"

namespace tolvi::fx {

// The native 16-bit fields (5 or 6 bits, not reduced), red, green, blue.
struct NativeFields {
    uint32_t shift[3] = {};
    uint32_t max[3] = {};
};
inline NativeFields CurrentNativeFields() {
    const PixelFormat& f = gPixelFormat;
    return NativeFields{{f.redShift & 31, f.greenShift & 31, f.blueShift & 31}, {f.redMax, f.greenMax, f.blueMax}};
}

// Per-channel values (red, green, blue) laid out by byte of a 32-bit pixel.
template <class T>
struct ByByte {
    T byte[3] = {};
};
template <class T>
ByByte<T> ToBytes(const T (&rgb)[3], ChannelBytes cb) {
    ByByte<T> out;
    out.byte[cb.red] = rgb[0];
    out.byte[cb.green] = rgb[1];
    out.byte[cb.blue] = rgb[2];
    return out;
}

#if TOLVI_FX_SSE2
// The packed weighting of a 16-bit field without moving it: with v the
// field's value at `shift`, the field with the bit just below it set is
// (2v + 1) << (shift - 1), so a high multiply by A gives ((2v + 1) A >> 16)
// << (shift - 1) plus fraction bits; clearing those floors the result, and
// doubling puts it in the field. A field at bit 0 is doubled first instead.
struct InPlaceField {
    __m128i mask{}, low{}, floor{};
    bool atBitZero = false;
};
// Only fields of at most 8 bits that fit the 16-bit pixel: their weighted
// values, and the sum of a blend's two terms, never pass the field's maximum.
inline bool FitsInPlace(const NativeFields& n) {
    for (int c = 0; c < 3; ++c)
        if (n.max[c] > 255 || (n.max[c] << n.shift[c]) > 0xFFFF) return false;
    return true;
}
inline InPlaceField MakeInPlaceField(uint32_t shift, uint32_t max) {
    InPlaceField f;
    f.atBitZero = shift == 0;
    f.mask = _mm_set1_epi16(static_cast<short>(max << shift));
    f.low = _mm_set1_epi16(static_cast<short>(f.atBitZero ? 1 : 1u << (shift - 1)));
    f.floor = _mm_set1_epi16(static_cast<short>(f.atBitZero ? 0xFFFF : ~((1u << (shift - 1)) - 1)));
    return f;
}
// ((2v + 1) x factor) >> 16, floored, still scaled by 2^(shift - 1).
inline __m128i WeightInPlace(__m128i pixels, __m128i factor, const InPlaceField& f) {
    const __m128i field = _mm_and_si128(pixels, f.mask);
    const __m128i odd = _mm_or_si128(f.atBitZero ? _mm_slli_epi16(field, 1) : field, f.low);
    return _mm_and_si128(_mm_mulhi_epu16(odd, factor), f.floor);
}
inline __m128i PlaceInField(__m128i weighted, const InPlaceField& f) {
    return f.atBitZero ? weighted : _mm_slli_epi16(weighted, 1);
}

// Eight 16-bit lanes for two 32-bit pixels: bytes 0..2 take the three
// values, byte 3 takes 0.
inline __m128i PixelLanes(const ByByte<uint16_t>& v) {
    const short b0 = static_cast<short>(v.byte[0]), b1 = static_cast<short>(v.byte[1]),
                b2 = static_cast<short>(v.byte[2]);
    return _mm_setr_epi16(b0, b1, b2, 0, b0, b1, b2, 0);
}
#endif

}  // namespace tolvi::fx
