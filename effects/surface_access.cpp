/*
 * Chooses the pixel layout and hands out locked surfaces as views that kernels can walk. Every
 * lock goes through LockOne, which accepts a surface only if its depth and pitch suit the layout,
 * then turns the pitch into pixels. A caller settles the layout first, locks, draws through the
 * views and unlocks.
 */
#include "effects/surface_access.hpp"

namespace tolvi::fx {

Layout LayoutForDepth(int depth) { return Layout{depth < 24}; }

Layout CurrentLayout() { return LayoutForDepth(DesktopDepth()); }

ChannelBytes CurrentChannelBytes() {
    // Any other red mask is taken to mean red in byte 0.
    if (gPixelFormat.redMask == 0x00FF0000) return ChannelBytes{2, 1, 0};
    return ChannelBytes{0, 1, 2};
}

namespace {

bool PixelsFitLayout(const plat::dd::LockInfo& info, Layout layout) {
    const int bytes = layout.sixteen ? 2 : 4;
    const bool depthFits = layout.sixteen ? (info.bitsPerPixel == 15 || info.bitsPerPixel == 16)
                                          : (info.bitsPerPixel == 24 || info.bitsPerPixel == 32);
    // Pitch is in bytes here. A 24-bit surface must still use 4 bytes a pixel: a width of 100
    // needs 400, so a pitch of 300 is refused, as is a negative one.
    return depthFits && info.bits != nullptr && info.width >= 0 && info.height >= 0 &&
           int64_t{info.pitch} >= int64_t{info.width} * bytes;
}

LockedView ViewOf(const plat::dd::LockInfo& info, Layout layout) {
    LockedView v;
    v.firstPixel = info.bits;
    // A pitch of 2560 bytes becomes 1280 or 640 pixels.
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
    // Checked before the id indexes gObjects.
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
    // Skips null surfaces and then clears the pair, so a second call unlocks nothing.
    if (pair->source != nullptr) pair->source->Unlock();
    if (pair->target != nullptr) pair->target->Unlock();
    *pair = LockedPair{};
}

bool LockSurface(plat::dd::Surface* surface, Layout layout, LockedView* view) {
    return LockOne(surface, layout, view);
}

bool LockTarget(Layout layout, plat::dd::Surface** surface, LockedView* view) {
    *surface = gDisplay.TargetSurface;
    return LockOne(*surface, layout, view);
}

}  // namespace tolvi::fx
