// Block copies, scaled copies and fills on pixel buffers. Every routine
// works out the part of the request that lies inside both buffers first and
// touches nothing else, whatever coordinates it is given.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/gdi/pixels.hpp"

namespace plat {
namespace {

// Moves pixels between buffers that may differ in depth, layout and palette. Each public routine
// clips in 64-bit coordinates and then works row by row on raw values. CopyPixels moves rows
// unchanged when the layouts agree and otherwise converts them through a PixelConverter.
// StretchPixels hands unscaled, unmirrored requests to CopyPixels, and either samples one source
// pixel per destination pixel or averages over an area. A request whose source and destination are
// the same buffer is run again from a snapshot, so reads never see pixels already written.
struct Span {
    int64_t left, top, right, bottom;
    bool Empty() const { return right <= left || bottom <= top; }
};

// Intersects the buffer with the optional clip. A clip wholly outside gives right <= left or
// bottom <= top rather than an error, so callers must test for that before using the result. A
// buffer without bytes has no bounds, whatever its width and height say.
Span BoundsOf(const PixelBuffer& b, const Rect* clip) {
    Span s{0, 0, b.width, b.height};
    if (b.bytes.empty()) return {0, 0, 0, 0};
    if (clip) {
        s.left = std::max<int64_t>(s.left, clip->left);
        s.top = std::max<int64_t>(s.top, clip->top);
        s.right = std::min<int64_t>(s.right, clip->right);
        s.bottom = std::min<int64_t>(s.bottom, clip->bottom);
    }
    return s;
}

// x counts pixels, not bytes. The wider values go through memcpy, which needs no alignment of the
// row pointer.
inline uint32_t ReadRaw(const uint8_t* row, int64_t x, int bpp) {
    switch (bpp) {
    case 8: return row[x];
    case 16: {
        uint16_t v;
        std::memcpy(&v, row + x * 2, 2);
        return v;
    }
    default: {
        uint32_t v;
        std::memcpy(&v, row + x * 4, 4);
        return v;
    }
    }
}

inline void WriteRaw(uint8_t* row, int64_t x, int bpp, uint32_t value) {
    switch (bpp) {
    case 8: row[x] = static_cast<uint8_t>(value); break;
    case 16: {
        const uint16_t v = static_cast<uint16_t>(value);
        std::memcpy(row + x * 2, &v, 2);
        break;
    }
    default: std::memcpy(row + x * 4, &value, 4); break;
    }
}

// Each PixelBuffer owns its bytes in a vector, so two different objects cannot share memory and
// comparing addresses is enough.
bool Overlaps(const PixelBuffer& a, const PixelBuffer& b) { return &a == &b; }

// A keyed copy between buffers of one layout: no conversion, one compare a pixel.
template <typename Pixel>
void KeyedRow(const Pixel* in, Pixel* out, int64_t count, Pixel key) {
    for (int64_t i = 0; i < count; ++i) {
        const Pixel v = in[i];
        if (v != key) out[i] = v;
    }
}

// The key is compared with the source value before conversion, so it must already be masked to the
// source depth. The depths are template constants, which lets the switches in ReadRaw and WriteRaw
// be settled at compile time instead of per pixel.
template <int SourceBits, int TargetBits>
void ConvertRow(const uint8_t* in, uint8_t* out, int64_t count, const PixelConverter& convert, const uint32_t* key) {
    for (int64_t i = 0; i < count; ++i) {
        const uint32_t raw = ReadRaw(in, i, SourceBits);
        if (key && raw == *key) continue;
        WriteRaw(out, i, TargetBits, convert(raw));
    }
}

using RowConverter = void (*)(const uint8_t*, uint8_t*, int64_t, const PixelConverter&, const uint32_t*);

RowConverter RowConverterFor(int sourceBits, int targetBits) {
    // Source depth picks the row of the table and target depth the column: 16 to 32 bits gives 1 *
    // 3 + 2 = 5, which is ConvertRow<16, 32>. The table order must match this formula.
    const int pick = (sourceBits == 8 ? 0 : sourceBits == 16 ? 1 : 2) * 3 + (targetBits == 8 ? 0 : targetBits == 16 ? 1 : 2);
    static constexpr RowConverter table[9] = {ConvertRow<8, 8>,  ConvertRow<8, 16>,  ConvertRow<8, 32>,
                                              ConvertRow<16, 8>, ConvertRow<16, 16>, ConvertRow<16, 32>,
                                              ConvertRow<32, 8>, ConvertRow<32, 16>, ConvertRow<32, 32>};
    return table[pick];
}

// Sizes beyond this cannot come from a sensible caller; refusing them keeps
// the fixed-point arithmetic below inside 64 bits.
constexpr int64_t kLargestExtent = int64_t{1} << 30;

// A buffer with a layout but no bytes, enough to stand as one end of a PixelConverter.
PixelBuffer RgbCarrier() {
    PixelBuffer b;
    b.layout = kLayoutX8R8G8B8;
    return b;
}

}  // namespace

void CopyPixels(PixelBuffer& dst, int dx, int dy, const PixelBuffer& src, int sx, int sy, int width, int height,
                const Rect* dstClip, const uint32_t* srcKey) {
    if (width <= 0 || height <= 0 || src.bytes.empty() || dst.bytes.empty()) return;
    // The snapshot is a different object, so the nested call does not come back here a second
    // time.
    if (Overlaps(dst, src)) {
        const PixelBuffer copy = src;
        CopyPixels(dst, dx, dy, copy, sx, sy, width, height, dstClip, srcKey);
        return;
    }
    const Span d = BoundsOf(dst, dstClip);
    // The right and bottom edges are summed in 64 bits because dx + width can exceed the range of
    // int.
    int64_t x0 = dx, y0 = dy, x1 = int64_t{dx} + width, y1 = int64_t{dy} + height;
    int64_t srcX = sx, srcY = sy;
    // Cutting the destination's left or top moves the source start by the same amount. With dx =
    // -5, sx = 3, width = 20 and a left bound of 0, x0 becomes 0, srcX becomes 8 and x1 stays 15,
    // leaving 15 pixels.
    if (x0 < d.left) { srcX += d.left - x0; x0 = d.left; }
    if (y0 < d.top) { srcY += d.top - y0; y0 = d.top; }
    x1 = std::min(x1, d.right);
    y1 = std::min(y1, d.bottom);
    // A negative source start moves the destination start inward instead: srcX = -2 adds 2 to x0.
    // This only ever raises x0 and y0, so the destination bounds set above still hold.
    if (srcX < 0) { x0 -= srcX; srcX = 0; }
    if (srcY < 0) { y0 -= srcY; srcY = 0; }
    // The source's far edge is applied last because it depends on the final x0 and srcX. A source
    // 10 wide read from column 8 can supply 2 pixels at most.
    x1 = std::min(x1, x0 + (src.width - srcX));
    y1 = std::min(y1, y0 + (src.height - srcY));
    if (x1 <= x0 || y1 <= y0) return;

    const int sb = src.layout.bitsPerPixel, db = dst.layout.bitsPerPixel;
    // Bits above the source depth would keep the key from ever matching, so 0x12345678 becomes
    // 0x5678 for a 16-bit source.
    const uint32_t key = srcKey ? *srcKey & RawMask(src.layout) : 0;
    const size_t rowBytes = static_cast<size_t>((x1 - x0) * (db / 8));
    auto rowIn = [&](int64_t y) { return src.Row(static_cast<int>(srcY + (y - y0))) + srcX * (sb / 8); };
    auto rowOut = [&](int64_t y) { return dst.Row(static_cast<int>(y)) + x0 * (db / 8); };

    // One layout on both sides (the common case): rows move as they are.
    if (src.layout == dst.layout && (sb != 8 || src.palette == dst.palette)) {
        // Palette buffers get here only when their palettes are equal, since the same index could
        // otherwise mean another colour.
        for (int64_t y = y0; y < y1; ++y) {
            const uint8_t* in = rowIn(y);
            uint8_t* out = rowOut(y);
            if (!srcKey) std::memcpy(out, in, rowBytes);
            else if (db == 32)
                KeyedRow(reinterpret_cast<const uint32_t*>(in), reinterpret_cast<uint32_t*>(out), x1 - x0, key);
            else if (db == 16)
                KeyedRow(reinterpret_cast<const uint16_t*>(in), reinterpret_cast<uint16_t*>(out), x1 - x0,
                         static_cast<uint16_t>(key));
            else
                KeyedRow(in, out, x1 - x0, static_cast<uint8_t>(key));
        }
        return;
    }

    // Built once for the whole block, so any lookup tables are paid for once and not per row.
    const PixelConverter convert(src, dst);
    const RowConverter convertRow = RowConverterFor(sb, db);
    for (int64_t y = y0; y < y1; ++y) convertRow(rowIn(y), rowOut(y), x1 - x0, convert, srcKey ? &key : nullptr);
}

namespace {

struct Tap {
    int64_t source;   // column or row in the source buffer
    uint32_t weight;  // 16-bit fixed point share of the destination pixel
};

// For each destination index in [first, last), the source pixels it covers
// and their shares. `start` (size last-first+1) indexes into `taps`.
void AreaTaps(int64_t first, int64_t last, int64_t dstSize, int64_t srcStart, int64_t srcSize, bool flip,
              int64_t srcLimit, std::vector<Tap>& taps, std::vector<size_t>& start) {
    // Entry k of start and the one after it bracket the taps of destination index first + k. The
    // leading 0 gives the first index its lower bracket, and an index without source pixels ends
    // up with two equal ones.
    taps.clear();
    start.assign(1, 0);
    for (int64_t i = first; i < last; ++i) {
        // Destination pixel i spans [i*srcSize, (i+1)*srcSize) and source
        // pixel u spans [u*dstSize, (u+1)*dstSize) in these units.
        const int64_t lo = i * srcSize, hi = (i + 1) * srcSize;
        // The lower bound rounds down and the upper one up, so partly covered source pixels are
        // included. Shrinking 5 pixels to 2, index 0 spans [0, 5) and takes u = 0, 1 and 2 with
        // overlaps 2, 2 and 1. Their shares become 26214, 26214 and 13107.
        int64_t uLo = lo / dstSize, uHi = (hi + dstSize - 1) / dstSize;
        // Keep only the source pixels inside the buffer.
        int64_t vLo, vHi;
        // u counts from the block's start in destination order, so the buffer limits are
        // translated into u. Unmirrored, a srcStart of -2 makes u = 2 the first usable pixel.
        // Mirrored, u = 0 is the block's last pixel, so the buffer's far edge sets the lower limit
        // and its near edge the upper.
        if (!flip) {
            vLo = -srcStart;
            vHi = srcLimit - srcStart;
        } else {
            vLo = srcStart + srcSize - srcLimit;
            vHi = srcStart + srcSize;
        }
        uLo = std::max({uLo, vLo, int64_t{0}});
        uHi = std::min({uHi, vHi, srcSize});
        const size_t begin = taps.size();
        int64_t total = 0;
        for (int64_t u = uLo; u < uHi; ++u) {
            const int64_t overlap = std::min(hi, (u + 1) * dstSize) - std::max(lo, u * dstSize);
            if (overlap <= 0) continue;
            const int64_t source = flip ? srcStart + srcSize - 1 - u : srcStart + u;
            // An overlap is never larger than dstSize, which StretchPixels limits to 2^30, so it
            // fits 32 bits.
            taps.push_back({source, static_cast<uint32_t>(overlap)});
            // Every stored tap adds a positive overlap, so total is above zero whenever the
            // scaling below has a tap to divide.
            total += overlap;
        }
        // Shares relative to the whole destination pixel, so a pixel half
        // outside the source is averaged over the part that exists.
        for (size_t k = begin; k < taps.size(); ++k)
            taps[k].weight = static_cast<uint32_t>((int64_t{taps[k].weight} * 65536 + total / 2) / total);
        start.push_back(taps.size());
    }
}

// Takes the source pixel under the centre, (i + 1/2) * srcSize / dstSize, with both sides doubled
// to stay in integers. Shrinking 5 to 2 picks offsets 5 / 4 = 1 and 15 / 4 = 3. The offset stays
// inside the block, but the block may reach beyond the buffer, so callers check the result.
int64_t NearestIndex(int64_t i, int64_t dstSize, int64_t srcStart, int64_t srcSize, bool flip) {
    const int64_t u = ((2 * i + 1) * srcSize) / (2 * dstSize);
    return flip ? srcStart + srcSize - 1 - u : srcStart + u;
}

}  // namespace

void StretchPixels(PixelBuffer& dst, int dx, int dy, int dw, int dh, const PixelBuffer& src, int sx, int sy, int sw,
                   int sh, Sampling sampling, const Rect* dstClip, const uint32_t* srcKey) {
    if (src.bytes.empty() || dst.bytes.empty()) return;
    int64_t dstX = dx, dstY = dy, dstW = dw, dstH = dh, srcX = sx, srcY = sy, srcW = sw, srcH = sh;
    bool flipX = false, flipY = false;
    // A negative size is turned into a positive block plus a mirror flag: dx = 10 with dw = -4
    // covers columns 6 to 9. The flags toggle, so negative sizes on both sides cancel out.
    if (dstW < 0) { dstX += dstW; dstW = -dstW; flipX = !flipX; }
    if (dstH < 0) { dstY += dstH; dstH = -dstH; flipY = !flipY; }
    if (srcW < 0) { srcX += srcW; srcW = -srcW; flipX = !flipX; }
    if (srcH < 0) { srcY += srcH; srcH = -srcH; flipY = !flipY; }
    if (dstW == 0 || dstH == 0 || srcW == 0 || srcH == 0) return;
    if (dstW > kLargestExtent || dstH > kLargestExtent || srcW > kLargestExtent || srcH > kLargestExtent) return;
    if (Overlaps(dst, src)) {
        const PixelBuffer copy = src;
        StretchPixels(dst, dx, dy, dw, dh, copy, sx, sy, sw, sh, sampling, dstClip, srcKey);
        return;
    }

    const Span d = BoundsOf(dst, dstClip);
    // These are indices within the destination block, not buffer columns. With dstX = -3, dstW =
    // 10 and bounds 0 to 5 they run from 3 up to 8. Scaling from block indices keeps the sampling
    // the same however the block is clipped.
    const int64_t iFirst = std::max<int64_t>(0, d.left - dstX), iLast = std::min<int64_t>(dstW, d.right - dstX);
    const int64_t jFirst = std::max<int64_t>(0, d.top - dstY), jLast = std::min<int64_t>(dstH, d.bottom - dstY);
    if (iLast <= iFirst || jLast <= jFirst) return;

    // An unscaled, unmirrored copy is a plain block copy (the presentation's case).
    if (!flipX && !flipY && srcW == dstW && srcH == dstH && std::abs(srcX + iFirst) < kLargestExtent &&
        std::abs(srcY + jFirst) < kLargestExtent) {
        // The destination corner is already clipped and the source corner was just checked against
        // 2^30, so the narrowing to int below loses nothing.
        const int64_t left = dstX + iFirst, top = dstY + jFirst;
        CopyPixels(dst, static_cast<int>(left), static_cast<int>(top), src, static_cast<int>(srcX + iFirst),
                   static_cast<int>(srcY + jFirst), static_cast<int>(iLast - iFirst), static_cast<int>(jLast - jFirst),
                   dstClip, srcKey);
        return;
    }
    const int sb = src.layout.bitsPerPixel, db = dst.layout.bitsPerPixel;
    // Equal sizes reach this point when mirrored or with a very distant source. Each destination
    // pixel then covers exactly one source pixel, so averaging would have nothing to blend.
    if (sampling == Sampling::Nearest || (srcW == dstW && srcH == dstH)) {
        const PixelConverter convert(src, dst);
        const uint32_t keyMask = RawMask(src.layout);
        std::vector<int64_t> columns(static_cast<size_t>(iLast - iFirst));
        // Column positions are the same for every row, so they are worked out once. Some may lie
        // outside the source, and the inner loop leaves their destination pixels as they were.
        for (int64_t i = iFirst; i < iLast; ++i) columns[i - iFirst] = NearestIndex(i, dstW, srcX, srcW, flipX);
        for (int64_t j = jFirst; j < jLast; ++j) {
            const int64_t v = NearestIndex(j, dstH, srcY, srcH, flipY);
            if (v < 0 || v >= src.height) continue;
            const uint8_t* in = src.Row(static_cast<int>(v));
            uint8_t* out = dst.Row(static_cast<int>(dstY + j));
            for (int64_t i = iFirst; i < iLast; ++i) {
                const int64_t u = columns[i - iFirst];
                if (u < 0 || u >= src.width) continue;
                const uint32_t raw = ReadRaw(in, u, sb);
                if (srcKey && raw == (*srcKey & keyMask)) continue;
                WriteRaw(out, dstX + i, db, convert(raw));
            }
        }
        return;
    }

    // Area average: each channel is summed over the covered source pixels in
    // 8 bits, weighted by shares of 1/65536 per axis, and rounded to nearest.
    const PixelBuffer carrier = RgbCarrier();
    // Both converters keep a pointer to the carrier, so it has to live as long as they do.
    const PixelConverter decode(src, carrier);
    const PixelConverter encode(carrier, dst);
    std::vector<Tap> colTaps, rowTaps;
    std::vector<size_t> colStart, rowStart;
    AreaTaps(iFirst, iLast, dstW, srcX, srcW, flipX, src.width, colTaps, colStart);
    AreaTaps(jFirst, jLast, dstH, srcY, srcH, flipY, src.height, rowTaps, rowStart);
    for (int64_t j = jFirst; j < jLast; ++j) {
        const size_t r0 = rowStart[j - jFirst], r1 = rowStart[j - jFirst + 1];
        // No source row falls under this destination row, so it keeps its old contents.
        if (r0 == r1) continue;
        uint8_t* out = dst.Row(static_cast<int>(dstY + j));
        for (int64_t i = iFirst; i < iLast; ++i) {
            const size_t c0 = colStart[i - iFirst], c1 = colStart[i - iFirst + 1];
            if (c0 == c1) continue;
            uint64_t red = 0, green = 0, blue = 0, total = 0;
            for (size_t r = r0; r < r1; ++r) {
                const uint8_t* in = src.Row(static_cast<int>(rowTaps[r].source));
                for (size_t c = c0; c < c1; ++c) {
                    // Two full shares multiply to 65536 * 65536 = 2^32, one more than 32 bits can
                    // hold.
                    const uint64_t w = uint64_t{rowTaps[r].weight} * colTaps[c].weight;
                    const uint32_t rgb = decode(ReadRaw(in, colTaps[c].source, sb));
                    red += w * (rgb >> 16 & 0xFF);
                    green += w * (rgb >> 8 & 0xFF);
                    blue += w * (rgb & 0xFF);
                    total += w;
                }
            }
            if (total == 0) continue;
            // Dividing by the summed weights rather than a fixed 2^32 absorbs the rounding of the
            // shares, as in 26214 + 26214 + 13107 = 65535. A flat colour therefore comes out
            // unchanged.
            const uint32_t rgb = static_cast<uint32_t>((red + total / 2) / total) << 16 |
                                 static_cast<uint32_t>((green + total / 2) / total) << 8 |
                                 static_cast<uint32_t>((blue + total / 2) / total);
            WriteRaw(out, dstX + i, db, encode(rgb));
        }
    }
}

void FillPixels(PixelBuffer& dst, const Rect& area, uint32_t raw) {
    // The area serves as the clip, so a rectangle partly or wholly outside the buffer needs no
    // other handling.
    const Span d = BoundsOf(dst, &area);
    if (d.Empty()) return;
    const int bpp = dst.layout.bitsPerPixel;
    raw &= RawMask(dst.layout);
    for (int64_t y = d.top; y < d.bottom; ++y) {
        uint8_t* row = dst.Row(static_cast<int>(y));
        if (bpp == 8) {
            std::memset(row + d.left, static_cast<int>(raw), static_cast<size_t>(d.right - d.left));
            continue;
        }
        for (int64_t x = d.left; x < d.right; ++x) WriteRaw(row, x, bpp, raw);
    }
}

}  // namespace plat
