/*
 * Fills a pixel buffer with a desktop, either drawn by code or read from an image file and
 * stretched to fit. Both ways write through a Painter, which clips to the buffer and turns colours
 * into raw values of its layout. The drawn desktop is painted from back to front, so the order of
 * the calls decides what covers what. Its sizes are shares of the buffer with small minimums and
 * its random lengths come from fixed seeds, so equal buffers get equal pictures.
 */
#include "platform/headless/desktop_picture.hpp"

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <algorithm>
#include <cstdint>
#include <unordered_map>

#include "platform/gdi/picture_file.hpp"

namespace plat::headless {
namespace {

// Writes colours into a buffer; the nearest-palette search of 8-bit layouts
// is done once per colour.
class Painter {
public:
    explicit Painter(PixelBuffer& buffer) : b_(buffer) {}

    void Put(int x, int y, Colour c) {
        if (!b_.Contains(x, y)) return;
        b_.SetRaw(x, y, Raw(c));
    }

    // Right and bottom are exclusive. The rectangle is cut to the buffer first, so callers may
    // pass edges outside it, and an empty or reversed one draws nothing. The colour is encoded
    // once for the whole area.
    void Fill(int left, int top, int right, int bottom, Colour c) {
        left = std::max(left, 0);
        top = std::max(top, 0);
        right = std::min(right, b_.width);
        bottom = std::min(bottom, b_.height);
        if (left >= right || top >= bottom) return;
        const uint32_t raw = Raw(c);
        for (int y = top; y < bottom; ++y) {
            for (int x = left; x < right; ++x) b_.SetRaw(x, y, raw);
        }
    }

    // The border is one pixel wide and lies inside the rectangle, so it covers the outermost
    // pixels of a Fill with the same edges.
    void Frame(int left, int top, int right, int bottom, Colour c) {
        Fill(left, top, right, top + 1, c);
        Fill(left, bottom - 1, right, bottom, c);
        Fill(left, top, left + 1, bottom, c);
        Fill(right - 1, top, right, bottom, c);
    }

    uint32_t Raw(Colour c) {
        // Only 8-bit layouts go through the cache; for the others the encoding is done directly
        // each time.
        if (b_.layout.bitsPerPixel != 8) return EncodeColour(b_.layout, c, &b_.palette);
        auto it = cache_.find(c);
        if (it != cache_.end()) return it->second;
        const uint32_t raw = EncodeColour(b_.layout, c, &b_.palette);
        cache_.emplace(c, raw);
        return raw;
    }

private:
    PixelBuffer& b_;
    // Entries stay valid only while the buffer keeps its layout and palette, so neither may change
    // during the life of a Painter.
    std::unordered_map<Colour, uint32_t> cache_;
};

// Blends in integers: t = 0 gives a and t = range gives b. From 0 to 24 at 128 of 255, a channel
// becomes 24 * 128 / 255 = 12. The arithmetic is unsigned, so t must stay within 0..range, and
// range must not be 0.
Colour Mix(Colour a, Colour b, int t, int range) {
    auto channel = [&](uint32_t ca, uint32_t cb) {
        return (ca * static_cast<uint32_t>(range - t) + cb * static_cast<uint32_t>(t)) / static_cast<uint32_t>(range);
    };
    return Rgb(channel(RedOf(a), RedOf(b)), channel(GreenOf(a), GreenOf(b)), channel(BlueOf(a), BlueOf(b)));
}

struct Lcg {
    uint32_t state;
    uint32_t Next() {
        // The product wraps at 32 bits by design. The result is taken from bit 16 upwards because
        // the low bits of such a generator repeat after short periods.
        state = state * 1103515245u + 12345u;
        return state >> 16 & 0x7FFF;
    }
};

// Rows of grey bars of varying length, like lines of text.
void TextLines(Painter& p, int left, int top, int right, int bottom, int lineHeight, Colour ink, uint32_t seed) {
    Lcg random{seed};
    const int barHeight = std::max(1, lineHeight / 3);
    for (int y = top + lineHeight / 2; y + barHeight <= bottom; y += lineHeight) {
        int x = left;
        // A line takes 50 to 99 percent of the width: for 200 pixels and a remainder of 20 it is
        // 70 percent, or 140.
        const int end = left + static_cast<int>((right - left) * (50 + random.Next() % 50) / 100);
        while (x < end) {
            // Words are half, one, one and a half or two line heights long, so 9, 18, 27 or 36
            // pixels for a line height of 18. The minimum of 2 and the gap added below keep x
            // moving, so the loop ends.
            const int word = std::max(2, static_cast<int>(lineHeight * (1 + random.Next() % 4) / 2));
            p.Fill(x, y, std::min(x + word, end), y + barHeight, ink);
            x += word + std::max(1, lineHeight / 3);
        }
    }
}

struct WindowLook {
    double x, y, w, h;  // share of the screen
    Colour titleFrom, titleTo;
    // Chooses the body: colour bars if true, lines of text on white if false.
    bool colourful;
    uint32_t seed;
};

// Turns the shares into pixels and draws from the outside in: frame, caption, buttons, body. A
// window is at least 8 pixels each way; parts that do not fit are left to the Painter's clipping.
void DrawWindow(Painter& p, int screenW, int screenH, const WindowLook& look) {
    const int left = static_cast<int>(look.x * screenW);
    const int top = static_cast<int>(look.y * screenH);
    const int right = left + std::max(8, static_cast<int>(look.w * screenW));
    const int bottom = top + std::max(8, static_cast<int>(look.h * screenH));
    const int caption = std::max(3, screenH / 40);
    const Colour face = Rgb(212, 208, 200);
    p.Fill(left, top, right, bottom, face);
    p.Frame(left, top, right, bottom, Rgb(64, 64, 64));
    p.Frame(left + 1, top + 1, right - 1, bottom - 1, Rgb(255, 255, 255));
    const int inner = left + 3;
    const int innerRight = right - 3;
    for (int x = inner; x < innerRight; ++x) {
        // The gradient is drawn one column at a time. The position stays below the range, so the
        // last column falls just short of titleTo, and the lower bound of 1 avoids a division by
        // zero.
        p.Fill(x, top + 3, x + 1, top + 3 + caption, Mix(look.titleFrom, look.titleTo, x - inner, std::max(1, innerRight - inner)));
    }
    // Title text and the three buttons of the caption.
    TextLines(p, inner + caption / 2, top + 3 + caption / 4 - caption / 2, inner + (innerRight - inner) / 2,
              top + 3 + caption, caption, Rgb(255, 255, 255), look.seed);
    for (int i = 1; i <= 3; ++i) {
        // Counted from the right edge, so i = 1 is the outermost button. A step of caption + 1 and
        // a width of caption - 2 leave three pixels between neighbours.
        const int bx = innerRight - i * (caption + 1);
        p.Fill(bx, top + 5, bx + caption - 2, top + 1 + caption, face);
        p.Frame(bx, top + 5, bx + caption - 2, top + 1 + caption, Rgb(64, 64, 64));
    }
    const int bodyTop = top + 4 + caption;
    const int bodyLeft = inner + 1;
    const int bodyRight = innerRight - 1;
    const int bodyBottom = bottom - 4;
    if (look.colourful) {
        // Colour bars, so a picture with every hue is on the screen.
        const Colour bars[] = {Rgb(255, 255, 255), Rgb(255, 255, 0), Rgb(0, 255, 255), Rgb(0, 255, 0),
                               Rgb(255, 0, 255),   Rgb(255, 0, 0),   Rgb(0, 0, 255),   Rgb(0, 0, 0)};
        const int width = std::max(1, bodyRight - bodyLeft);
        for (int x = bodyLeft; x < bodyRight; ++x) {
            // The offset is less than the width, so the index stays in 0..7. In a body 400 pixels
            // wide each bar takes 50, and offset 50 is the first of the second bar.
            p.Fill(x, bodyTop, x + 1, bodyBottom, bars[(x - bodyLeft) * 8 / width]);
        }
        return;
    }
    p.Fill(bodyLeft, bodyTop, bodyRight, bodyBottom, Rgb(255, 255, 255));
    // The seed is derived from the title's but differs from it, 22 for a seed of 3, so the body
    // does not repeat the title's pattern.
    TextLines(p, bodyLeft + caption / 2, bodyTop, bodyRight - caption / 2, bodyBottom, std::max(3, caption * 3 / 4),
              Rgb(96, 96, 96), look.seed * 7 + 1);
}

}  // namespace

void DrawTestPicture(PixelBuffer& into) {
    const int w = into.width;
    const int h = into.height;
    // An empty buffer is left alone; the sum of its sides could otherwise be a zero divisor in the
    // gradient.
    if (w <= 0 || h <= 0) return;
    Painter p(into);

    // Diagonal gradient in 256 steps.
    const Colour from = Rgb(0, 128, 128);
    const Colour to = Rgb(24, 32, 120);
    const int64_t span = static_cast<int64_t>(w) + h;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            // The sum is widened before the multiplication so it cannot overflow. At 1024x768 the
            // last pixel gets 1790 * 255 / 1792, which is 254.
            const int step = static_cast<int>((static_cast<int64_t>(x) + y) * 255 / span);
            p.Put(x, y, Mix(from, to, step, 255));
        }
    }

    // Desktop icons down the left side, each with a label.
    const int icon = std::max(2, h / 20);
    const Colour iconColours[] = {Rgb(255, 220, 64), Rgb(220, 64, 64), Rgb(64, 200, 96), Rgb(96, 140, 255)};
    for (int i = 0; i < 4; ++i) {
        const int x = std::max(1, w / 64);
        // Icons are spaced two icon heights apart, which leaves room for the label. With a height
        // of 768 an icon is 38 pixels and they start at 19, 95, 171 and 247.
        const int y = h / 40 + i * icon * 2;
        p.Fill(x, y, x + icon, y + icon, iconColours[i]);
        p.Frame(x, y, x + icon, y + icon, Rgb(0, 0, 0));
        p.Fill(x - icon / 8, y + icon + icon / 4, x + icon + icon / 8, y + icon + icon / 4 + std::max(1, icon / 8),
               Rgb(255, 255, 255));
    }

    // Later windows are drawn over earlier ones; the second overlaps the first and so appears in
    // front of it.
    const WindowLook windows[] = {
        {0.14, 0.10, 0.46, 0.42, Rgb(128, 128, 128), Rgb(192, 192, 192), false, 3},
        {0.38, 0.34, 0.44, 0.40, Rgb(0, 0, 128), Rgb(16, 132, 208), false, 5},
        {0.66, 0.07, 0.27, 0.22, Rgb(128, 128, 128), Rgb(192, 192, 192), true, 9},
    };
    for (const WindowLook& look : windows) DrawWindow(p, w, h, look);

    // The task bar with its start button and clock.
    const int bar = std::max(2, h / 27);
    const int barTop = h - bar;
    p.Fill(0, barTop, w, h, Rgb(192, 192, 192));
    p.Fill(0, barTop, w, barTop + 1, Rgb(255, 255, 255));
    const int button = std::max(4, w / 14);
    p.Fill(2, barTop + 2, 2 + button, h - 2, Rgb(210, 210, 210));
    p.Frame(2, barTop + 2, 2 + button, h - 2, Rgb(64, 64, 64));
    // A square of bar - 8 pixels: 20 each way for a bar of 28. On a very low screen the edges meet
    // or cross, and Fill draws nothing.
    p.Fill(4, barTop + 4, 4 + bar - 8, h - 4, Rgb(40, 160, 60));
    TextLines(p, 6 + bar - 8, barTop + 2, 2 + button - 2, h - 2, std::max(2, bar - 4), Rgb(0, 0, 0), 11);
    const int clock = std::max(4, w / 12);
    p.Fill(w - clock - 2, barTop + 3, w - 2, h - 3, Rgb(180, 180, 180));
    p.Frame(w - clock - 2, barTop + 3, w - 2, h - 3, Rgb(128, 128, 128));
    TextLines(p, w - clock + 2, barTop + 3, w - 6, h - 3, std::max(2, bar - 6), Rgb(0, 0, 0), 13);
}

// The buffer is written only after decoding and scaling have both succeeded, so a failure leaves
// its old contents in place.
bool LoadDesktopPicture(const std::string& path, PixelBuffer& into, std::string& error) {
    if (into.width <= 0 || into.height <= 0) {
        error = "the screen has no pixels";
        return false;
    }
    // Checked and bounded like the pictures beside the program.
    GdkPixbuf* picture = gdi::DecodePictureFile(path.c_str(), gdi::kBmp | gdi::kPng, error);
    if (picture == nullptr) return false;
    // Both sides are fitted to the screen separately, so a picture of other proportions is
    // stretched, not cropped.
    GdkPixbuf* scaled = gdk_pixbuf_scale_simple(picture, into.width, into.height, GDK_INTERP_BILINEAR);
    g_object_unref(picture);
    if (scaled == nullptr) {
        error = "cannot scale the picture to the screen";
        return false;
    }
    const int channels = gdk_pixbuf_get_n_channels(scaled);
    // Rows may end in padding, so each row is found through the stride and not through width times
    // channels.
    const int stride = gdk_pixbuf_get_rowstride(scaled);
    const guchar* pixels = gdk_pixbuf_read_pixels(scaled);
    Painter p(into);
    for (int y = 0; y < into.height; ++y) {
        const guchar* row = pixels + static_cast<size_t>(y) * static_cast<size_t>(stride);
        for (int x = 0; x < into.width; ++x) {
            const guchar* px = row + static_cast<size_t>(x) * static_cast<size_t>(channels);
            // Only the first three samples are used, so any transparency in the file is ignored.
            p.Put(x, y, Rgb(px[0], px[1], px[2]));
        }
    }
    g_object_unref(scaled);
    return true;
}

}  // namespace plat::headless
