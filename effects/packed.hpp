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
#endif

}  // namespace tolvi::fx
