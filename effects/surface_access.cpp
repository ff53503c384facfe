#include "effects/surface_access.hpp"

#include <algorithm>

namespace tolvi::fx {

Layout LayoutForDepth(int depth) { return Layout{depth < 24}; }

Layout CurrentLayout() { return LayoutForDepth(DesktopDepth()); }

ChannelBytes CurrentChannelBytes() {
    if (gPixelFormat.redMask == 0x00FF0000) return ChannelBytes{2, 1, 0};
    return ChannelBytes{0, 1, 2};
}

bool ClipToTarget(int x, int y, int left, int top, int right, int bottom, CopyRect* out) {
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

void TrimToSurfaces(CopyRect* rect, const LockedView& source, const LockedView& target) {
    CopyRect& r = *rect;
    const int64_t dx = std::max({int64_t{0}, -r.left, -r.x});
    r.left += dx;
    r.x += dx;
    r.w -= dx;
    const int64_t dy = std::max({int64_t{0}, -r.top, -r.y});
    r.top += dy;
    r.y += dy;
    r.h -= dy;
    r.w = std::max<int64_t>(0, std::min({r.w, source.width - r.left, target.width - r.x}));
    r.h = std::max<int64_t>(0, std::min({r.h, source.height - r.top, target.height - r.y}));
}

namespace {

bool PixelsFitLayout(const plat::dd::LockInfo& info, Layout layout) {
    const int bytes = layout.sixteen ? 2 : 4;
    const bool depthFits = layout.sixteen ? (info.bitsPerPixel == 15 || info.bitsPerPixel == 16)
                                          : (info.bitsPerPixel == 24 || info.bitsPerPixel == 32);
    return depthFits && info.bits != nullptr && info.width >= 0 && info.height >= 0 &&
           int64_t{info.pitch} >= int64_t{info.width} * bytes;
}

LockedView ViewOf(const plat::dd::LockInfo& info, Layout layout) {
    LockedView v;
    v.firstPixel = info.bits;
    v.pitch = layout.sixteen ? info.pitch >> 1 : info.pitch >> 2;
    v.width = info.width;
    v.height = info.height;
    return v;
}

// Locks one surface whole, waiting; unlocks it again when its pixels do not
// suit the layout.
bool LockOne(plat::dd::Surface* surface, Layout layout, LockedView* view) {
    if (surface == nullptr) return false;
    plat::dd::LockInfo info;
    if (surface->Lock(&info, true) != plat::dd::Result::Ok) return false;
    if (!PixelsFitLayout(info, layout)) {
        surface->Unlock();
        return false;
    }
    *view = ViewOf(info, layout);
    return true;
}

}  // namespace

bool LockPair(ObjectId source, Layout layout, LockedPair* out) {
    if (source < 0 || source >= kObjectCount) return false;
    LockedPair pair;
    pair.source = gObjects[source].surface;
    pair.target = gDisplay.TargetSurface;
    if (!LockOne(pair.source, layout, &pair.sourceView)) return false;
    if (!LockOne(pair.target, layout, &pair.targetView)) {
        pair.source->Unlock();
        return false;
    }
    *out = pair;
    return true;
}

void UnlockPair(LockedPair* pair) {
    if (pair->source != nullptr) pair->source->Unlock();
    if (pair->target != nullptr) pair->target->Unlock();
    *pair = LockedPair{};
}

bool LockTarget(Layout layout, plat::dd::Surface** surface, LockedView* view) {
    *surface = gDisplay.TargetSurface;
    return LockOne(*surface, layout, view);
}

}  // namespace tolvi::fx
