// The arithmetic of the packed path, written once. Its results are defined by
// these integer formulas, whatever carries them: SSE2 where the compiler
// offers it, plain integer code elsewhere. Every packed kernel runs a vector
// body over whole groups of pixels and finishes each row with the per-pixel
// forms below, so the two always agree.
#pragma once

#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#define TOLVI_FX_SSE2 1
#endif

namespace tolvi::fx {

// Factors and opacities are meant to lie in 0..1; others (NaN too) are
// taken to the nearer end, so no result can leave its channel.
inline float ClampUnit(float f) { return f >= 0.0f ? (f <= 1.0f ? f : 1.0f) : 0.0f; }

// Packed factor: trunc(32767 x f), the product in double precision.
inline uint16_t PackedFactor(float f) { return static_cast<uint16_t>(32767.0 * static_cast<double>(f)); }

// A channel weighted by a packed factor: ((2c + 1) x A) >> 16. Both paths of
// a blend floor each weighted term on its own, so the packed sum can differ
// by one from the scalar path's floor of the exact sum.
inline uint32_t PackedWeight(uint32_t c, uint32_t factor) { return ((2 * c + 1) * factor) >> 16; }

inline uint32_t SaturatingAddBytes(uint32_t a, uint32_t b) {
    uint32_t out = 0;
    for (int shift = 0; shift < 32; shift += 8) {
        const uint32_t sum = (a >> shift & 0xFF) + (b >> shift & 0xFF);
        out |= (sum > 255 ? 255 : sum) << shift;
    }
    return out;
}

inline uint32_t SaturatingSubBytes(uint32_t a, uint32_t b) {
    uint32_t out = 0;
    for (int shift = 0; shift < 32; shift += 8) {
        const uint32_t x = a >> shift & 0xFF;
        const uint32_t y = b >> shift & 0xFF;
        out |= (x > y ? x - y : 0) << shift;
    }
    return out;
}

constexpr uint32_t kColourBytes = 0x00FFFFFF;

#if TOLVI_FX_SSE2
inline __m128i Select(__m128i mask, __m128i ifSet, __m128i ifClear) {
    return _mm_or_si128(_mm_and_si128(mask, ifSet), _mm_andnot_si128(mask, ifClear));
}
// PackedWeight on eight 16-bit lanes; exact, as (2c + 1) x A stays below 2^32.
inline __m128i PackedWeight(__m128i c, __m128i factor) {
    return _mm_mulhi_epu16(_mm_or_si128(_mm_slli_epi16(c, 1), _mm_set1_epi16(1)), factor);
}
inline __m128i Load(const void* p) { return _mm_loadu_si128(static_cast<const __m128i*>(p)); }
inline void Store(void* p, __m128i v) { _mm_storeu_si128(static_cast<__m128i*>(p), v); }

// Loads and stores of the first 8, 4 or 2 bytes of a register; the lanes
// above them load as 0 and are never stored.
template <int Bytes>
inline __m128i LoadPart(const void* p) {
    if constexpr (Bytes == 16) {
        return Load(p);
    } else if constexpr (Bytes == 8) {
        return _mm_loadl_epi64(static_cast<const __m128i*>(p));
    } else if constexpr (Bytes == 4) {
        uint32_t v;
        __builtin_memcpy(&v, p, 4);
        return _mm_cvtsi32_si128(static_cast<int>(v));
    } else {
        static_assert(Bytes == 2);
        uint16_t v;
        __builtin_memcpy(&v, p, 2);
        return _mm_cvtsi32_si128(v);
    }
}
template <int Bytes>
inline void StorePart(void* p, __m128i v) {
    if constexpr (Bytes == 16) {
        Store(p, v);
    } else if constexpr (Bytes == 8) {
        _mm_storel_epi64(static_cast<__m128i*>(p), v);
    } else if constexpr (Bytes == 4) {
        const uint32_t x = static_cast<uint32_t>(_mm_cvtsi128_si32(v));
        __builtin_memcpy(p, &x, 4);
    } else {
        static_assert(Bytes == 2);
        const uint16_t x = static_cast<uint16_t>(_mm_cvtsi128_si32(v));
        __builtin_memcpy(p, &x, 2);
    }
}

// One row of a packed kernel, written once: whole registers of 16 bytes,
// then one part of 8, 4 and 2 bytes each as the row's length asks, so no
// load or store reaches past the row's last pixel. `op`(source lanes,
// destination lanes) gives the lanes to write; it must treat a pixel the same
// wherever it sits in the register (lanes of a part beyond the row hold 0 and
// are dropped). Width 0 takes the width from `w`; any other is the row's
// width at compile time, so the parts unfold into straight code.
template <class Pixel, int Width, class Op>
inline void PackedRow(const Pixel* src, Pixel* dst, int w, Op&& op) {
    const int bytes = (Width != 0 ? Width : w) * static_cast<int>(sizeof(Pixel));
    int at = 0;
    for (; at + 16 <= bytes; at += 16)
        Store(reinterpret_cast<uint8_t*>(dst) + at,
              op(Load(reinterpret_cast<const uint8_t*>(src) + at), Load(reinterpret_cast<uint8_t*>(dst) + at)));
    const auto part = [&]<int Bytes>() {
        if (bytes - at < Bytes) return;
        const uint8_t* s = reinterpret_cast<const uint8_t*>(src) + at;
        uint8_t* d = reinterpret_cast<uint8_t*>(dst) + at;
        StorePart<Bytes>(d, op(LoadPart<Bytes>(s), LoadPart<Bytes>(d)));
        at += Bytes;
    };
    part.template operator()<8>();
    part.template operator()<4>();
    if constexpr (sizeof(Pixel) == 2) part.template operator()<2>();
}
#endif

}  // namespace tolvi::fx
