// The additive sprite draw: every colour channel becomes min(S + D, max).
// Keyed: a source pixel of 0 leaves its destination alone.
#include "effects/effects.hpp"
#include "effects/packed.hpp"
#include "effects/surface_access.hpp"

namespace tolvi {
namespace {

void AddRows16(const fx::Block16& b) {
    const PixelTables16& t = gPixelTables16;
    for (int j = 0; j < b.height; ++j) {
        const uint16_t* src = b.SrcRow(j);
        uint16_t* dst = b.DstRow(j);
        for (int i = 0; i < b.width; ++i) {
            const uint16_t s = src[i];
            if (s == 0) continue;
            const uint8_t* sv = t.ChannelSplit[s];
            const uint8_t* dv = t.ChannelSplit[dst[i]];
            dst[i] = static_cast<uint16_t>(t.ChannelAdd[0][sv[0]][dv[0]] | t.ChannelAdd[1][sv[1]][dv[1]] |
                                           t.ChannelAdd[2][sv[2]][dv[2]]);
        }
    }
}

void AddRows32(const fx::Block32& b) {
    const uint8_t* sat = gPixelTables.SatAdd;
    for (int j = 0; j < b.height; ++j) {
        const uint32_t* src = b.SrcRow(j);
        uint32_t* dst = b.DstRow(j);
        for (int i = 0; i < b.width; ++i) {
            const uint32_t s = src[i];
            if (s == 0) continue;
            const uint32_t d = dst[i];
            dst[i] = uint32_t{sat[(s & 0xFF) + (d & 0xFF)]} | uint32_t{sat[(s >> 8 & 0xFF) + (d >> 8 & 0xFF)]} << 8 |
                     uint32_t{sat[(s >> 16 & 0xFF) + (d >> 16 & 0xFF)]} << 16 | (s & 0xFF000000);
        }
    }
}

inline uint32_t PackedAdd(uint32_t s, uint32_t d) { return fx::SaturatingAddBytes(s, d) & fx::kColourBytes; }

// Pairs: the row is taken two pixels at a time and a pair is skipped only
// when both its source pixels are 0, so a 0 beside a visible pixel is added
// too (its destination keeps its colours and loses byte 3).
template <bool Pairs>
void AddRows32PackedScalar(const fx::Block32& b) {
    for (int j = 0; j < b.height; ++j) {
        const uint32_t* src = b.SrcRow(j);
        uint32_t* dst = b.DstRow(j);
        int i = 0;
        if constexpr (Pairs) {
            for (; i + 2 <= b.width; i += 2) {
                if ((src[i] | src[i + 1]) == 0) continue;
                dst[i] = PackedAdd(src[i], dst[i]);
                dst[i + 1] = PackedAdd(src[i + 1], dst[i + 1]);
            }
        }
        for (; i < b.width; ++i)
            if (src[i] != 0) dst[i] = PackedAdd(src[i], dst[i]);
    }
}

#if TOLVI_FX_SSE2
// Four pixels; with Pairs, lanes (0, 1) and (2, 3) are pairs. A kept pixel's
// saturating sum with 0 is its destination unchanged, so the key only
// decides whether byte 3 is cleared.
template <bool Pairs>
inline __m128i AddFour(__m128i s, __m128i d) {
    __m128i keep = _mm_cmpeq_epi32(s, _mm_setzero_si128());
    if constexpr (Pairs) keep = _mm_and_si128(keep, _mm_shuffle_epi32(keep, _MM_SHUFFLE(2, 3, 0, 1)));
    const __m128i mask = _mm_or_si128(keep, _mm_set1_epi32(static_cast<int>(fx::kColourBytes)));
    return _mm_and_si128(_mm_adds_epu8(s, d), mask);
}
#endif

// Sprites are narrow, so a row ends with one group of four that overlaps the
// group before it instead of a pixel-by-pixel tail. It is computed from the
// row's pixels before anything of the row is stored, so the pixels both
// groups cover receive the same value twice. With pairs, the width is even
// and the last group starts on a pair.
template <bool Pairs>
void AddRows32Packed(const fx::Block32& b) {
#if TOLVI_FX_SSE2
    const int w = b.width;
    if (w < 4) return AddRows32PackedScalar<Pairs>(b);
    const uint32_t* src = b.src;
    uint32_t* dst = b.dst;
    const ptrdiff_t srcPitch = b.srcPitch, dstPitch = b.dstPitch;
    const int h = b.height;
    for (int j = 0; j < h; ++j, src += srcPitch, dst += dstPitch) {
        const __m128i last = AddFour<Pairs>(fx::Load(src + w - 4), fx::Load(dst + w - 4));
        for (int i = 0; i + 4 < w; i += 4) fx::Store(dst + i, AddFour<Pairs>(fx::Load(src + i), fx::Load(dst + i)));
        fx::Store(dst + w - 4, last);
    }
#else
    AddRows32PackedScalar<Pairs>(b);
#endif
}

void AddBlock32(const fx::Block32& b, bool packed, bool pairs) {
    if (!packed)
        AddRows32(b);
    else if (pairs)
        AddRows32Packed<true>(b);
    else
        AddRows32Packed<false>(b);
}

// The lock held from BeginAddObject to EndAddObject.
struct AddBracket {
    bool open = false;
    fx::Layout layout{};
    fx::LockedPair pair{};
};
AddBracket gAddBracket;

}  // namespace

int AddObject(int x, int y, ObjectId source, int left, int top, int right, int bottom) {
    const fx::Layout layout = fx::CurrentLayout();
    if (!layout.sixteen && !gEffectFlags.TablesReady) BuildPixelTables();
    const bool packed = gEffectFlags.PackedPath;
    return fx::DrawCopy(
        layout, {x, y, source, left, top, right, bottom}, [](const fx::Block16& b) { AddRows16(b); },
        [packed](const fx::Block32& b) { AddBlock32(b, packed, false); });
}

int BeginAddObject(ObjectId source) {
    // A bracket left open would keep its surfaces locked for good.
    if (gAddBracket.open) EndAddObject(source);
    const fx::Layout layout = fx::CurrentLayout();
    if (!layout.sixteen && !gEffectFlags.TablesReady) BuildPixelTables();
    fx::LockedPair pair;
    if (!fx::LockPair(source, layout, &pair)) return 0;
    gAddBracket = AddBracket{true, layout, pair};
    return 1;
}

// The object named is the one BeginAddObject locked; the id is not consulted.
int AddObjectLocked(int x, int y, ObjectId, int left, int top, int right, int bottom) {
    if (!gAddBracket.open) return 1;
    fx::CopyRect rect;
    if (!fx::ClipToTarget(x, y, left, top, right, bottom, &rect)) return 1;
    const fx::LockedPair& pair = gAddBracket.pair;
    fx::TrimToSurfaces(&rect, pair.sourceView, pair.targetView);
    if (rect.w <= 0 || rect.h <= 0) return 1;
    if (gAddBracket.layout.sixteen)
        AddRows16(fx::MakeBlock<uint16_t>(pair, rect));
    else
        AddBlock32(fx::MakeBlock<uint32_t>(pair, rect), gEffectFlags.PackedPath, rect.w % 2 == 0);
    return 1;
}

void EndAddObject(ObjectId) {
    if (!gAddBracket.open) return;
    fx::UnlockPair(&gAddBracket.pair);
    gAddBracket = AddBracket{};
}

}  // namespace tolvi
