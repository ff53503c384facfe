// Keyed copies that map each source pixel's colour: its gray value, or each
// channel scaled by a factor. The destination's old value plays no part.
#include <algorithm>

#include "effects/channels.hpp"
#include "effects/effects.hpp"
#include "effects/packed.hpp"
#include "effects/surface_access.hpp"

namespace tolvi {
namespace {

// Splits each source pixel through ChannelSplit, adds one gray table entry per channel and writes
// the sum into all three fields. A source pixel of 0 is the key and leaves the destination as it
// was.
void GrayRows16(const fx::Block16& b) {
    const PixelTables& t = gPixelTables;
    const auto& split = gPixelTables16.ChannelSplit;
    const PixelFormat& f = gPixelFormat;
    // The mask keeps each count below 32, as shifting a 32-bit value by 32 or more is undefined.
    const uint32_t rp = f.redPos5 & 31, gp = f.greenPos5 & 31, bp = f.bluePos5 & 31;
    for (int j = 0; j < b.height; ++j) {
        const uint16_t* src = b.SrcRow(j);
        uint16_t* dst = b.DstRow(j);
        for (int i = 0; i < b.width; ++i) {
            if (src[i] == 0) continue;
            const uint8_t* v = split[src[i]];
            // The sum goes into the fields unmasked, so the three table entries together must fit
            // a field; a larger sum would spill into the neighbouring channel.
            const uint32_t g = uint32_t{t.GrayRed[v[0]]} + t.GrayGreen[v[1]] + t.GrayBlue[v[2]];
            // With positions 10, 5 and 0, a gray of 3 gives 3072 + 96 + 3 = 0x0C63.
            dst[i] = static_cast<uint16_t>(g << rp | g << gp | g << bp);
        }
    }
}

// Only red and blue need looking up in cb: green is byte 1 in both orders that CurrentChannelBytes
// returns.
void GrayRows32(const fx::Block32& b, fx::ChannelBytes cb) {
    const PixelTables& t = gPixelTables;
    const int rs = 8 * cb.red, bs = 8 * cb.blue;
    for (int j = 0; j < b.height; ++j) {
        const uint32_t* src = b.SrcRow(j);
        uint32_t* dst = b.DstRow(j);
        for (int i = 0; i < b.width; ++i) {
            const uint32_t s = src[i];
            // The key is the whole 32-bit value, so black with a nonzero byte 3 is still drawn.
            if (s == 0) continue;
            // Cut to a byte so that the multiplication below cannot carry from one channel into
            // the next.
            const uint32_t g = (t.GrayRed[s >> rs & 255] + t.GrayGreen[s >> 8 & 255] + t.GrayBlue[s >> bs & 255]) & 255u;
            // The multiplication repeats the gray in the three low bytes: 0x40 becomes 0x404040.
            // Byte 3 comes from the source, not from the destination.
            dst[i] = g * 0x010101u | (s & 0xFF000000);
        }
    }
}

// The cast drops the fraction: 31 at 0.5 is 15.5 and becomes 15. A factor from 0 to 1 keeps the
// result at or below c, so it still fits the field it came from.
inline uint32_t Scaled(uint32_t c, float f) {
    return static_cast<uint32_t>(static_cast<double>(c) * static_cast<double>(f));
}

// Takes each channel out of its native field, scales it and puts it back at the same shift. The
// index c serves both factor and n, so the two must list the channels in the same order. Bits
// outside the fields come out 0.
void ScaleRows16(const fx::Block16& b, const float (&factor)[3]) {
    const fx::NativeFields n = fx::CurrentNativeFields();
    for (int j = 0; j < b.height; ++j) {
        const uint16_t* src = b.SrcRow(j);
        uint16_t* dst = b.DstRow(j);
        for (int i = 0; i < b.width; ++i) {
            const uint32_t s = src[i];
            if (s == 0) continue;
            uint32_t out = 0;
            for (int c = 0; c < 3; ++c) out |= Scaled(s >> n.shift[c] & n.max[c], factor[c]) << n.shift[c];
            dst[i] = static_cast<uint16_t>(out);
        }
    }
}

// One pixel of the packed form, for what the vector loop leaves over. The cap is 255 rather than
// the field's maximum, so the factor itself has to keep a result inside a narrower field.
inline uint16_t PackedScale16(uint32_t s, const fx::NativeFields& n, const uint16_t (&a)[3]) {
    uint32_t out = 0;
    for (int c = 0; c < 3; ++c) out |= std::min<uint32_t>(fx::PackedWeight(s >> n.shift[c] & n.max[c], a[c]), 255) << n.shift[c];
    return static_cast<uint16_t>(out);
}

void ScaleRows16Packed(const fx::Block16& b, const uint16_t (&a)[3]) {
    const fx::NativeFields n = fx::CurrentNativeFields();
#if TOLVI_FX_SSE2
    // When the fields do not fit, the vector loop ends before its first step and the scalar loop
    // takes the whole row.
    const bool vector = fx::FitsInPlace(n);
    fx::InPlaceField field[3];
    __m128i factor[3];
    for (int c = 0; c < 3; ++c) {
        field[c] = fx::MakeInPlaceField(n.shift[c], n.max[c]);
        // The cast only suits the intrinsic's signed parameter; the factor's 16 bits stay the same
        // in all eight lanes.
        factor[c] = _mm_set1_epi16(static_cast<short>(a[c]));
    }
    const __m128i zero = _mm_setzero_si128();
#endif
    for (int j = 0; j < b.height; ++j) {
        const uint16_t* src = b.SrcRow(j);
        uint16_t* dst = b.DstRow(j);
        int i = 0;
#if TOLVI_FX_SSE2
        // Whole groups of eight only, so nothing past the row is read or written: a width of 19
        // gives 16 pixels here and 3 below.
        for (; vector && i + 8 <= b.width; i += 8) {
            const __m128i s = fx::Load(src + i);
            __m128i out = zero;
            for (int c = 0; c < 3; ++c)
                out = _mm_or_si128(out, fx::PlaceInField(fx::WeightInPlace(s, factor[c], field[c]), field[c]));
            // A key scales to 0 in every field; OR brings the destination back.
            fx::Store(dst + i, _mm_or_si128(out, _mm_and_si128(_mm_cmpeq_epi16(s, zero), fx::Load(dst + i))));
        }
#endif
        for (; i < b.width; ++i)
            if (src[i] != 0) dst[i] = PackedScale16(src[i], n, a);
    }
}

// The factors are indexed by byte position, not by colour, so the loop needs no knowledge of the
// channel order.
void ScaleRows32(const fx::Block32& b, const fx::ByByte<float>& factor) {
    for (int j = 0; j < b.height; ++j) {
        const uint32_t* src = b.SrcRow(j);
        uint32_t* dst = b.DstRow(j);
        for (int i = 0; i < b.width; ++i) {
            const uint32_t s = src[i];
            if (s == 0) continue;
            uint32_t out = s & 0xFF000000;
            for (int k = 0; k < 3; ++k) out |= (Scaled(s >> (8 * k) & 255, factor.byte[k]) & 255) << (8 * k);
            dst[i] = out;
        }
    }
}

// Fills only the three low bytes, so byte 3 of the result is 0, where ScaleRows32 keeps the
// source's.
inline uint32_t PackedScale32(uint32_t s, const fx::ByByte<uint16_t>& a) {
    uint32_t out = 0;
    for (int k = 0; k < 3; ++k) out |= std::min<uint32_t>(fx::PackedWeight(s >> (8 * k) & 255, a.byte[k]), 255) << (8 * k);
    return out;
}

// Widens four pixels at a time to 16-bit lanes, weights them and narrows them again; the last one
// to three pixels of a row go through PackedScale32.
void ScaleRows32Packed(const fx::Block32& b, const fx::ByByte<uint16_t>& a) {
#if TOLVI_FX_SSE2
    const __m128i factor = fx::PixelLanes(a);
    const __m128i zero = _mm_setzero_si128();
#endif
    for (int j = 0; j < b.height; ++j) {
        const uint32_t* src = b.SrcRow(j);
        uint32_t* dst = b.DstRow(j);
        int i = 0;
#if TOLVI_FX_SSE2
        for (; i + 4 <= b.width; i += 4) {
            const __m128i s = fx::Load(src + i);
            // Interleaving with zero turns each byte into a 16-bit lane: lo holds pixels 0 and 1,
            // hi holds pixels 2 and 3.
            const __m128i lo = fx::PackedWeight(_mm_unpacklo_epi8(s, zero), factor);
            const __m128i hi = fx::PackedWeight(_mm_unpackhi_epi8(s, zero), factor);
            // A key scales to 0; OR brings the destination back.
            const __m128i keep = _mm_and_si128(_mm_cmpeq_epi32(s, zero), fx::Load(dst + i));
            // The pack clamps each lane to 255, as the scalar form does with min, and puts the
            // four pixels back in their order.
            fx::Store(dst + i, _mm_or_si128(_mm_packus_epi16(lo, hi), keep));
        }
#endif
        for (; i < b.width; ++i)
            if (src[i] != 0) dst[i] = PackedScale32(src[i], a);
    }
}

}  // namespace

int GrayObject(int x, int y, ObjectId source, int left, int top, int right, int bottom) {
    const fx::Layout layout = fx::CurrentLayout();
    // The kernels read the gray tables, so these must be built before DrawCopy runs one.
    if (!gEffectFlags.TablesReady) BuildPixelTables();
    const fx::ChannelBytes cb = fx::CurrentChannelBytes();
    return fx::DrawCopy(
        layout, {x, y, source, left, top, right, bottom}, [](const fx::Block16& b) { GrayRows16(b); },
        [cb](const fx::Block32& b) { GrayRows32(b, cb); });
}

int ScaleObjectRGB(int x, int y, float red, float green, float blue, ObjectId source, int left, int top, int right,
                   int bottom) {
    const fx::Layout layout = fx::CurrentLayout();
    if (!layout.sixteen && !gEffectFlags.TablesReady) BuildPixelTables();
    if (layout.sixteen && !gEffectFlags.ProcessorChecked) DetectPackedPath();
    // Read after the set-up calls above, and once, so that every row of the copy takes the same
    // path.
    const bool packed = gEffectFlags.PackedPath;
    // Clamped before either form is derived, so the packed and the plain kernels start from the
    // same factors.
    const float factor[3] = {fx::ClampUnit(red), fx::ClampUnit(green), fx::ClampUnit(blue)};
    const uint16_t a[3] = {fx::PackedFactor(factor[0]), fx::PackedFactor(factor[1]), fx::PackedFactor(factor[2])};
    const fx::ChannelBytes cb = fx::CurrentChannelBytes();
    // Capturing by reference is enough, since DrawCopy runs the kernel before it returns and keeps
    // neither lambda.
    return fx::DrawCopy(
        layout, {x, y, source, left, top, right, bottom},
        [&](const fx::Block16& b) { packed ? ScaleRows16Packed(b, a) : ScaleRows16(b, factor); },
        [&](const fx::Block32& b) {
            // ToBytes reorders the factors from red, green, blue to byte positions: with red in
            // byte 2, factor[0] must end up there.
            packed ? ScaleRows32Packed(b, fx::ToBytes(a, cb)) : ScaleRows32(b, fx::ToBytes(factor, cb));
        });
}

int ScaleObject(int x, int y, float factor, ObjectId source, int left, int top, int right, int bottom) {
    return ScaleObjectRGB(x, y, factor, factor, factor, source, left, top, right, bottom);
}

}  // namespace tolvi
