// The additive sprite draw: every colour channel becomes min(S + D, max).
// Keyed: a source pixel of 0 leaves its destination alone.
#include <algorithm>
#include <array>
#include <cstring>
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

// Flake cells are narrow: each width up to this one has its own packed kernel.
constexpr int kUnrolledWidths = 12;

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

namespace {

// The banded frame: the background copy and the sprites queued for it.
constexpr int kBandRows = 16;
constexpr int kMaxBandedSources = 8;
constexpr int kMaxQueuedSprites = 32768;
constexpr int kMaxBands = (plat::kMaxSide + kBandRows - 1) / kBandRows;

struct BandedSource {
    ObjectId id = 0;
    plat::dd::Surface* surface = nullptr;
    LockedView view{};
    bool lockedHere = false;  // the background's own lock serves a source that is the background
};

// The packed kernels the banded frame draws with, by slot: slot w for the
// unrolled widths, then the general kernel for odd and for even widths
// (Kernel32 takes pairs for an even width). A width's slot names the kernel
// Kernel16 or Kernel32 gives it, and slot s is that of width s.
constexpr int kKernelSlots = kUnrolledWidths + 3;
inline int KernelSlot(int w) { return w <= kUnrolledWidths ? w : kUnrolledWidths + 1 + (w % 2 == 0 ? 1 : 0); }

// A sprite as its rows are drawn: pixel offsets into its source and the
// target, its size after clipping, and its bucket: the band its first row
// lies in and its kernel's slot (band * kKernelSlots + slot).
struct QueuedSprite {
    uint32_t src = 0;
    uint32_t dst = 0;
    uint16_t width = 0;
    uint16_t height = 0;
    uint16_t bucket = 0;
    uint8_t source = 0;
};
constexpr int kMaxBuckets = kMaxBands * kKernelSlots;
static_assert(kMaxBuckets <= 65536, "a bucket fits in 16 bits");

struct BandedFrame {
    bool open = false;
    bool copied = false;  // the background is all in place: sprites are drawn as they come
    fx::Layout layout{};
    bool packed16 = false;
    int width = 0, height = 0;
    plat::dd::Surface* background = nullptr;
    plat::dd::Surface* target = nullptr;
    LockedView backgroundView{};
    LockedView targetView{};
    BandedSource sources[kMaxBandedSources]{};
    int sourceCount = 0;
    int current = -1;  // the source the sprites queued now come from
    int tallest = 0;
    int queued = 0;
    QueuedSprite sprites[kMaxQueuedSprites]{};
    QueuedSprite sorted[kMaxQueuedSprites]{};
    int buckets = 0;  // bands of the picture x kernel slots
    // bucketStart[k + 1] counts the sprites of bucket k as they are queued;
    // the sort turns it into where each bucket starts.
    int bucketStart[kMaxBuckets + 1] = {};
    int bucketNext[kMaxBuckets] = {};
    Kernel<uint16_t> kernels16[kKernelSlots] = {};
    Kernel<uint32_t> kernels32[kKernelSlots] = {};
};
BandedFrame gBanded;

void DrawQueued(const BandedFrame& f, const QueuedSprite& q) {
    const LockedView& from = f.sources[q.source].view;
    const int w = q.width, h = q.height;
    if (f.layout.sixteen) {
        Kernel16(f.packed16, w)(static_cast<const uint16_t*>(from.firstPixel) + q.src, from.pitch,
                                static_cast<uint16_t*>(f.targetView.firstPixel) + q.dst, f.targetView.pitch, w, h);
    } else {
        Kernel32(true, w % 2 == 0, w)(static_cast<const uint32_t*>(from.firstPixel) + q.src, from.pitch,
                                      static_cast<uint32_t*>(f.targetView.firstPixel) + q.dst, f.targetView.pitch, w,
                                      h);
    }
}

// Background rows [from, to) into the target.
void CopyBackgroundRows(const BandedFrame& f, int from, int to) {
    if (to <= from) return;
    const size_t bytes = f.layout.sixteen ? 2 : 4;
    const size_t rowBytes = static_cast<size_t>(f.width) * bytes;
    const size_t inPitch = static_cast<size_t>(f.backgroundView.pitch) * bytes;
    const size_t outPitch = static_cast<size_t>(f.targetView.pitch) * bytes;
    const uint8_t* in = static_cast<const uint8_t*>(f.backgroundView.firstPixel) + inPitch * from;
    uint8_t* out = static_cast<uint8_t*>(f.targetView.firstPixel) + outPitch * from;
    if (inPitch == outPitch && inPitch == rowBytes) {
        std::memcpy(out, in, rowBytes * static_cast<size_t>(to - from));
        return;
    }
    for (int y = from; y < to; ++y, in += inPitch, out += outPitch) std::memcpy(out, in, rowBytes);
}

// Draws the sprites [begin, end) of f.sorted, all of the same kernel.
template <class Pixel>
void DrawRun(const BandedFrame& f, Kernel<Pixel> kernel, int begin, int end) {
    Pixel* const target = static_cast<Pixel*>(f.targetView.firstPixel);
    const ptrdiff_t targetPitch = f.targetView.pitch;
    for (int i = begin; i < end; ++i) {
        const QueuedSprite& q = f.sorted[i];
        const LockedView& from = f.sources[q.source].view;
        kernel(static_cast<const Pixel*>(from.firstPixel) + q.src, from.pitch, target + q.dst, targetPitch, q.width,
               q.height);
    }
}

// The queued sprites sorted by band, and within a band by kernel (a
// counting sort: the order of the sums does not matter); then band by band,
// the background rows a band's sprites reach are copied and the sprites
// drawn while those rows are still in the cache, a run of one kernel at a
// time.
void RunBands(BandedFrame& f) {
    const int bands = (f.height + kBandRows - 1) / kBandRows;
    int* start = f.bucketStart;
    start[0] = 0;
    for (int k = 0; k < f.buckets; ++k) start[k + 1] += start[k];
    int* next = f.bucketNext;
    std::copy(start, start + f.buckets, next);
    for (int i = 0; i < f.queued; ++i) f.sorted[next[f.sprites[i].bucket]++] = f.sprites[i];

    int copiedRows = 0;
    for (int b = 0; b < bands; ++b) {
        const int first = b * kKernelSlots;
        if (start[first] == start[first + kKernelSlots]) continue;
        // A sprite of this band starts above the band's end and is at most `tallest` rows high.
        const int reach = static_cast<int>(std::min<int64_t>(f.height, int64_t{b + 1} * kBandRows - 1 + f.tallest));
        CopyBackgroundRows(f, copiedRows, reach);
        copiedRows = std::max(copiedRows, reach);
        for (int slot = 0; slot < kKernelSlots; ++slot) {
            const int begin = start[first + slot], end = start[first + slot + 1];
            if (begin == end) continue;
            if (f.layout.sixteen) {
                DrawRun(f, f.kernels16[slot], begin, end);
            } else {
                DrawRun(f, f.kernels32[slot], begin, end);
            }
        }
    }
    CopyBackgroundRows(f, copiedRows, f.height);
    f.queued = 0;
    f.tallest = 0;
    f.copied = true;
}

void UnlockBanded(BandedFrame& f) {
    for (int k = 0; k < f.sourceCount; ++k)
        if (f.sources[k].lockedHere) f.sources[k].surface->Unlock();
    if (f.background != nullptr) f.background->Unlock();
    if (f.target != nullptr) f.target->Unlock();
    f.open = false;
    f.copied = false;
    f.background = nullptr;
    f.target = nullptr;
    f.sourceCount = 0;
    f.current = -1;
    f.queued = 0;
    f.tallest = 0;
}

bool SameFormat(plat::dd::Surface* a, plat::dd::Surface* b) {
    plat::PixelLayout la{}, lb{};
    return a->GetPixelFormat(&la) == plat::dd::Result::Ok && b->GetPixelFormat(&lb) == plat::dd::Result::Ok &&
           la == lb;
}

}  // namespace

int BeginBandedFrame(ObjectId background, int width, int height) {
    BandedFrame& f = gBanded;
    if (f.open) EndBandedFrame();
    if (background < 0 || background >= kObjectCount || width <= 0 || height <= 0) return 0;
    const fx::Layout layout = fx::CurrentLayout();
    // The sprites are drawn out of their order: only the packed sums, which
    // do not depend on it, may be.
    const bool packed = layout.sixteen ? Packed16Usable() : gEffectFlags.PackedPath;
    if (!packed) return 0;
    const plat::Rect& clip = gDisplay.ClipRect;
    if (clip.left > 0 || clip.top > 0 || clip.right < width || clip.bottom < height) return 0;
    plat::dd::Surface* from = gObjects[background].surface;
    plat::dd::Surface* to = gDisplay.TargetSurface;
    if (from == nullptr || to == nullptr || from == to || !SameFormat(from, to)) return 0;
    if (!layout.sixteen && !gEffectFlags.TablesReady) BuildPixelTables();
    if (!fx::LockSurface(from, layout, &f.backgroundView)) return 0;
    if (!fx::LockSurface(to, layout, &f.targetView)) {
        from->Unlock();
        return 0;
    }
    f.background = from;
    f.target = to;
    if (f.backgroundView.width < width || f.backgroundView.height < height || f.targetView.width < width ||
        f.targetView.height < height) {
        UnlockBanded(f);
        return 0;
    }
    f.open = true;
    f.layout = layout;
    f.packed16 = layout.sixteen;
    PrepareKernel16(f.packed16);
    f.width = width;
    f.height = height;
    f.buckets = (height + kBandRows - 1) / kBandRows * kKernelSlots;
    std::fill(f.bucketStart, f.bucketStart + f.buckets + 1, 0);
    for (int slot = 0; slot < kKernelSlots; ++slot) {
        f.kernels16[slot] = Kernel16(true, slot);
        f.kernels32[slot] = Kernel32(true, slot % 2 == 0, slot);
    }
    return 1;
}

int BeginBandedSource(ObjectId source) {
    BandedFrame& f = gBanded;
    f.current = -1;
    if (!f.open || source < 0 || source >= kObjectCount) return 0;
    plat::dd::Surface* surface = gObjects[source].surface;
    if (surface == nullptr || surface == f.target) return 0;
    for (int k = 0; k < f.sourceCount; ++k) {
        if (f.sources[k].surface == surface) {
            f.current = k;
            return 1;
        }
    }
    if (f.sourceCount == kMaxBandedSources) return 0;
    BandedSource& s = f.sources[f.sourceCount];
    s.id = source;
    s.surface = surface;
    s.lockedHere = surface != f.background;
    if (s.lockedHere) {
        if (!fx::LockSurface(surface, f.layout, &s.view)) return 0;
    } else {
        s.view = f.backgroundView;
    }
    f.current = f.sourceCount++;
    return 1;
}

namespace {

// Whether clipping and trimming leave the sprite as it is: it lies wholly
// inside the clip, the target and its source (ClipSpan's offset 0 and full
// length on both axes).
inline bool WhollyInside(const plat::Rect& clip, const LockedView& from, const LockedView& to, int64_t x, int64_t y,
                         int64_t left, int64_t top, int64_t w, int64_t h) {
    return w > 0 && h > 0 && x >= std::max<int64_t>(0, clip.left) && y >= std::max<int64_t>(0, clip.top) &&
           x + w <= std::min<int64_t>(to.width, clip.right) && y + h <= std::min<int64_t>(to.height, clip.bottom) &&
           left >= 0 && top >= 0 && left + w <= from.width && top + h <= from.height;
}

}  // namespace

int QueueBandedAdd(int x, int y, int left, int top, int right, int bottom) {
    BandedFrame& f = gBanded;
    if (!f.open || f.current < 0) return 1;
    const LockedView& from = f.sources[f.current].view;
    const LockedView& to = f.targetView;
    int64_t sx = left, sy = top, dx = x, dy = y;
    int64_t w = int64_t{right} - left, h = int64_t{bottom} - top;
    // Most sprites need no clipping: only those at the picture's edges take the general form.
    const plat::Rect& clip = gDisplay.ClipRect;
    if (!WhollyInside(clip, from, to, x, y, left, top, w, h)) {
        const fx::Span across = fx::ClipSpan(x, left, w, clip.left, clip.right, from.width, to.width);
        if (across.length <= 0) return 1;
        const fx::Span down = fx::ClipSpan(y, top, h, clip.top, clip.bottom, from.height, to.height);
        if (down.length <= 0) return 1;
        sx += across.offset, sy += down.offset;
        dx += across.offset, dy += down.offset;
        w = across.length, h = down.length;
    }
    QueuedSprite q;
    q.src = static_cast<uint32_t>(sx + sy * from.pitch);
    q.dst = static_cast<uint32_t>(dx + dy * to.pitch);
    q.width = static_cast<uint16_t>(w);
    q.height = static_cast<uint16_t>(h);
    q.source = static_cast<uint8_t>(f.current);
    // Once the background is all in place (the queue ran full), or for rows
    // below the copied picture, nothing waits on the copy.
    if (f.copied || dy >= f.height) {
        DrawQueued(f, q);
        return 1;
    }
    q.bucket = static_cast<uint16_t>(dy / kBandRows * kKernelSlots + KernelSlot(static_cast<int>(w)));
    f.bucketStart[q.bucket + 1] += 1;
    f.sprites[f.queued++] = q;
    f.tallest = std::max(f.tallest, static_cast<int>(h));
    if (f.queued == kMaxQueuedSprites) RunBands(f);
    return 1;
}

void EndBandedFrame() {
    BandedFrame& f = gBanded;
    if (!f.open) return;
    if (!f.copied) RunBands(f);
    UnlockBanded(f);
}

}  // namespace tolvi
