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
// Eight 16-bit lanes for two 32-bit pixels: bytes 0..2 take the three
// values, byte 3 takes 0.
inline __m128i PixelLanes(const ByByte<uint16_t>& v) {
    const short b0 = static_cast<short>(v.byte[0]), b1 = static_cast<short>(v.byte[1]),
                b2 = static_cast<short>(v.byte[2]);
    return _mm_setr_epi16(b0, b1, b2, 0, b0, b1, b2, 0);
}
#endif

}  // namespace tolvi::fx
