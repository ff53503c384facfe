// The additive sprite draw: every colour channel becomes min(S + D, max).
// Keyed: a source pixel of 0 leaves its destination alone.
#include <array>
#include <utility>

#include "effects/effects.hpp"
#include "effects/packed.hpp"
#include "effects/surface_access.hpp"

namespace tolvi {
namespace {

// Every kernel takes its rows as (source, source pitch, destination,
// destination pitch, width, height), pitches in pixels, all in registers.
template <class Pixel>
using Kernel = void (*)(const Pixel*, ptrdiff_t, Pixel*, ptrdiff_t, int, int);

// 16-bit layout: the tables are the definition.
void AddRows16(const uint16_t* src, ptrdiff_t srcPitch, uint16_t* dst, ptrdiff_t dstPitch, int w, int h) {
    const PixelTables16& t = gPixelTables16;
    for (int j = 0; j < h; ++j, src += srcPitch, dst += dstPitch)
        for (int i = 0; i < w; ++i) {
            if (src[i] == 0) continue;
            const uint8_t* sv = t.ChannelSplit[src[i]];
            const uint8_t* dv = t.ChannelSplit[dst[i]];
            dst[i] = static_cast<uint16_t>(t.ChannelAdd[0][sv[0]][dv[0]] | t.ChannelAdd[1][sv[1]][dv[1]] |
                                           t.ChannelAdd[2][sv[2]][dv[2]]);
        }
}

void AddRows32(const uint32_t* src, ptrdiff_t srcPitch, uint32_t* dst, ptrdiff_t dstPitch, int w, int h) {
    const uint8_t* sat = gPixelTables.SatAdd;
    for (int j = 0; j < h; ++j, src += srcPitch, dst += dstPitch)
        for (int i = 0; i < w; ++i) {
            const uint32_t s = src[i];
            if (s == 0) continue;
            const uint32_t d = dst[i];
            dst[i] = uint32_t{sat[(s & 0xFF) + (d & 0xFF)]} | uint32_t{sat[(s >> 8 & 0xFF) + (d >> 8 & 0xFF)]} << 8 |
                     uint32_t{sat[(s >> 16 & 0xFF) + (d >> 16 & 0xFF)]} << 16 | (s & 0xFF000000);
        }
}

inline uint32_t PackedAdd(uint32_t s, uint32_t d) { return fx::SaturatingAddBytes(s, d) & fx::kColourBytes; }

// Pairs: the row is taken two pixels at a time and a pair is skipped only
// when both its source pixels are 0, so a 0 beside a visible pixel is added
// too (its destination keeps its colours and loses byte 3).
template <bool Pairs>
void AddRows32PackedScalar(const uint32_t* src, ptrdiff_t srcPitch, uint32_t* dst, ptrdiff_t dstPitch, int w, int h) {
    for (int j = 0; j < h; ++j, src += srcPitch, dst += dstPitch) {
        int i = 0;
        if constexpr (Pairs) {
            for (; i + 2 <= w; i += 2) {
                if ((src[i] | src[i + 1]) == 0) continue;
                dst[i] = PackedAdd(src[i], dst[i]);
                dst[i + 1] = PackedAdd(src[i + 1], dst[i + 1]);
            }
        }
        for (; i < w; ++i)
            if (src[i] != 0) dst[i] = PackedAdd(src[i], dst[i]);
    }
}

#if TOLVI_FX_SSE2
// Up to four pixels; with Pairs, lanes (0, 1) and (2, 3) are pairs. A kept
// pixel's saturating sum with 0 is its destination unchanged, so the key
// only decides whether byte 3 is cleared.
template <bool Pairs>
inline __m128i AddFour(__m128i s, __m128i d) {
    __m128i keep = _mm_cmpeq_epi32(s, _mm_setzero_si128());
    if constexpr (Pairs) keep = _mm_and_si128(keep, _mm_shuffle_epi32(keep, _MM_SHUFFLE(2, 3, 0, 1)));
    const __m128i mask = _mm_or_si128(keep, _mm_set1_epi32(static_cast<int>(fx::kColourBytes)));
    return _mm_and_si128(_mm_adds_epu8(s, d), mask);
}

// Groups of four, then a group of two and a single pixel as the width asks.
// With pairs the width is even and every group starts on a pair.
template <bool Pairs>
inline void AddRow32Packed(const uint32_t* src, uint32_t* dst, int w) {
    int i = 0;
    for (; i + 4 <= w; i += 4) fx::Store(dst + i, AddFour<Pairs>(fx::Load(src + i), fx::Load(dst + i)));
    if (w & 2) {
        const __m128i s = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(src + i));
        const __m128i d = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(dst + i));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(dst + i), AddFour<Pairs>(s, d));
        i += 2;
    }
    if (!Pairs && (w & 1)) {
        const __m128i sum =
            AddFour<false>(_mm_cvtsi32_si128(static_cast<int>(src[i])), _mm_cvtsi32_si128(static_cast<int>(dst[i])));
        dst[i] = static_cast<uint32_t>(_mm_cvtsi128_si32(sum));
    }
}

// Width 0 stands for any width; the others are unrolled in full.
template <bool Pairs, int Width>
void AddRows32PackedSSE2(const uint32_t* src, ptrdiff_t srcPitch, uint32_t* dst, ptrdiff_t dstPitch, int w, int h) {
    if constexpr (Width != 0) w = Width;
    for (int j = 0; j < h; ++j, src += srcPitch, dst += dstPitch) AddRow32Packed<Pairs>(src, dst, w);
}

// Flake cells are narrow: each width up to this one has its own kernel.
constexpr int kUnrolledWidths = 12;
template <bool Pairs, int... W>
constexpr auto MakeKernels(std::integer_sequence<int, W...>) {
    return std::array<Kernel<uint32_t>, sizeof...(W)>{&AddRows32PackedSSE2<Pairs, W>...};
}
constexpr auto kSingleKernels = MakeKernels<false>(std::make_integer_sequence<int, kUnrolledWidths + 1>{});
constexpr auto kPairKernels = MakeKernels<true>(std::make_integer_sequence<int, kUnrolledWidths + 1>{});
#endif

// Pairs only with an even width in the bracketed form; AddObject goes pixel
// by pixel.
Kernel<uint32_t> Kernel32(bool packed, bool pairs, int w) {
    if (!packed) return &AddRows32;
#if TOLVI_FX_SSE2
    const int k = w <= kUnrolledWidths ? w : 0;
    return pairs ? kPairKernels[k] : kSingleKernels[k];
#else
    (void)w;
    return pairs ? &AddRows32PackedScalar<true> : &AddRows32PackedScalar<false>;
#endif
}

template <class Pixel>
void Run(Kernel<Pixel> kernel, const fx::Block<Pixel>& b) {
    kernel(b.src, b.srcPitch, b.dst, b.dstPitch, b.width, b.height);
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
        layout, {x, y, source, left, top, right, bottom}, [](const fx::Block16& b) { Run<uint16_t>(&AddRows16, b); },
        [packed](const fx::Block32& b) { Run(Kernel32(packed, false, b.width), b); });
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
// Runs once per flake: clip and trim in one step, then straight to the rows.
int AddObjectLocked(int x, int y, ObjectId, int left, int top, int right, int bottom) {
    const AddBracket& bracket = gAddBracket;
    if (!bracket.open) return 1;
    const plat::Rect& clip = gDisplay.ClipRect;
    const LockedView& from = bracket.pair.sourceView;
    const LockedView& to = bracket.pair.targetView;
    const fx::Span across = fx::ClipSpan(x, left, int64_t{right} - left, clip.left, clip.right, from.width, to.width);
    if (across.length <= 0) return 1;
    const fx::Span down = fx::ClipSpan(y, top, int64_t{bottom} - top, clip.top, clip.bottom, from.height, to.height);
    if (down.length <= 0) return 1;
    const int64_t sx = left + across.offset, sy = top + down.offset;
    const int64_t dx = x + across.offset, dy = y + down.offset;
    const int w = static_cast<int>(across.length), h = static_cast<int>(down.length);
    if (bracket.layout.sixteen)
        AddRows16(static_cast<const uint16_t*>(from.firstPixel) + sx + sy * from.pitch, from.pitch,
                  static_cast<uint16_t*>(to.firstPixel) + dx + dy * to.pitch, to.pitch, w, h);
    else
        Kernel32(gEffectFlags.PackedPath, w % 2 == 0, w)(
            static_cast<const uint32_t*>(from.firstPixel) + sx + sy * from.pitch, from.pitch,
            static_cast<uint32_t*>(to.firstPixel) + dx + dy * to.pitch, to.pitch, w, h);
    return 1;
}

void EndAddObject(ObjectId) {
    if (!gAddBracket.open) return;
    fx::UnlockPair(&gAddBracket.pair);
    gAddBracket = AddBracket{};
}

}  // namespace tolvi
