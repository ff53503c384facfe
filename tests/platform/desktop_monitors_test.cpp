// Where the full-screen picture goes when the root spans several monitors.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <ostream>
#include <string>

#include "platform/desktop/geometry.hpp"
#include "platform/desktop/monitor_layout.hpp"

namespace plat::desktop {
namespace {

// Checks the arithmetic that spreads a picture over several monitors. One step cleans the list of
// monitor rectangles, the next gives each monitor its scaled picture, and a lookup then picks the
// place a screen point belongs to, so that the point can be mapped back into the program's own
// coordinates. What the pictures leave free must be filled by bars, which is sampled on a grid
// with blocks written by hand. Rectangles include their left and top edges but not their right and
// bottom ones, so neighbours share an edge value without sharing a pixel.
std::string Show(const Rect& r) {
    return std::to_string(r.left) + "," + std::to_string(r.top) + "-" + std::to_string(r.right) + "," +
           std::to_string(r.bottom);
}

}  // namespace

// GoogleTest finds this printer by argument-dependent lookup, which does not see into an unnamed
// namespace, so the unnamed one is closed before it and opened again after it.
void PrintTo(const PicturePlace& place, std::ostream* out) {
    *out << "{monitor " << Show(place.monitor) << ", picture " << Show(place.picture) << "}";
}

namespace {

// The root is 2560 x 1024 in each case. A monitor at {2000, -50, 3000, 900} is clipped to {2000,
// 0, 2560, 900}, while one starting at x = 2560 keeps no width and is dropped.
TEST(UsableMonitorsTest, ClippedToTheRootWithoutEmptiesOrRepeatsPrimaryFirst) {
    struct Case {
        const char* what;
        std::vector<Rect> monitors;
        // An index into monitors as given, before clipping and dropping; -1 names none and leaves
        // the order alone.
        int primary;
        std::vector<Rect> want;
    } cases[] = {
        {"side by side", {{0, 0, 1280, 1024}, {1280, 0, 2560, 1024}}, -1, {{0, 0, 1280, 1024}, {1280, 0, 2560, 1024}}},
        {"the primary first", {{0, 0, 1280, 1024}, {1280, 0, 2560, 1024}}, 1, {{1280, 0, 2560, 1024}, {0, 0, 1280, 1024}}},
        {"a primary out of range is ignored", {{0, 0, 1280, 1024}}, 5, {{0, 0, 1280, 1024}}},
        {"mirrored monitors count once", {{0, 0, 1280, 1024}, {0, 0, 1280, 1024}}, -1, {{0, 0, 1280, 1024}}},
        {"reaching past the root", {{2000, -50, 3000, 900}}, -1, {{2000, 0, 2560, 900}}},
        {"wholly outside and empty ones dropped", {{3000, 0, 4000, 500}, {10, 10, 10, 400}, {0, 0, 640, 480}}, -1,
         {{0, 0, 640, 480}}},
        {"none: the root", {}, -1, {{0, 0, 2560, 1024}}},
        {"none usable: the root", {{2560, 0, 3000, 1024}}, 0, {{0, 0, 2560, 1024}}},
    };
    for (const Case& c : cases) EXPECT_EQ(UsableMonitors(c.monitors, c.primary, 2560, 1024), c.want) << c.what;
}

// On 1280 x 1024 the height would allow 2.13 times but the width only 2, so 640 x 480 becomes 1280
// x 960 with bars of 32. The third mixed monitor is 640 x 924: the scale is 1, and (924 - 480) / 2
// = 222 below its top at 100 gives 322.
TEST(PlacePictureTest, EachMonitorShowsThePictureScaledBetweenBarsAndTheWholeScreenSpans) {
    const std::vector<Rect> two{{0, 0, 1280, 1024}, {1280, 0, 2560, 1024}};
    const std::vector<Rect> mixed{{0, 0, 1280, 1024}, {1280, 0, 1920, 480}, {1920, 100, 2560, 1024}};
    struct Case {
        const char* what;
        int w, h;
        std::vector<Rect> monitors;
        std::vector<PicturePlace> want;
    } cases[] = {
        {"640x480 on two 1280x1024", 640, 480, two,
         {{two[0], {0, 32, 1280, 992}}, {two[1], {1280, 32, 2560, 992}}}},
        {"the whole screen spans the monitors as they lie", 2560, 1024, two,
         {{{0, 0, 2560, 1024}, {0, 0, 2560, 1024}}}},
        {"monitors of their own sizes and places", 640, 480, mixed,
         {{mixed[0], {0, 32, 1280, 992}}, {mixed[1], {1280, 0, 1920, 480}}, {mixed[2], {1920, 322, 2560, 802}}}},
        {"one monitor is today's single screen", 640, 480, {{0, 0, 2560, 1024}},
         {{{0, 0, 2560, 1024}, FitInside(640, 480, 2560, 1024)}}},
        {"an empty picture goes nowhere", 0, 480, two, {}},
    };
    for (const Case& c : cases) EXPECT_EQ(PlacePicture(c.w, c.h, 2560, 1024, c.monitors), c.want) << c.what;
}

// Distances run to the last pixel inside a monitor, not to its outer edge: x = 1500 is 1500 - 1279
// = 221 from the big one.
TEST(PlaceAtTest, APointBelongsToTheMonitorUnderItElseTheNearest) {
    const std::vector<Rect> monitors{{0, 0, 1280, 1024}, {1280, 0, 1920, 480}};
    const std::vector<PicturePlace> places = PlacePicture(640, 480, 2560, 1024, monitors);
    struct Case {
        int x, y;
        int want;  // index into places
    } cases[] = {
        {0, 0, 0}, {1279, 1023, 0}, {1280, 0, 1}, {1919, 479, 1},
        {1500, 900, 0},  // below the small monitor: 221 from the big one, 421 from the small one
        {1700, 600, 1},  // 121 below the small one
        {5000, 0, 1}, {-10, -10, 0},
    };
    for (const Case& c : cases) {
        const PicturePlace* place = PlaceAt(places, c.x, c.y);
        ASSERT_NE(place, nullptr);
        // The result points into places itself, so the subtraction gives an index, and the pointer
        // is good only as long as the vector is.
        EXPECT_EQ(place - places.data(), c.want) << c.x << "," << c.y;
    }
    EXPECT_EQ(PlaceAt({}, 1, 1), nullptr);
    // Through its own monitor's picture a point maps into the program's screen.
    const Point p = IntoPicture(1280 + 320, 240, PlaceAt(places, 1600, 240)->picture, 640, 480);
    // The second monitor is exactly 640 x 480, so its picture is unscaled and only the monitor's
    // left edge, 1280, comes off x.
    EXPECT_EQ(p, (Point{320, 240}));
}

TEST(UncoveredTest, BarsAndPicturesCoverTheAreaExactlyOnce) {
    const Rect area{0, 0, 2560, 1024};
    const std::vector<std::vector<Rect>> cases{
        {},
        {{0, 32, 1280, 992}, {1280, 32, 2560, 992}},
        {{0, 32, 1280, 992}, {1280, 0, 1920, 480}, {1920, 326, 2560, 806}},
        {{100, 100, 900, 700}, {500, 300, 1500, 1200}, {-50, -50, 10, 10}},  // overlapping, reaching out
        {area},
    };
    for (const auto& blocks : cases) {
        const std::vector<Rect> bars = Uncovered(area, blocks);
        // Sample a grid: each point lies in one bar exactly, or in a block and no bar.
        for (int y = 0; y < area.bottom; y += 7) {
            for (int x = 0; x < area.right; x += 7) {
                auto in = [x, y](const Rect& r) { return x >= r.left && x < r.right && y >= r.top && y < r.bottom; };
                // Counted rather than just found, so that two overlapping bars fail as well as a
                // gap does.
                const auto barsHere = std::count_if(bars.begin(), bars.end(), in);
                // Blocks may overlap one another, so here one hit is enough.
                const bool covered = std::any_of(blocks.begin(), blocks.end(), in);
                ASSERT_EQ(barsHere, covered ? 0 : 1) << x << "," << y << " with " << blocks.size() << " blocks";
            }
        }
        // A bar without width or height holds no grid point, so the sampling above would miss it.
        for (const Rect& bar : bars) EXPECT_TRUE(bar.Width() > 0 && bar.Height() > 0) << Show(bar);
    }
    EXPECT_TRUE(Uncovered({0, 0, 0, 10}, {}).empty());
}

}  // namespace
}  // namespace plat::desktop
