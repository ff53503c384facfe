// What every pixel effect shares: the layout choice, destination clipping,
// the lock of a source object together with the target, and the rectangle of
// pixels that a kernel walks.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "effects/effects.hpp"

namespace tolvi::fx {

// The layout an effect works in: 16-bit below 24 bits a pixel, else 32-bit.
struct Layout {
    bool sixteen = false;
};
Layout LayoutForDepth(int depth);
// Asks DesktopDepth anew.
Layout CurrentLayout();

// Byte positions of the colour channels of a 32-bit pixel, read from redMask.
struct ChannelBytes {
    int red = 2;
    int green = 1;
    int blue = 0;
};
ChannelBytes CurrentChannelBytes();

// A source rectangle meeting the target at (x, y): source pixel
// (left + i, top + j) meets target pixel (x + i, y + j), 0 <= i < w, 0 <= j < h.
// Held in 64 bits so that no sum of 32-bit coordinates can overflow.
struct CopyRect {
    int64_t x = 0, y = 0;
    int64_t left = 0, top = 0;
    int64_t w = 0, h = 0;
};

// Destination clipping against ClipRect. False when the width or the height
// came out negative: the effect then returns 1 at once and locks nothing.
// Inline, as the flake draw runs it for every flake.
inline bool ClipToTarget(int x, int y, int left, int top, int right, int bottom, CopyRect* out) {
    const plat::Rect& clip = gDisplay.ClipRect;
    CopyRect r{x, y, left, top, int64_t{right} - left, int64_t{bottom} - top};
    if (r.x + r.w > clip.right) r.w = clip.right - r.x;
    if (r.y + r.h > clip.bottom) r.h = clip.bottom - r.y;
    if (r.x < clip.left) {
        const int64_t d = clip.left - r.x;
        r.left += d;
        r.w -= d;
        r.x = clip.left;
    }
    if (r.y < clip.top) {
        const int64_t d = clip.top - r.y;
        r.top += d;
        r.h -= d;
        r.y = clip.top;
    }
    *out = r;
    return r.w >= 0 && r.h >= 0;
}

// Trims a clipped rectangle further to the source's and the target's own
// sizes, so that no effect reads or writes outside a surface. Rectangles
// lying inside both are left as they are; what is trimmed away is not drawn.
inline void TrimAxis(int64_t* src, int64_t* dst, int64_t* length, int64_t srcSize, int64_t dstSize) {
    int64_t cut = 0;
    if (*src < cut) cut = -*src;
    if (*dst < -cut) cut = -*dst;
    *src += cut;
    *dst += cut;
    int64_t n = *length - cut;
    if (n > srcSize - *src) n = srcSize - *src;
    if (n > dstSize - *dst) n = dstSize - *dst;
    *length = n > 0 ? n : 0;
}
inline void TrimToSurfaces(CopyRect* r, const LockedView& source, const LockedView& target) {
    TrimAxis(&r->left, &r->x, &r->w, source.width, target.width);
    TrimAxis(&r->top, &r->y, &r->h, source.height, target.height);
}

// Clipping and trimming along one axis in one step, for the flake draw: the
// same span as ClipToTarget followed by TrimToSurfaces, as an offset into the
// sprite and a length (nothing to draw when <= 0). Offset i of the sprite is
// drawn when 0 <= i < length, clipLow <= at + i < clipHigh,
// 0 <= from + i < srcSize and 0 <= at + i < dstSize.
struct Span {
    int64_t offset = 0;
    int64_t length = 0;
};
inline Span ClipSpan(int64_t at, int64_t from, int64_t length, int64_t clipLow, int64_t clipHigh, int64_t srcSize,
                     int64_t dstSize) {
    const int64_t low = std::max({int64_t{0}, clipLow - at, -from, -at});
    const int64_t high = std::min({length, clipHigh - at, srcSize - from, dstSize - at});
    return Span{low, high - low};
}

struct LockedPair {
    plat::dd::Surface* source = nullptr;
    plat::dd::Surface* target = nullptr;
    LockedView sourceView;
    LockedView targetView;
};
// Locks the object's surface, then the TargetSurface (whole, waiting). A
// surface whose pixels are not of the layout's size counts as a failed lock.
// On failure nothing stays locked.
bool LockPair(ObjectId source, Layout layout, LockedPair* out);
// Unlocks the object's surface, then the target.
void UnlockPair(LockedPair* pair);
// Locks one surface whole, waiting, as LockPair locks each of its two.
bool LockSurface(plat::dd::Surface* surface, Layout layout, LockedView* view);
// Locks the TargetSurface alone, for the effects without a source.
bool LockTarget(Layout layout, plat::dd::Surface** surface, LockedView* view);

// The pixels a kernel walks: `height` rows of `width` pixels; pitches in pixels.
template <class Pixel>
struct Block {
    const Pixel* src = nullptr;
    Pixel* dst = nullptr;
    ptrdiff_t srcPitch = 0;
    ptrdiff_t dstPitch = 0;
    int width = 0;
    int height = 0;
    const Pixel* SrcRow(int j) const { return src + j * srcPitch; }
    Pixel* DstRow(int j) const { return dst + j * dstPitch; }
};
using Block16 = Block<uint16_t>;
using Block32 = Block<uint32_t>;

template <class Pixel>
Block<Pixel> MakeBlock(const LockedPair& pair, const CopyRect& rect) {
    Block<Pixel> b;
    b.srcPitch = pair.sourceView.pitch;
    b.dstPitch = pair.targetView.pitch;
    b.src = static_cast<const Pixel*>(pair.sourceView.firstPixel) + rect.left + rect.top * b.srcPitch;
    b.dst = static_cast<Pixel*>(pair.targetView.firstPixel) + rect.x + rect.y * b.dstPitch;
    b.width = static_cast<int>(rect.w);
    b.height = static_cast<int>(rect.h);
    return b;
}

struct CopyArgs {
    int x = 0, y = 0;
    ObjectId source = 0;
    int left = 0, top = 0, right = 0, bottom = 0;
};

// The frame of every self-locking copy effect: clip, LockPair, trim, draw,
// unlock. 1 when drawn or clipped away, 0 when a lock failed.
template <class Draw16, class Draw32>
int DrawCopy(Layout layout, const CopyArgs& a, Draw16&& draw16, Draw32&& draw32) {
    CopyRect rect;
    if (!ClipToTarget(a.x, a.y, a.left, a.top, a.right, a.bottom, &rect)) return 1;
    LockedPair pair;
    if (!LockPair(a.source, layout, &pair)) return 0;
    TrimToSurfaces(&rect, pair.sourceView, pair.targetView);
    if (rect.w > 0 && rect.h > 0) {
        if (layout.sixteen)
            draw16(MakeBlock<uint16_t>(pair, rect));
        else
            draw32(MakeBlock<uint32_t>(pair, rect));
    }
    UnlockPair(&pair);
    return 1;
}

}  // namespace tolvi::fx
