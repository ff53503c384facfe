// Reading a composed frame back from the target surface into the frame
// buffer: 24-bit BGR rows, bottom-up, each padded by (width mod alignment)
// zero bytes.
#include <algorithm>
#include <cstring>

#include "draw/display_state.hpp"
#include "movie/movie.hpp"
#include "platform/gdi/gdi.hpp"

namespace tolvi {

namespace {

// The part of the rectangle that is on the screen, in order.
plat::Rect Normalised(int left, int top, int right, int bottom) {
    if (left > right) std::swap(left, right);
    if (top > bottom) std::swap(top, bottom);
    return {std::max(left, 0), std::max(top, 0), std::min(right, gDisplay.ScreenWidth),
            std::min(bottom, gDisplay.ScreenHeight)};
}

// Calls `put(x, y, out)` for every pixel, rows bottom-up, and pads each row.
// Never writes past the buffer, whatever rectangle arrives: rows that do not
// fit are left as they were.
template <typename PutPixel>
void WriteRows(const plat::Rect& r, PutPixel put) {
    const int width = r.right - r.left;
    if (width <= 0 || r.bottom <= r.top) return;
    const int pad = width % gMovie.rowAlignment;
    const int rowBytes = 3 * width + pad;
    uint8_t* const buffer = gMovie.buffer.data();
    for (int y = r.bottom - 1; y >= r.top; --y) {
        if (gMovie.writeOffset + rowBytes > gMovie.bufferSize) return;
        uint8_t* out = buffer + gMovie.writeOffset;
        for (int x = r.left; x < r.right; ++x, out += 3) put(x, y, out);
        std::memset(out, 0, static_cast<size_t>(pad));
        gMovie.writeOffset += rowBytes;
    }
}

int CaptureByPixels(plat::dd::Surface* surface, const plat::Rect& r) {
    plat::gdi::Dc* dc = nullptr;
    if (surface->GetDC(&dc) != plat::dd::Result::Ok || dc == nullptr) return 0;
    WriteRows(r, [dc](int x, int y, uint8_t* out) {
        const plat::Colour c = plat::gdi::GetPixel(dc, x, y);
        out[0] = static_cast<uint8_t>(c >> 16);
        out[1] = static_cast<uint8_t>(c >> 8);
        out[2] = static_cast<uint8_t>(c);
    });
    surface->ReleaseDC(dc);
    return 1;
}

int CaptureLocked(plat::dd::Surface* surface, const plat::Rect& wanted, int depth) {
    plat::dd::LockInfo lock;
    if (surface->Lock(&lock, true) != plat::dd::Result::Ok) return 0;
    // Never read outside the locked picture either.
    const plat::Rect r{wanted.left, wanted.top, std::min(wanted.right, lock.width), std::min(wanted.bottom, lock.height)};
    const PixelFormat& pf = gPixelFormat;
    if (depth == 16) {
        const int pitch = lock.pitch / 2;
        const auto* pixels = reinterpret_cast<const uint16_t*>(lock.bits);
        WriteRows(r, [&](int x, int y, uint8_t* out) {
            const uint32_t v = pixels[static_cast<ptrdiff_t>(y) * pitch + x];
            out[0] = WidenChannel(v, pf.blueShift, pf.blueMax);
            out[1] = WidenChannel(v, pf.greenShift, pf.greenMax);
            out[2] = WidenChannel(v, pf.redShift, pf.redMax);
        });
    } else if (depth == 32) {
        const int pitch = lock.pitch / 4;
        const auto* pixels = reinterpret_cast<const uint32_t*>(lock.bits);
        WriteRows(r, [&](int x, int y, uint8_t* out) {
            const uint32_t v = pixels[static_cast<ptrdiff_t>(y) * pitch + x];
            out[0] = static_cast<uint8_t>(v >> pf.blueShift);
            out[1] = static_cast<uint8_t>(v >> pf.greenShift);
            out[2] = static_cast<uint8_t>(v >> pf.redShift);
        });
    }
    surface->Unlock();
    return 1;
}

}  // namespace

uint8_t WidenChannel(uint32_t pixel, uint32_t shift, uint32_t max) {
    if (max == 0) return 0;
    uint32_t n = 0;
    while (n < 8 && ((max << n) & 0x80) == 0) ++n;
    const uint32_t c = (pixel >> shift) & max;
    const uint32_t c8 = (c << n) & 0xFF;
    return static_cast<uint8_t>(c8 + ((c8 & ~max) >> (8 - n)));
}

int CaptureFrame(int left, int top, int right, int bottom) {
    plat::dd::Surface* surface = gDisplay.TargetSurface;
    if (surface == nullptr || gMovie.buffer.empty()) return 0;
    const plat::Rect r = Normalised(left, top, right, bottom);
    const int depth = DesktopDepth();
    if (depth == 24) return CaptureByPixels(surface, r);
    return CaptureLocked(surface, r, depth);
}

}  // namespace tolvi
