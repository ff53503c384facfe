// Copies between objects and the target surface, and the presentation.
#include "draw/blit.hpp"

#include <cstdint>
#include <limits>

#include "draw/display_state.hpp"
#include "draw/objects.hpp"

namespace tolvi {

namespace {

// An id outside 0 to kObjectCount - 1, or an object without a surface, comes back as null; the
// copies below test for that and then do nothing.
plat::dd::Surface* ObjectSurface(ObjectId id) {
    if (id < 0 || id >= kObjectCount) return nullptr;
    return gObjects[id].surface;
}

bool FitsInt32(int64_t v) {
    return v >= std::numeric_limits<int32_t>::min() && v <= std::numeric_limits<int32_t>::max();
}

// Clips a copy of the source rectangle to (x, y) against ClipRect. False when
// nothing is to be drawn. The source rectangle is not checked against the
// object's size: the display refuses one that reaches outside it. Worked in
// 64 bits so that wild coordinates cannot overflow.
bool ClipCopy(int& x, int& y, plat::Rect& source) {
    const plat::Rect& clip = gDisplay.ClipRect;
    int64_t dx = x, dy = y;
    int64_t left = source.left, top = source.top, right = source.right, bottom = source.bottom;
    // The far edges are cut by what overhangs the clip. With a clip of 0 to 640, a source of 0 to
    // 100 placed at x = 600 would end at 700, so right becomes 0 + 640 - 600 = 40 and 40 columns
    // remain.
    if (dx + (right - left) > clip.right) right = left + clip.right - dx;
    if (dy + (bottom - top) > clip.bottom) bottom = top + clip.bottom - dy;
    // On the near side the source edge and the destination move by the same amount, so the
    // remaining pixels keep their place: x = -30 with left 0 gives left 30 and x 0.
    if (dx < clip.left) {
        left += clip.left - dx;
        dx = clip.left;
    }
    if (dy < clip.top) {
        top += clip.top - dy;
        dy = clip.top;
    }
    // Strictly less, so an empty rectangle passes. For a source starting at 0 and a clip ending at
    // 640, x = 640 gives right = 0 and goes on with zero width, while x = 700 gives right = -60
    // and stops.
    if (right < left || bottom < top) return false;
    // dx and dy need no such test: each is either the int passed in or an edge of ClipRect.
    if (!FitsInt32(left) || !FitsInt32(top) || !FitsInt32(right) || !FitsInt32(bottom)) return false;
    x = static_cast<int>(dx);
    y = static_cast<int>(dy);
    source = plat::Rect{static_cast<int32_t>(left), static_cast<int32_t>(top), static_cast<int32_t>(right),
                        static_cast<int32_t>(bottom)};
    return true;
}

// Shared body of CopyKeyed and CopyOpaque, which differ only in keyFlag. ClipCopy rewrites x, y
// and rect in place, so BltFast receives the clipped values.
void CopyClipped(int x, int y, ObjectId id, int left, int top, int right, int bottom, uint32_t keyFlag) {
    plat::dd::Surface* target = gDisplay.TargetSurface;
    plat::dd::Surface* source = ObjectSurface(id);
    if (!target || !source) return;
    plat::Rect rect{left, top, right, bottom};
    if (!ClipCopy(x, y, rect)) return;
    // After a loss the surfaces are restored but the copy is not repeated, so this piece stays
    // undrawn until a caller draws it again. Other failures are ignored.
    if (target->BltFast(x, y, source, &rect, keyFlag | plat::dd::blt::Wait) == plat::dd::Result::SurfaceLost)
        RestoreSurfaces();
}

}  // namespace

void CopyKeyed(int x, int y, ObjectId id, int left, int top, int right, int bottom) {
    CopyClipped(x, y, id, left, top, right, bottom, plat::dd::blt::SrcColorKey);
}

void CopyOpaque(int x, int y, ObjectId id, int left, int top, int right, int bottom) {
    CopyClipped(x, y, id, left, top, right, bottom, plat::dd::blt::NoColorKey);
}

// Scales the source rectangle to width by height at (x, y). Only the detour through Buffer is
// clipped to ClipRect, because it ends in CopyOpaque.
void CopyStretched(int x, int y, ObjectId id, int left, int top, int right, int bottom, int width, int height) {
    plat::dd::Surface* target = gDisplay.TargetSurface;
    plat::dd::Surface* source = ObjectSurface(id);
    if (!target || !source) return;

    if (gDisplay.CanStretch) {
        // Added in 64 bits, since x = 2147483647 with a width of 10 would overflow an int; such a
        // copy is dropped.
        const int64_t destRight = static_cast<int64_t>(x) + width;
        const int64_t destBottom = static_cast<int64_t>(y) + height;
        if (!FitsInt32(destRight) || !FitsInt32(destBottom)) return;
        const plat::Rect dest{x, y, static_cast<int32_t>(destRight), static_cast<int32_t>(destBottom)};
        const plat::Rect rect{left, top, right, bottom};
        if (target->Blt(&dest, source, &rect, plat::dd::blt::Wait) == plat::dd::Result::SurfaceLost)
            RestoreSurfaces();
        return;
    }

    // Without a stretching blitter GDI scales into Buffer's top-left corner.
    plat::dd::Surface* buffer = gObjects[kBuffer].surface;
    // Buffer serves as scratch space here, so a picture kept in that corner does not survive a
    // stretched copy.
    if (!buffer) return;
    plat::gdi::Dc* bufferDc = nullptr;
    plat::gdi::Dc* sourceDc = nullptr;
    const bool haveBuffer = buffer->GetDC(&bufferDc) == plat::dd::Result::Ok;
    const bool haveSource = source->GetDC(&sourceDc) == plat::dd::Result::Ok;
    if (haveBuffer && haveSource) {
        const int64_t sourceWidth = static_cast<int64_t>(right) - left;
        const int64_t sourceHeight = static_cast<int64_t>(bottom) - top;
        if (FitsInt32(sourceWidth) && FitsInt32(sourceHeight))
            plat::gdi::StretchBlt(bufferDc, 0, 0, width, height, sourceDc, left, top, static_cast<int>(sourceWidth),
                                  static_cast<int>(sourceHeight));
    }
    // Each context is released only if it was obtained, and before CopyOpaque blits out of Buffer,
    // because a surface cannot be blitted while its context is held.
    if (haveBuffer) buffer->ReleaseDC(bufferDc);
    if (haveSource) source->ReleaseDC(sourceDc);
    CopyOpaque(x, y, kBuffer, 0, 0, width, height);
}

// The reverse direction of CopyOpaque: the target's rectangle lands at the object's top-left
// corner, and ClipRect plays no part.
void GrabTarget(ObjectId id, int left, int top, int right, int bottom) {
    plat::dd::Surface* target = gDisplay.TargetSurface;
    plat::dd::Surface* object = ObjectSurface(id);
    if (!target || !object) return;
    const plat::Rect rect{left, top, right, bottom};
    if (object->BltFast(0, 0, target, &rect, plat::dd::blt::NoColorKey | plat::dd::blt::Wait) ==
        plat::dd::Result::SurfaceLost)
        RestoreSurfaces();
}

void Present() {
    if (!gDisplay.display || !gDisplay.primary || !gDisplay.TargetSurface) return;
    // When the wait fails the frame is skipped, not shown unsynchronised.
    if (gDisplay.WaitVBlank && gDisplay.display->WaitForVerticalBlank() != plat::dd::Result::Ok) return;
    if (gDisplay.primary->Blt(&gDisplay.PresentRect, gDisplay.TargetSurface, &gDisplay.SourceRect,
                              plat::dd::blt::Wait) == plat::dd::Result::SurfaceLost)
        RestoreSurfaces();
}

bool PresentHandingOver() {
    if (!gDisplay.display || !gDisplay.primary || !gDisplay.TargetSurface) return false;
    int targetWidth = 0, targetHeight = 0, screenWidth = 0, screenHeight = 0;
    gDisplay.TargetSurface->GetSurfaceDesc(&targetWidth, &targetHeight, nullptr);
    gDisplay.primary->GetSurfaceDesc(&screenWidth, &screenHeight, nullptr);
    // An object's spare last row is no part of the picture shown.
    const plat::Rect wholeScreen{0, 0, screenWidth, screenHeight};
    // An exchange cannot scale, shift or crop, so both rectangles must cover the primary exactly.
    // A 1920x1081 target suits a 1920x1080 primary, but any other width, or a window's offset in
    // PresentRect, leads to the copy.
    if (gDisplay.SourceRect != wholeScreen || gDisplay.PresentRect != wholeScreen || targetWidth != screenWidth ||
        targetHeight < screenHeight) {
        Present();
        return false;
    }
    // The wait comes after the fallback above because Present does its own; waiting earlier would
    // cost that path two blanks.
    if (gDisplay.WaitVBlank && gDisplay.display->WaitForVerticalBlank() != plat::dd::Result::Ok) return false;
    const plat::dd::Result r = gDisplay.primary->ExchangePixels(gDisplay.TargetSurface);
    if (r == plat::dd::Result::Ok) return true;
    // A refused exchange is followed by a plain Blt rather than Present, as the blank has already
    // been waited for.
    if (r == plat::dd::Result::SurfaceLost) {
        RestoreSurfaces();
    } else if (gDisplay.primary->Blt(&gDisplay.PresentRect, gDisplay.TargetSurface, &gDisplay.SourceRect,
                                     plat::dd::blt::Wait) == plat::dd::Result::SurfaceLost) {
        RestoreSurfaces();
    }
    return false;
}

void SetWaitVBlank(bool wait) { gDisplay.WaitVBlank = wait; }

}  // namespace tolvi
