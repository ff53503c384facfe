// BitBlt and StretchBlt between contexts.
#include "platform/gdi/gdi.hpp"
#include "platform/gdi/internal.hpp"
#include "platform/gdi/screen.hpp"
#include "platform/window/window.hpp"

namespace plat::gdi {
namespace {

// A copy into a window that has pixels of its own (a preview's host) is what
// that window now shows.
void NoteWindowCopy(Dc* dst, const View& view) {
    // Reports only windows other than the desktop, and only when the view's pixels are not the
    // desktop buffer.
    if (dst->kind == DcKind::Window && dst->window != 0 && dst->window != DesktopWindow() &&
        view.pixels != &Screen().desktop)
        NotePresented(view.pixels);
}

}  // namespace

// False means a context could not be resolved. Positions are moved by each view's origin in 64
// bits, so the sums cannot wrap.
bool BitBlt(Dc* dst, int x, int y, int width, int height, Dc* src, int sx, int sy) {
    View to, from;
    if (!ResolveView(dst, to) || !ResolveView(src, from)) return false;
    int64_t dx = int64_t{x} + to.originX, dy = int64_t{y} + to.originY;
    int64_t fx = int64_t{sx} + from.originX, fy = int64_t{sy} + from.originY;
    int64_t w = width, h = height;
    // A negative size names the block from the other corner.
    if (w < 0) { dx += w; fx += w; w = -w; }
    if (h < 0) { dy += h; fy += h; h = -h; }
    auto fits = [](int64_t v) { return v >= INT32_MIN && v <= INT32_MAX; };
    // A block too far out for an int is not copied, yet the call succeeds. This comes after the
    // sign change, since turning the lowest int positive no longer fits.
    if (!fits(dx) || !fits(dy) || !fits(fx) || !fits(fy) || !fits(w) || !fits(h)) return true;
    CopyPixels(*to.pixels, static_cast<int>(dx), static_cast<int>(dy), *from.pixels, static_cast<int>(fx),
               static_cast<int>(fy), static_cast<int>(w), static_cast<int>(h), &to.clip);
    NoteWindowCopy(dst, to);
    return true;
}

bool StretchBlt(Dc* dst, int x, int y, int width, int height, Dc* src, int sx, int sy, int sw, int sh) {
    View to, from;
    if (!ResolveView(dst, to) || !ResolveView(src, from)) return false;
    const int64_t dx = int64_t{x} + to.originX, dy = int64_t{y} + to.originY;
    const int64_t fx = int64_t{sx} + from.originX, fy = int64_t{sy} + from.originY;
    auto fits = [](int64_t v) { return v >= INT32_MIN && v <= INT32_MAX; };
    if (!fits(dx) || !fits(dy) || !fits(fx) || !fits(fy)) return true;
    // The target's mode decides: Halftone averages the source pixels, any other takes the nearest.
    const Sampling sampling = dst->stretchMode == StretchMode::Halftone ? Sampling::AreaAverage : Sampling::Nearest;
    // Sizes go on with their signs, unlike in BitBlt; the target view's clip limits what is
    // written.
    StretchPixels(*to.pixels, static_cast<int>(dx), static_cast<int>(dy), width, height, *from.pixels,
                  static_cast<int>(fx), static_cast<int>(fy), sw, sh, sampling, &to.clip);
    NoteWindowCopy(dst, to);
    return true;
}

}  // namespace plat::gdi
