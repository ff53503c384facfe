// The shade (every pixel inside a rectangle becomes the mean of its four
// neighbours, in place, in one pass) and the colour fill.
#include <algorithm>
#include <vector>

#include "effects/effects.hpp"
#include "effects/packed.hpp"
#include "effects/surface_access.hpp"

namespace tolvi {
namespace {

// The rectangle to shade, kept on the target: the shade has no clipping of
// its own, so a rectangle reaching outside the surface is cut to it first.
struct ShadeArea {
    int64_t x = 0, y = 0, w = 0, h = 0;
};
ShadeArea CutToSurface(int x, int y, int w, int h, const LockedView& view) {
    const int64_t left = std::max<int64_t>(x, 0);
    const int64_t top = std::max<int64_t>(y, 0);
    const int64_t right = std::min<int64_t>(int64_t{x} + w, view.width);
    const int64_t bottom = std::min<int64_t>(int64_t{y} + h, view.height);
    return ShadeArea{left, top, right - left, bottom - top};
}

// In one pass, rows from the top and each row from the left: the left and
// upper neighbours have been softened already, the right and lower ones not.
void Shade32(uint32_t* origin, ptrdiff_t pitch, int w, int h, const PixelFormat& f) {
    const uint32_t rs = f.redShift & 31, gs = f.greenShift & 31, bs = f.blueShift & 31;
    for (int j = 1; j < h - 1; ++j) {
        uint32_t* row = origin + j * pitch;
        for (int i = 1; i < w - 1; ++i) {
            const uint32_t n[4] = {row[i - 1], row[i + 1], row[i - pitch], row[i + pitch]};
            const auto mean = [&n](uint32_t shift) {
                uint32_t sum = 0;
                for (uint32_t p : n) sum += p >> shift & 255;
                return sum >> 2;
            };
            row[i] = mean(rs) << rs | mean(gs) << gs | mean(bs) << bs;
        }
    }
}

void Shade16(uint16_t* origin, ptrdiff_t pitch, int w, int h, const PixelFormat& f) {
    const auto& split = gPixelTables16.ChannelSplit;
    const uint32_t rp = f.redPos5 & 15, gp = f.greenPos5 & 15, bp = f.bluePos5 & 15;
    for (int j = 1; j < h - 1; ++j) {
        uint16_t* row = origin + j * pitch;
        for (int i = 1; i < w - 1; ++i) {
            const uint8_t* n[4] = {split[row[i - 1]], split[row[i + 1]], split[row[i - pitch]], split[row[i + pitch]]};
            uint32_t mean[3];
            for (int c = 0; c < 3; ++c) mean[c] = (n[0][c] + n[1][c] + n[2][c] + n[3][c]) >> 2;
            row[i] = static_cast<uint16_t>(mean[0] << rp | mean[1] << gp | mean[2] << bp);
        }
    }
}

#if TOLVI_FX_SSE2
// The same pass when the three channels are the three low bytes, as they are
// on every 32-bit display: the channels do not need telling apart. Per row,
// the sums of the up, right and down neighbours (none of which this row's
// pass changes) are formed in bulk as 16-bit lanes; only the left neighbour
// carries from pixel to pixel, one add and one shift each.
void Shade32Bytes(uint32_t* origin, ptrdiff_t pitch, int w, int h) {
    const int inner = w - 2;
    std::vector<uint64_t> lanes(static_cast<size_t>(inner) + 1);
    const __m128i zero = _mm_setzero_si128();
    const __m128i colour = _mm_set1_epi32(static_cast<int>(fx::kColourBytes));
    const auto spread2 = [&](const uint32_t* p) {  // two pixels, byte 3 cleared, as 8 lanes
        return _mm_unpacklo_epi8(_mm_and_si128(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)), colour), zero);
    };
    for (int j = 1; j < h - 1; ++j) {
        uint32_t* row = origin + j * pitch;
        const uint32_t* up = row - pitch;
        const uint32_t* down = row + pitch;
        uint64_t* sums = lanes.data();  // sums[k] belongs to pixel k + 1
        int k = 0;
        for (; k + 4 <= inner; k += 4) {
            const __m128i u = _mm_and_si128(fx::Load(up + k + 1), colour);
            const __m128i r = _mm_and_si128(fx::Load(row + k + 2), colour);
            const __m128i d = _mm_and_si128(fx::Load(down + k + 1), colour);
            const __m128i lo = _mm_add_epi16(_mm_add_epi16(_mm_unpacklo_epi8(u, zero), _mm_unpacklo_epi8(r, zero)),
                                             _mm_unpacklo_epi8(d, zero));
            const __m128i hi = _mm_add_epi16(_mm_add_epi16(_mm_unpackhi_epi8(u, zero), _mm_unpackhi_epi8(r, zero)),
                                             _mm_unpackhi_epi8(d, zero));
            fx::Store(sums + k, lo);
            fx::Store(sums + k + 2, hi);
        }
        for (; k + 2 <= inner; k += 2) {
            const __m128i t = _mm_add_epi16(_mm_add_epi16(spread2(up + k + 1), spread2(row + k + 2)), spread2(down + k + 1));
            fx::Store(sums + k, t);
        }
        for (; k < inner; ++k) {
            const uint32_t u = up[k + 1], r = row[k + 2], d = down[k + 1];
            uint64_t t = 0;
            for (int c = 0; c < 3; ++c)
                t |= uint64_t{(u >> (8 * c) & 255) + (r >> (8 * c) & 255) + (d >> (8 * c) & 255)} << (16 * c);
            sums[k] = t;
        }
        __m128i left = _mm_unpacklo_epi8(_mm_and_si128(_mm_cvtsi32_si128(static_cast<int>(row[0])), colour), zero);
        for (k = 0; k < inner; ++k) {
            left = _mm_srli_epi16(_mm_add_epi16(left, _mm_loadl_epi64(reinterpret_cast<const __m128i*>(sums + k))), 2);
            _mm_storel_epi64(reinterpret_cast<__m128i*>(sums + k), left);
        }
        for (k = 0; k + 4 <= inner; k += 4)
            fx::Store(row + k + 1, _mm_packus_epi16(fx::Load(sums + k), fx::Load(sums + k + 2)));
        for (; k + 2 <= inner; k += 2) {
            const __m128i two = fx::Load(sums + k);
            _mm_storel_epi64(reinterpret_cast<__m128i*>(row + k + 1), _mm_packus_epi16(two, two));
        }
        for (; k < inner; ++k) {
            const uint64_t t = sums[k];
            row[k + 1] = static_cast<uint32_t>((t & 255) | (t >> 16 & 255) << 8 | (t >> 32 & 255) << 16);
        }
    }
}
#endif

bool ChannelsAreLowBytes(const PixelFormat& f) {
    const uint32_t shifts = 1u << (f.redShift & 31) | 1u << (f.greenShift & 31) | 1u << (f.blueShift & 31);
    return shifts == (1u | 1u << 8 | 1u << 16);
}

template <class Pixel, class Kernel>
int ShadeTarget(bool sixteen, int x, int y, int w, int h, Kernel&& kernel) {
    plat::dd::Surface* surface = nullptr;
    LockedView view;
    if (!fx::LockTarget(fx::Layout{sixteen}, &surface, &view)) return 0;
    const ShadeArea area = CutToSurface(x, y, w, h, view);
    if (area.w >= 3 && area.h >= 3) {
        Pixel* origin = static_cast<Pixel*>(view.firstPixel) + area.x + area.y * view.pitch;
        kernel(origin, static_cast<ptrdiff_t>(view.pitch), static_cast<int>(area.w), static_cast<int>(area.h));
    }
    surface->Unlock();
    return 1;
}

}  // namespace

int ShadeRect(int x, int y, int w, int h) {
    const PixelFormat format = gPixelFormat;
    const bool fast = gEffectFlags.PackedPath && ChannelsAreLowBytes(format);
    return ShadeTarget<uint32_t>(false, x, y, w, h, [&](uint32_t* origin, ptrdiff_t pitch, int cw, int ch) {
#if TOLVI_FX_SSE2
        if (fast) return Shade32Bytes(origin, pitch, cw, ch);
#else
        (void)fast;
#endif
        Shade32(origin, pitch, cw, ch, format);
    });
}

int ShadeRect16(int x, int y, int w, int h) {
    const PixelFormat format = gPixelFormat;
    return ShadeTarget<uint16_t>(true, x, y, w, h, [&](uint16_t* origin, ptrdiff_t pitch, int cw, int ch) {
        Shade16(origin, pitch, cw, ch, format);
    });
}

plat::dd::Result ColorFillRect(int left, int top, int right, int bottom, plat::Colour colour) {
    const uint32_t r = plat::RedOf(colour), g = plat::GreenOf(colour), b = plat::BlueOf(colour);
    const PixelFormat& f = gPixelFormat;
    uint32_t value = 0;
    if (fx::CurrentLayout().sixteen)
        value = ((r >> 3) << (f.redPos5 & 31) | (g >> 3) << (f.greenPos5 & 31) | (b >> 3) << (f.bluePos5 & 31)) & 0xFFFF;
    else
        value = r << (f.redShift & 31) | g << (f.greenShift & 31) | b << (f.blueShift & 31);
    if (gDisplay.TargetSurface == nullptr) return plat::dd::Result::Failed;
    const plat::Rect rect{left, top, right, bottom};
    return gDisplay.TargetSurface->ColorFill(&rect, value, plat::dd::blt::Wait);
}

}  // namespace tolvi
