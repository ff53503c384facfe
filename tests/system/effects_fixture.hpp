// A software display with a target surface and source objects of a chosen
// layout, for the pixel effects; pictures are read and written whole as raw
// pixel values. Each test runs in one layout (16 or 32 bits) and on one path
// (scalar or packed).
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "draw/display_state.hpp"
#include "draw/object_table.hpp"
#include "effects/effects.hpp"
#include "platform/display/display.hpp"
#include "platform/display/faults.hpp"
#include "platform/gdi/screen.hpp"

namespace tolvi::fxtest {

// Raw pixel values, row by row.
struct Picture {
    int width = 0;
    int height = 0;
    std::vector<uint32_t> px;
    Picture() = default;
    Picture(int w, int h, uint32_t fill = 0) : width(w), height(h), px(static_cast<size_t>(w) * h, fill) {}
    uint32_t& at(int x, int y) { return px[static_cast<size_t>(y) * width + x]; }
    uint32_t at(int x, int y) const { return px[static_cast<size_t>(y) * width + x]; }
    bool Contains(int64_t x, int64_t y) const { return x >= 0 && y >= 0 && x < width && y < height; }
};

constexpr PixelFormat kFormat565{0xF800, 0x07E0, 0x001F, 11, 5, 0, 31, 63, 31, 11, 6, 0};
constexpr PixelFormat kFormat555{0x7C00, 0x03E0, 0x001F, 10, 5, 0, 31, 31, 31, 10, 5, 0};
constexpr PixelFormat kFormat8888{0x00FF0000, 0x0000FF00, 0x000000FF, 16, 8, 0, 255, 255, 255, 16, 8, 0};
// A 32-bit display with red in byte 0.
constexpr PixelFormat kFormat8888Bgr{0x000000FF, 0x0000FF00, 0x00FF0000, 0, 8, 16, 255, 255, 255, 0, 8, 16};

inline plat::PixelLayout LayoutOf(const PixelFormat& f) {
    const int bits = f.redMask > 0xFFFF || f.blueMask > 0xFFFF ? 32 : 16;
    return plat::PixelLayout{bits, f.redMask, f.greenMask, f.blueMask};
}

struct Mode {
    int depth = 32;  // 16 or 32
    bool packed = false;
};
inline std::string ModeName(const testing::TestParamInfo<Mode>& info) {
    return std::string(info.param.depth == 16 ? "Bits16" : "Bits32") + (info.param.packed ? "Packed" : "Scalar");
}
inline const Mode kAllModes[] = {{16, false}, {16, true}, {32, false}, {32, true}};

// One generator, seeded afresh by every fixture, so a test draws the same
// pictures whether it runs alone or with others.
inline std::mt19937& Random() {
    static std::mt19937 generator;
    return generator;
}

class EffectsFixture {
public:
    static constexpr ObjectId kSource = 5;
    static constexpr ObjectId kSecondSource = 6;

    void Open(const Mode& mode, const PixelFormat* format = nullptr) {
        Random().seed(20240611);
        plat::dd::ResetFaults();
        gDisplay = DisplayState{};
        gPixelFormat = format != nullptr ? *format : (mode.depth == 16 ? kFormat565 : kFormat8888);
        for (DrawObject& o : gObjects) o = DrawObject{};
        gEffectFlags = EffectFlags{};
        gPixelTables16 = PixelTables16{};
        ASSERT_TRUE(plat::ResetScreen(64, 64, mode.depth));
        display_ = plat::dd::CreateDisplay(-1);
        ASSERT_NE(display_, nullptr);
        ASSERT_EQ(display_->SetCooperativeLevel(0, false), plat::dd::Result::Ok);
        BuildPixelTables();
        if (UsesPixelTables16(mode.depth)) BuildPixelTables16(gPixelFormat);
        UsePath(mode.packed);
    }
    void Close() {
        gDisplay.TargetSurface = nullptr;
        for (DrawObject& o : gObjects) o = DrawObject{};
        for (plat::dd::Surface* s : surfaces_) s->Release();
        surfaces_.clear();
        if (display_ != nullptr) display_->Release();
        display_ = nullptr;
        plat::dd::ResetFaults();
    }
    // The run-time switch between the two paths.
    static void UsePath(bool packed) {
        gEffectFlags.ProcessorChecked = true;
        gEffectFlags.PackedPath = packed;
    }

    plat::dd::Surface* MakeSurface(int w, int h) {
        plat::dd::SurfaceDesc desc;
        desc.width = w;
        desc.height = h;
        desc.layout = LayoutOf(gPixelFormat);
        plat::dd::Surface* s = nullptr;
        EXPECT_EQ(display_->CreateSurface(desc, &s), plat::dd::Result::Ok);
        if (s != nullptr) surfaces_.push_back(s);
        return s;
    }
    // A target of w x h; ClipRect as given (the target's own rectangle by default).
    plat::dd::Surface* MakeTarget(int w, int h) {
        plat::dd::Surface* s = MakeSurface(w, h);
        gDisplay.TargetSurface = s;
        gDisplay.ClipRect = plat::Rect{0, 0, w, h};
        return s;
    }
    plat::dd::Surface* MakeSource(int w, int h, ObjectId id = kSource) {
        plat::dd::Surface* s = MakeSurface(w, h);
        gObjects[id].surface = s;
        gObjects[id].width = static_cast<uint16_t>(w);
        gObjects[id].height = static_cast<uint16_t>(h);
        return s;
    }

    static Picture Read(plat::dd::Surface* s) {
        plat::dd::LockInfo info;
        EXPECT_EQ(s->Lock(&info, true), plat::dd::Result::Ok);
        Picture p(info.width, info.height);
        const int bytes = info.bitsPerPixel > 16 ? 4 : 2;
        for (int y = 0; y < info.height; ++y)
            for (int x = 0; x < info.width; ++x) {
                uint32_t v = 0;
                std::memcpy(&v, info.bits + static_cast<size_t>(y) * info.pitch + static_cast<size_t>(x) * bytes, bytes);
                p.at(x, y) = v;
            }
        s->Unlock();
        return p;
    }
    static void Write(plat::dd::Surface* s, const Picture& p) {
        plat::dd::LockInfo info;
        ASSERT_EQ(s->Lock(&info, true), plat::dd::Result::Ok);
        ASSERT_EQ(info.width, p.width);
        ASSERT_EQ(info.height, p.height);
        const int bytes = info.bitsPerPixel > 16 ? 4 : 2;
        for (int y = 0; y < p.height; ++y)
            for (int x = 0; x < p.width; ++x) {
                const uint32_t v = p.at(x, y);
                std::memcpy(info.bits + static_cast<size_t>(y) * info.pitch + static_cast<size_t>(x) * bytes, &v, bytes);
            }
        s->Unlock();
    }
    static uint32_t Pixel(plat::dd::Surface* s, int x, int y) { return Read(s).at(x, y); }
    static void Fill(plat::dd::Surface* s, uint32_t value) {
        Picture p = Read(s);
        for (uint32_t& v : p.px) v = value;
        Write(s, p);
    }
    // Neither surface may stay locked: a fresh lock must succeed.
    static bool Unlocked(plat::dd::Surface* s) {
        plat::dd::LockInfo info;
        if (s->Lock(&info, true) != plat::dd::Result::Ok) return false;
        s->Unlock();
        return true;
    }

protected:
    plat::dd::Display* display_ = nullptr;
    std::vector<plat::dd::Surface*> surfaces_;
};

// Parameterised over layout and path.
class EffectsTest : public testing::TestWithParam<Mode>, public EffectsFixture {
protected:
    void SetUp() override { Open(GetParam()); }
    void TearDown() override { Close(); }
    bool Sixteen() const { return GetParam().depth == 16; }
    bool Packed() const { return GetParam().packed; }
};

// Compares whole pictures and names the first pixel that differs.
inline testing::AssertionResult SamePicture(const Picture& expected, const Picture& actual) {
    if (expected.width != actual.width || expected.height != actual.height)
        return testing::AssertionFailure() << "size differs";
    for (int y = 0; y < expected.height; ++y)
        for (int x = 0; x < expected.width; ++x)
            if (expected.at(x, y) != actual.at(x, y)) {
                char text[128];
                std::snprintf(text, sizeof text, "pixel (%d, %d): expected 0x%08X, got 0x%08X", x, y, expected.at(x, y),
                              actual.at(x, y));
                return testing::AssertionFailure() << text;
            }
    return testing::AssertionSuccess();
}

// Channel values of a raw pixel and back, straight from a format's masks.
struct Rgb {
    uint32_t r = 0, g = 0, b = 0;
};
inline uint32_t LowBit(uint32_t mask) {
    uint32_t s = 0;
    while (mask != 0 && (mask >> s & 1) == 0) ++s;
    return s;
}
inline Rgb Split(const PixelFormat& f, uint32_t p) {
    return Rgb{(p & f.redMask) >> LowBit(f.redMask), (p & f.greenMask) >> LowBit(f.greenMask),
               (p & f.blueMask) >> LowBit(f.blueMask)};
}
inline uint32_t Join(const PixelFormat& f, Rgb c) {
    return c.r << LowBit(f.redMask) | c.g << LowBit(f.greenMask) | c.b << LowBit(f.blueMask);
}
// Five-bit forms of a 16-bit pixel's channels. A value with bits outside the
// three fields (bit 15 of 5-5-5) has none: it splits to zeros.
inline Rgb Reduce(const PixelFormat& f, uint32_t p) {
    if ((p & ~(f.redMask | f.greenMask | f.blueMask)) != 0) return Rgb{};
    Rgb c = Split(f, p);
    if ((f.greenMask >> LowBit(f.greenMask)) == 63) c.g >>= 1;
    if ((f.redMask >> LowBit(f.redMask)) == 63) c.r >>= 1;
    if ((f.blueMask >> LowBit(f.blueMask)) == 63) c.b >>= 1;
    return c;
}
// Five-bit values written at the top of their fields.
inline uint32_t JoinReduced(const PixelFormat& f, Rgb c) {
    auto place = [](uint32_t v, uint32_t mask) {
        const uint32_t shift = LowBit(mask), max = mask >> shift;
        return v << (shift + (max == 63 ? 1 : 0));
    };
    return place(c.r, f.redMask) | place(c.g, f.greenMask) | place(c.b, f.blueMask);
}

// Source and destination pictures of n x n that between them meet every pair
// of channel values: column i carries value i, row j value j (5/6-bit fields
// in the 16-bit layout, bytes with a varying byte 3 in the 32-bit layout).
struct SweepPair {
    Picture src;
    Picture dst;
};
inline SweepPair SweepPictures(int n) {
    const bool sixteen = LayoutOf(gPixelFormat).bitsPerPixel == 16;
    SweepPair p{Picture(n, n), Picture(n, n)};
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i) {
            const uint32_t a = uint32_t(i), b = uint32_t(j);
            if (sixteen) {
                p.src.at(i, j) = Join(gPixelFormat, {a % 32, a, 31 - a % 32});
                p.dst.at(i, j) = Join(gPixelFormat, {b % 32, b, b % 32});
            } else {
                p.src.at(i, j) = a << 16 | b << 8 | (255 - a) | ((a * 3 + b) & 255) << 24;
                p.dst.at(i, j) = b << 16 | a << 8 | b | ((a + b) & 255) << 24;
            }
        }
    return p;
}

// A picture of random pixels of the current layout; `zeroShare` of them are 0.
inline Picture RandomPicture(int w, int h, int zeroPercent = 10) {
    Picture p(w, h);
    const bool sixteen = LayoutOf(gPixelFormat).bitsPerPixel == 16;
    std::uniform_int_distribution<uint32_t> any(0, 0xFFFFFFFF);
    std::uniform_int_distribution<int> percent(0, 99);
    for (uint32_t& v : p.px) {
        v = percent(Random()) < zeroPercent ? 0 : any(Random());
        if (sixteen) v &= 0xFFFF;
    }
    return p;
}

}  // namespace tolvi::fxtest

namespace tolvi::fxtest {

// Where a copy effect is asked to draw: source rectangle (left, top, right,
// bottom) to (x, y).
struct Placement {
    int x = 0, y = 0;
    int left = 0, top = 0, right = 0, bottom = 0;
};

// The pixel pairs a copy effect visits: the destination clip against ClipRect
// (which may shift the source), then only pairs whose source and destination
// both lie on their surfaces. Calls visit(sx, sy, dx, dy, i) row by row, i
// counting from the clipped rectangle's first column.
template <class Visit>
void ForEachPair(const Placement& p, const plat::Rect& clip, const Picture& src, const Picture& dst, Visit&& visit) {
    int64_t x = p.x, y = p.y, left = p.left, top = p.top;
    int64_t w = int64_t{p.right} - p.left, h = int64_t{p.bottom} - p.top;
    if (x + w > clip.right) w = clip.right - x;
    if (y + h > clip.bottom) h = clip.bottom - y;
    if (x < clip.left) {
        left += clip.left - x;
        w -= clip.left - x;
        x = clip.left;
    }
    if (y < clip.top) {
        top += clip.top - y;
        h -= clip.top - y;
        y = clip.top;
    }
    if (w < 0 || h < 0) return;
    // Walked over the destination, which is small, in the same order.
    for (int dy = 0; dy < dst.height; ++dy)
        for (int dx = 0; dx < dst.width; ++dx) {
            const int64_t i = dx - x, j = dy - y;
            if (i < 0 || j < 0 || i >= w || j >= h || !src.Contains(left + i, top + j)) continue;
            visit(static_cast<int>(left + i), static_cast<int>(top + j), dx, dy, static_cast<int>(i));
        }
}

// The expected target after a per-pixel effect: model(s, d) for each pair.
template <class Model>
Picture Expected(const Placement& p, const Picture& src, const Picture& dst, Model&& model) {
    Picture out = dst;
    ForEachPair(p, gDisplay.ClipRect, src, dst,
                [&](int sx, int sy, int dx, int dy, int) { out.at(dx, dy) = model(src.at(sx, sy), dst.at(dx, dy)); });
    return out;
}

inline uint32_t Byte(uint32_t p, int k) { return p >> (8 * k) & 255; }

}  // namespace tolvi::fxtest
