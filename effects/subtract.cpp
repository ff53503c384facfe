// Keyed darkening by a source: each channel D - S, or D - (S's red), at least 0.
#include "effects/channels.hpp"
#include "effects/effects.hpp"
#include "effects/packed.hpp"
#include "effects/surface_access.hpp"

namespace tolvi {
namespace {

// Shadow: every channel loses the source's red. Sub: each loses its own.
template <bool Shadow>
void SubRows16(const fx::Block16& b) {
    // ChannelSplit turns a 16-bit pixel into the three values that index ChannelSub, so the loop
    // itself does no field arithmetic.
    const auto& t = gPixelTables16;
    for (int j = 0; j < b.height; ++j) {
        const uint16_t* src = b.SrcRow(j);
        uint16_t* dst = b.DstRow(j);
        for (int i = 0; i < b.width; ++i) {
            if (src[i] == 0) continue;
            const uint8_t* s = t.ChannelSplit[src[i]];
            const uint8_t* d = t.ChannelSplit[dst[i]];
            const uint8_t sg = Shadow ? s[0] : s[1], sb = Shadow ? s[0] : s[2];
            // The entries are joined without a shift, so each must already hold its difference at
            // its channel's place in the pixel.
            dst[i] = static_cast<uint16_t>(t.ChannelSub[0][d[0]][s[0]] | t.ChannelSub[1][d[1]][sg] |
                                           t.ChannelSub[2][d[2]][sb]);
        }
    }
}

// Subtracts one byte at a time through SatSub, indexed by destination first and source second;
// swapping them would give S - D. Byte 3 stays the destination's.
template <bool Shadow>
void SubRows32(const fx::Block32& b, fx::ChannelBytes cb) {
    const auto& sat = gPixelTables.SatSub;
    const int rs = 8 * cb.red;
    for (int j = 0; j < b.height; ++j) {
        const uint32_t* src = b.SrcRow(j);
        uint32_t* dst = b.DstRow(j);
        for (int i = 0; i < b.width; ++i) {
            const uint32_t s = src[i];
            if (s == 0) continue;
            const uint32_t d = dst[i];
            uint32_t out = d & 0xFF000000;
            for (int k = 0; k < 3; ++k) {
                // The shadow reads the same red byte for all three k; only this choice depends on
                // the channel order.
                const uint32_t sk = Shadow ? s >> rs & 255 : s >> (8 * k) & 255;
                out |= uint32_t{sat[d >> (8 * k) & 255][sk]} << (8 * k);
            }
            dst[i] = out;
        }
    }
}

// The shadow's packed form takes red by the format's own shift and maximum.
struct RedField {
    // The maximum is applied after the shift, so it is a mask starting at bit 0, not the mask of
    // the field in place.
    uint32_t shift = 0;
    uint32_t max = 0;
};
// Repeats red in the three low bytes: 0x30 becomes 0x303030. The maximum must not exceed 255, or
// the copies would overlap.
inline uint32_t ShadowAmount(uint32_t s, RedField red) {
    const uint32_t k = s >> red.shift & red.max;
    return k | k << 8 | k << 16;
}

// Works on all bytes of a pixel at once. Unlike SubRows32, it leaves byte 3 of a drawn pixel 0; a
// keyed pixel keeps its own.
template <bool Shadow>
void SubRows32Packed(const fx::Block32& b, RedField red) {
#if TOLVI_FX_SSE2
    const __m128i colour = _mm_set1_epi32(static_cast<int>(fx::kColourBytes));
    const __m128i zero = _mm_setzero_si128();
    // The shift is known only at run time, and _mm_srl_epi32 takes its count from a register.
    const __m128i redShift = _mm_cvtsi32_si128(static_cast<int>(red.shift));
    const __m128i redMax = _mm_set1_epi32(static_cast<int>(red.max));
#endif
    for (int j = 0; j < b.height; ++j) {
        const uint32_t* src = b.SrcRow(j);
        uint32_t* dst = b.DstRow(j);
        int i = 0;
#if TOLVI_FX_SSE2
        for (; i + 4 <= b.width; i += 4) {
            const __m128i s = fx::Load(src + i);
            const __m128i d = fx::Load(dst + i);
            // For Sub the source serves as it is; its byte 3 is subtracted too, but the mask below
            // discards that result.
            __m128i amount = s;
            if constexpr (Shadow) {
                const __m128i k = _mm_and_si128(_mm_srl_epi32(s, redShift), redMax);
                amount = _mm_or_si128(_mm_or_si128(k, _mm_slli_epi32(k, 8)), _mm_slli_epi32(k, 16));
            }
            // Under a key the amount is 0 and D comes back whole, byte 3 included.
            const __m128i mask = _mm_or_si128(_mm_cmpeq_epi32(s, zero), colour);
            // The subtraction stops at 0 in each byte, so 0x10 - 0x30 gives 0 and borrows nothing
            // from the next channel.
            fx::Store(dst + i, _mm_and_si128(_mm_subs_epu8(d, amount), mask));
        }
#endif
        for (; i < b.width; ++i) {
            const uint32_t s = src[i];
            if (s == 0) continue;
            // The tail must clear byte 3 as the vector loop does, or the last pixels of a row
            // would differ from the rest.
            dst[i] = fx::SaturatingSubBytes(dst[i], Shadow ? ShadowAmount(s, red) : s) & fx::kColourBytes;
        }
    }
}

template <bool Shadow>
int Subtract(const fx::CopyArgs& args) {
    const fx::Layout layout = fx::CurrentLayout();
    // The shadow builds no tables in the 16-bit layout; the split it reads
    // there comes from display set-up.
    if ((!Shadow || !layout.sixteen) && !gEffectFlags.TablesReady) BuildPixelTables();
    // Matters to the 32-bit kernels only; the 16-bit layout goes through the tables either way.
    const bool packed = gEffectFlags.PackedPath;
    const fx::ChannelBytes cb = fx::CurrentChannelBytes();
    // The mask keeps the shift below 32, as ShadowAmount needs.
    const RedField red{gPixelFormat.redShift & 31, gPixelFormat.redMax};
    return fx::DrawCopy(
        layout, args, [](const fx::Block16& b) { SubRows16<Shadow>(b); },
        [&](const fx::Block32& b) { packed ? SubRows32Packed<Shadow>(b, red) : SubRows32<Shadow>(b, cb); });
}

}  // namespace

int SubObject(int x, int y, ObjectId source, int left, int top, int right, int bottom) {
    return Subtract<false>({x, y, source, left, top, right, bottom});
}

int ShadowObject(int x, int y, ObjectId source, int left, int top, int right, int bottom) {
    return Subtract<true>({x, y, source, left, top, right, bottom});
}

}  // namespace tolvi
