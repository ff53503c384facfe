// Blends by opacity: D = S x a + D x (1 - a) per channel. BlendObject takes
// every pixel; BlendObjectRGB is keyed and has an opacity per channel.
#include <algorithm>

#include "effects/channels.hpp"
#include "effects/effects.hpp"
#include "effects/packed.hpp"
#include "effects/surface_access.hpp"

namespace tolvi {
namespace {

// Opacity a and its complement b = 1 - a rounded to single precision, and
// their packed forms.
struct Opacity {
    // Both lie in 0..1 once MakeOpacity has filled them.
    float a = 0, b = 0;
    // Range 0..32767. Each is truncated on its own, so their sum can fall short of 32767: opacity
    // 0.5 gives 16383 twice.
    uint16_t packedA = 0, packedB = 0;
};
// Clamping comes first, so the complement is taken from a value already in 0..1; NaN ends up as
// opacity 0.
Opacity MakeOpacity(float value) {
    Opacity o;
    o.a = fx::ClampUnit(value);
    o.b = 1.0f - o.a;
    o.packedA = fx::PackedFactor(o.a);
    o.packedB = fx::PackedFactor(o.b);
    return o;
}

// Both products and their sum in double precision, truncated toward zero.
inline uint32_t Blended(uint32_t s, uint32_t d, const Opacity& o) {
    return static_cast<uint32_t>(static_cast<double>(s) * o.a + static_cast<double>(d) * o.b);
}
// Each term is floored before the sum, so 255 over 255 at opacity 0.5 gives 127 + 127 = 254, where
// Blended gives 255. The two limits mirror the saturating add and byte pack of the 32-bit vector
// loop.
inline uint32_t PackedBlended(uint32_t s, uint32_t d, uint32_t a, uint32_t b) {
    const uint32_t lane = std::min<uint32_t>(fx::PackedWeight(s, a) + fx::PackedWeight(d, b), 65535);
    return std::min<uint32_t>(lane, 255);
}

// Works on the full native fields, so green keeps its sixth bit. In 5-6-5 at opacity 0.5, 0xF800
// over 0x001F gives red 15 and blue 15, stored as 0x780F. Bits outside the three fields are
// written as 0.
template <bool Keyed>
void BlendRows16(const fx::Block16& b, const Opacity (&o)[3]) {
    const fx::NativeFields n = fx::CurrentNativeFields();
    for (int j = 0; j < b.height; ++j) {
        const uint16_t* src = b.SrcRow(j);
        uint16_t* dst = b.DstRow(j);
        for (int i = 0; i < b.width; ++i) {
            const uint32_t s = src[i], d = dst[i];
            // The key is the whole pixel being 0; the destination then stays untouched.
            if (Keyed && s == 0) continue;
            uint32_t out = 0;
            for (int c = 0; c < 3; ++c)
                out |= Blended(s >> n.shift[c] & n.max[c], d >> n.shift[c] & n.max[c], o[c]) << n.shift[c];
            dst[i] = static_cast<uint16_t>(out);
        }
    }
}

template <bool Keyed>
void BlendRows16Packed(const fx::Block16& b, const Opacity (&o)[3]) {
    const fx::NativeFields n = fx::CurrentNativeFields();
#if TOLVI_FX_SSE2
    // When the fields do not fit, the vector loop is skipped and the per-pixel loop below handles
    // the row from i = 0.
    const bool vector = fx::FitsInPlace(n);
    fx::InPlaceField field[3];
    __m128i fa[3], fb[3];
    for (int c = 0; c < 3; ++c) {
        field[c] = fx::MakeInPlaceField(n.shift[c], n.max[c]);
        fa[c] = _mm_set1_epi16(static_cast<short>(o[c].packedA));
        fb[c] = _mm_set1_epi16(static_cast<short>(o[c].packedB));
    }
    const __m128i zero = _mm_setzero_si128();
#endif
    for (int j = 0; j < b.height; ++j) {
        const uint16_t* src = b.SrcRow(j);
        uint16_t* dst = b.DstRow(j);
        int i = 0;
#if TOLVI_FX_SSE2
        // i carries over into the per-pixel loop: a width of 19 takes two groups here and leaves
        // three pixels.
        for (; vector && i + 8 <= b.width; i += 8) {
            const __m128i s = fx::Load(src + i);
            const __m128i d = fx::Load(dst + i);
            __m128i out = zero;
            for (int c = 0; c < 3; ++c) {
                // Both terms are already floored, so no fraction bits carry into the sum. Red 31
                // over 31 at opacity 0.5 is 15.75 twice: floored first it gives 30, as
                // PackedBlended does, while adding first would give 31.
                const __m128i sum = _mm_add_epi16(fx::WeightInPlace(s, fa[c], field[c]), fx::WeightInPlace(d, fb[c], field[c]));
                out = _mm_or_si128(out, fx::PlaceInField(sum, field[c]));
            }
            // All eight lanes are blended, then those with a zero source get their old destination
            // back.
            if constexpr (Keyed) out = fx::Select(_mm_cmpeq_epi16(s, zero), d, out);
            fx::Store(dst + i, out);
        }
#endif
        for (; i < b.width; ++i) {
            const uint32_t s = src[i], d = dst[i];
            if (Keyed && s == 0) continue;
            uint32_t out = 0;
            for (int c = 0; c < 3; ++c)
                out |= PackedBlended(s >> n.shift[c] & n.max[c], d >> n.shift[c] & n.max[c], o[c].packedA, o[c].packedB)
                       << n.shift[c];
            dst[i] = static_cast<uint16_t>(out);
        }
    }
}

// Opacities are indexed by byte position, not by colour, so the loop needs no channel shifts.
template <bool Keyed>
void BlendRows32(const fx::Block32& b, const fx::ByByte<Opacity>& o) {
    for (int j = 0; j < b.height; ++j) {
        const uint32_t* src = b.SrcRow(j);
        uint32_t* dst = b.DstRow(j);
        for (int i = 0; i < b.width; ++i) {
            const uint32_t s = src[i], d = dst[i];
            // The test covers all 32 bits: a black pixel with a nonzero top byte is still blended.
            if (Keyed && s == 0) continue;
            // The top byte is taken from the source here; the packed path writes 0 there.
            uint32_t out = s & 0xFF000000;
            for (int k = 0; k < 3; ++k)
                out |= (Blended(s >> (8 * k) & 255, d >> (8 * k) & 255, o.byte[k]) & 255) << (8 * k);
            dst[i] = out;
        }
    }
}

template <bool Keyed>
void BlendRows32Packed(const fx::Block32& b, const fx::ByByte<Opacity>& o) {
#if TOLVI_FX_SSE2
    // a holds the source factors and c the destination factors.
    fx::ByByte<uint16_t> a, c;
    for (int k = 0; k < 3; ++k) {
        a.byte[k] = o.byte[k].packedA;
        c.byte[k] = o.byte[k].packedB;
    }
    // The fourth lane of each pixel has factor 0, which clears the top byte just as the per-pixel
    // loop does.
    const __m128i fa = fx::PixelLanes(a), fb = fx::PixelLanes(c);
    const __m128i zero = _mm_setzero_si128();
#endif
    for (int j = 0; j < b.height; ++j) {
        const uint32_t* src = b.SrcRow(j);
        uint32_t* dst = b.DstRow(j);
        int i = 0;
#if TOLVI_FX_SSE2
        for (; i + 4 <= b.width; i += 4) {
            const __m128i s = fx::Load(src + i);
            const __m128i d = fx::Load(dst + i);
            // Bytes are widened to 16-bit lanes for the multiply: lo holds the first two pixels,
            // hi the other two.
            const __m128i lo = _mm_adds_epu16(fx::PackedWeight(_mm_unpacklo_epi8(s, zero), fa),
                                              fx::PackedWeight(_mm_unpacklo_epi8(d, zero), fb));
            const __m128i hi = _mm_adds_epu16(fx::PackedWeight(_mm_unpackhi_epi8(s, zero), fa),
                                              fx::PackedWeight(_mm_unpackhi_epi8(d, zero), fb));
            // Lanes stay below 511, so the signed pack saturates at 255 as it should.
            __m128i out = _mm_packus_epi16(lo, hi);
            // Compared as 32-bit lanes, so a pixel is kept or replaced as a whole.
            if constexpr (Keyed) out = fx::Select(_mm_cmpeq_epi32(s, zero), d, out);
            fx::Store(dst + i, out);
        }
#endif
        for (; i < b.width; ++i) {
            const uint32_t s = src[i], d = dst[i];
            if (Keyed && s == 0) continue;
            uint32_t out = 0;
            for (int k = 0; k < 3; ++k)
                out |= PackedBlended(s >> (8 * k) & 255, d >> (8 * k) & 255, o.byte[k].packedA, o.byte[k].packedB)
                       << (8 * k);
            dst[i] = out;
        }
    }
}

// Shared by both entry points; o is in the order red, green, blue.
template <bool Keyed>
int Blend(const fx::CopyArgs& args, const Opacity (&o)[3]) {
    const fx::Layout layout = fx::CurrentLayout();
    // The blend reads no table itself, but BuildPixelTables also runs the processor check if it is
    // still due. Either line must therefore come before PackedPath is read.
    if (!layout.sixteen && !gEffectFlags.TablesReady) BuildPixelTables();
    if (layout.sixteen && !gEffectFlags.ProcessorChecked) DetectPackedPath();
    const bool packed = gEffectFlags.PackedPath;
    const fx::ByByte<Opacity> byByte = fx::ToBytes(o, fx::CurrentChannelBytes());
    return fx::DrawCopy(
        layout, args,
        [&](const fx::Block16& b) { packed ? BlendRows16Packed<Keyed>(b, o) : BlendRows16<Keyed>(b, o); },
        [&](const fx::Block32& b) { packed ? BlendRows32Packed<Keyed>(b, byByte) : BlendRows32<Keyed>(b, byByte); });
}

}  // namespace

// Not keyed, so black source pixels darken: 0 over 200 at opacity 0.5 gives 100.
int BlendObject(int x, int y, float opacity, ObjectId source, int left, int top, int right, int bottom) {
    const Opacity o = MakeOpacity(opacity);
    const Opacity all[3] = {o, o, o};
    return Blend<false>({x, y, source, left, top, right, bottom}, all);
}

// An opacity of 0 leaves that channel of the destination unchanged on both paths, since the
// complement is then exactly 1 (packed 32767).
int BlendObjectRGB(int x, int y, float red, float green, float blue, ObjectId source, int left, int top, int right,
                   int bottom) {
    const Opacity o[3] = {MakeOpacity(red), MakeOpacity(green), MakeOpacity(blue)};
    return Blend<true>({x, y, source, left, top, right, bottom}, o);
}

}  // namespace tolvi
