// The desktop back end's arithmetic: the scaled picture's place on the
// screen, points mapped both ways, the widened pixels, and the keys.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "platform/desktop/geometry.hpp"
#include "platform/gdi/pixels.hpp"
#include "platform/window/window.hpp"

namespace plat::desktop {
namespace {

// The presenter widens 5-6-5 pictures itself only where that gives what the
// pixel converter gives; the rows (eight at a time, then one by one) must
// give it for every value, wherever a row starts and however long it is.
TEST(Expand565Test, RowsGiveTheConvertersValuesForEveryPixel) {
    PixelBuffer from, to;
    from.layout = kLayout565;
    to.layout = kLayoutX8R8G8B8;
    const PixelConverter convert(from, to);
    std::vector<uint16_t> in(65536 + 7);
    for (size_t v = 0; v < in.size(); ++v) in[v] = static_cast<uint16_t>(v * 40503u);  // every value, shuffled
    for (const int start : {0, 1, 3}) {
        for (const int count : {1, 7, 8, 9, 17, 65536}) {
            std::vector<uint32_t> out(count, 0xDEADBEEF);
            Expand565Row(in.data() + start, out.data(), count);
            for (int x = 0; x < count; ++x) {
                const uint16_t v = in[start + x];
                ASSERT_EQ(out[x], convert(v)) << "value " << v << ", pixel " << x << " of " << count;
                ASSERT_EQ(Expand565(v), convert(v)) << "value " << v;
            }
        }
    }
}

TEST(FitInsideTest, ThePictureKeepsItsAspectCentredBetweenBlackBars) {
    struct Case {
        int w, h, sw, sh;
        Rect want;
    } cases[] = {
        {640, 480, 1280, 1024, {0, 32, 1280, 992}},    // bars above and below
        {640, 480, 1920, 1080, {240, 0, 1680, 1080}},  // bars left and right
        {640, 480, 800, 600, {0, 0, 800, 600}},        // same aspect
        {1920, 1080, 1920, 1080, {0, 0, 1920, 1080}},
        {800, 600, 1366, 768, {171, 0, 1195, 768}},    // odd margins: the extra pixel goes right
        {1, 1, 7, 3, {2, 0, 5, 3}},
        {0, 480, 800, 600, {}},
        {640, 480, 0, 600, {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FitInside(c.w, c.h, c.sw, c.sh), c.want) << c.w << "x" << c.h << " on " << c.sw << "x" << c.sh;
    }
}

TEST(FitInsideTest, MarginsAndPictureCoverTheScreenExactlyOnce) {
    const Rect picture = FitInside(640, 480, 1366, 768);
    Rect margins[4];
    Margins(picture, 1366, 768, margins);
    int64_t area = int64_t{picture.Width()} * picture.Height();
    for (const Rect& m : margins) area += int64_t{std::max(0, m.Width())} * std::max(0, m.Height());
    EXPECT_EQ(area, 1366 * 768);
    EXPECT_EQ(margins[0].Height(), 0) << "no bar above";
    EXPECT_EQ(margins[2].right, picture.left);
    EXPECT_EQ(margins[3].left, picture.right);
}

TEST(IntoPictureTest, ScreenPointsLandOnThePicturePixelUnderThemAndStayInside) {
    const Rect shown{0, 32, 1280, 992};  // 640 x 480 doubled
    struct Case {
        int x, y;
        Point want;
    } cases[] = {
        {0, 32, {0, 0}},   {1, 33, {0, 0}},       {2, 34, {1, 1}},     {1279, 991, {639, 479}},
        {640, 512, {320, 240}}, {0, 0, {0, 0}},  // on the bar above: the picture's edge
        {1279, 1023, {639, 479}}, {-5, 2000, {0, 479}},
    };
    for (const Case& c : cases) EXPECT_EQ(IntoPicture(c.x, c.y, shown, 640, 480), c.want) << c.x << "," << c.y;
}

TEST(IntoPictureTest, APicturePointGoesOntoTheScreenAndComesBack) {
    const Rect shown = FitInside(640, 480, 1920, 1080);
    for (int x : {0, 1, 319, 639})
        for (int y : {0, 240, 479}) {
            const Point s = OntoScreen(x, y, shown, 640, 480);
            EXPECT_EQ(IntoPicture(s.x, s.y, shown, 640, 480), (Point{x, y})) << x << "," << y;
        }
}

TEST(VirtualKeyTest, KeySymbolsMapToTheCodesTheProgramTests) {
    struct Case {
        unsigned long keysym;
        uint32_t want;
    } cases[] = {
        {0xFF1B, vk::Escape}, {'a', 'A'},   {'z', 'Z'},         {'Q', 'Q'},         {'0', '0'},
        {'9', '9'},           {0xFFBE, vk::F1}, {0xFFC1, vk::F4}, {0xFFC9, vk::F12}, {0xFF0D, vk::Return},
        {0xFF8D, vk::Return}, {' ', vk::Space}, {0xFF51, vk::Left}, {0xFF52, vk::Up}, {0xFF53, vk::Right},
        {0xFF54, vk::Down},   {0xFF55, vk::Prior}, {0xFF56, vk::Next}, {0xFF50, vk::Home}, {0xFF57, vk::End},
        {0xFF63, vk::Insert}, {0xFFFF, vk::Delete}, {0xFF09, vk::Tab}, {0xFF08, vk::Back}, {0xFFE1, vk::Shift},
        {0xFFE4, vk::Control}, {0xFFE9, vk::Menu}, {0xFF13, vk::Pause}, {0xFFB5, 0x65}, {'-', 0xBD},
        {0x1008FF11, 0},      {0xFE03, 0},   // a volume key and AltGr are not the program's
    };
    for (const Case& c : cases) EXPECT_EQ(VirtualKeyOf(c.keysym), c.want) << std::hex << c.keysym;
}

}  // namespace
}  // namespace plat::desktop
