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

// Width 0 stands for any width; the others are unrolled in full. With pairs
// the width is even, so every part of the row starts on a pair.
template <bool Pairs, int Width>
void AddRows32PackedSSE2(const uint32_t* src, ptrdiff_t srcPitch, uint32_t* dst, ptrdiff_t dstPitch, int w, int h) {
    for (int j = 0; j < h; ++j, src += srcPitch, dst += dstPitch) fx::PackedRow<uint32_t, Width>(src, dst, w, AddFour<Pairs>);
}

// The 16-bit sum by field arithmetic, giving what the tables give. A
// pixel's reduced values are the top five bits of its fields, in place (a
// pixel with bits outside the fields splits to zeros). The five-bit fields
// are added without their top bits, so no carry leaves a field; the top bits
// then give each field's sum and its carry out, and a field that carried out
// is filled with ones: min(a + b, 31) in every field at once.
struct AddLanes16 {
    __m128i known, reduced, high;
};
AddLanes16 gLanes16;

void PrepareLanes16(const PackedFields16& f) {
    gLanes16.known = _mm_set1_epi16(static_cast<short>(f.known));
    gLanes16.reduced = _mm_set1_epi16(static_cast<short>(f.reduced));
    gLanes16.high = _mm_set1_epi16(static_cast<short>(f.high));
}

inline __m128i AddEight16(__m128i s, __m128i d, const AddLanes16& k) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i sKnown = _mm_cmpeq_epi16(_mm_andnot_si128(k.known, s), zero);
    const __m128i dKnown = _mm_cmpeq_epi16(_mm_andnot_si128(k.known, d), zero);
    const __m128i a = _mm_and_si128(_mm_and_si128(s, sKnown), k.reduced);
    const __m128i b = _mm_and_si128(_mm_and_si128(d, dKnown), k.reduced);
    const __m128i low = _mm_add_epi16(_mm_andnot_si128(k.high, a), _mm_andnot_si128(k.high, b));
    const __m128i differ = _mm_xor_si128(a, b);
    const __m128i sum = _mm_xor_si128(low, _mm_and_si128(differ, k.high));
    const __m128i carry = _mm_and_si128(_mm_or_si128(_mm_and_si128(a, b), _mm_and_si128(differ, low)), k.high);
    const __m128i fill = _mm_or_si128(_mm_sub_epi16(carry, _mm_srli_epi16(carry, 4)), carry);
    return fx::Select(_mm_cmpeq_epi16(s, zero), d, _mm_or_si128(sum, fill));
}

template <int Width>
void AddRows16PackedSSE2(const uint16_t* src, ptrdiff_t srcPitch, uint16_t* dst, ptrdiff_t dstPitch, int w, int h) {
    // Held in registers: the rows written cannot move them.
    const AddLanes16 k = gLanes16;
    const auto add = [k](__m128i s, __m128i d) { return AddEight16(s, d, k); };
    for (int j = 0; j < h; ++j, src += srcPitch, dst += dstPitch) fx::PackedRow<uint16_t, Width>(src, dst, w, add);
}

// Flake cells are narrow: each width up to this one has its own kernel.
constexpr int kUnrolledWidths = 12;
template <bool Pairs, int... W>
constexpr auto MakeKernels32(std::integer_sequence<int, W...>) {
    return std::array<Kernel<uint32_t>, sizeof...(W)>{&AddRows32PackedSSE2<Pairs, W>...};
}
template <int... W>
constexpr auto MakeKernels16(std::integer_sequence<int, W...>) {
    return std::array<Kernel<uint16_t>, sizeof...(W)>{&AddRows16PackedSSE2<W>...};
}
constexpr auto kSingleKernels = MakeKernels32<false>(std::make_integer_sequence<int, kUnrolledWidths + 1>{});
constexpr auto kPairKernels = MakeKernels32<true>(std::make_integer_sequence<int, kUnrolledWidths + 1>{});
constexpr auto kKernels16 = MakeKernels16(std::make_integer_sequence<int, kUnrolledWidths + 1>{});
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

// The packed 16-bit form, where the tables' format allows it; it gives the
// tables' pixels exactly, so without SSE2 the tables serve both paths.
bool Packed16Usable() {
#if TOLVI_FX_SSE2
    return gEffectFlags.PackedPath && gPixelTables16.Packed.usable;
#else
    return false;
#endif
}
Kernel<uint16_t> Kernel16(bool packed, int w) {
#if TOLVI_FX_SSE2
    if (packed) return kKernels16[w <= kUnrolledWidths ? w : 0];
#else
    (void)packed;
#endif
    (void)w;
    return &AddRows16;
}
void PrepareKernel16(bool packed) {
#if TOLVI_FX_SSE2
    if (packed) PrepareLanes16(gPixelTables16.Packed);
#else
    (void)packed;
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
    bool packed16 = false;
    fx::LockedPair pair{};
};
AddBracket gAddBracket;

}  // namespace

int AddObject(int x, int y, ObjectId source, int left, int top, int right, int bottom) {
    const fx::Layout layout = fx::CurrentLayout();
    if (!layout.sixteen && !gEffectFlags.TablesReady) BuildPixelTables();
    const bool packed = gEffectFlags.PackedPath;
    const bool packed16 = layout.sixteen && Packed16Usable();
    PrepareKernel16(packed16);
    return fx::DrawCopy(
        layout, {x, y, source, left, top, right, bottom},
        [packed16](const fx::Block16& b) { Run(Kernel16(packed16, b.width), b); },
        [packed](const fx::Block32& b) { Run(Kernel32(packed, false, b.width), b); });
}

int BeginAddObject(ObjectId source) {
    // A bracket left open would keep its surfaces locked for good.
    if (gAddBracket.open) EndAddObject(source);
    const fx::Layout layout = fx::CurrentLayout();
    if (!layout.sixteen && !gEffectFlags.TablesReady) BuildPixelTables();
    fx::LockedPair pair;
    if (!fx::LockPair(source, layout, &pair)) return 0;
    const bool packed16 = layout.sixteen && Packed16Usable();
    PrepareKernel16(packed16);
    gAddBracket = AddBracket{true, layout, packed16, pair};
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
        Kernel16(bracket.packed16, w)(static_cast<const uint16_t*>(from.firstPixel) + sx + sy * from.pitch, from.pitch,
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
