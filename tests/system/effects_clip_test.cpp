// Destination clipping, and the trimming that keeps every effect on its
// surfaces whatever rectangle it is given.
#include <limits>

#include "tests/system/effects_fixture.hpp"

namespace tolvi::fxtest {
namespace {

// Checks where the pixel effects draw when a requested rectangle leaves the clip rectangle, the
// target or the source. The fixture opens a display, then gives each test a larger target and a
// small source of known pixels. Expected results come from hand-placed corners, from return values
// under injected lock failures, or from the same effect run on a rectangle already trimmed to both
// surfaces. A second fixture changes the pixel format after opening, so that surfaces and display
// depth disagree. The effects find their target, clip, source and format in globals, which Open
// sets afresh, so setup order matters.
class ClipTest : public EffectsTest {
protected:
    static constexpr int kW = 20, kH = 10, kSW = 8, kSH = 6;
    void SetUp() override {
        // The base call opens the display and sets gPixelFormat. MakeTarget and MakeSource use
        // both, so it has to come first.
        EffectsTest::SetUp();
        target_ = MakeTarget(kW, kH);
        source_ = MakeSource(kSW, kSH);
        src_ = Picture(kSW, kSH);
        // Distinct, never 0, and unchanged by the 16-bit reduction.
        for (int j = 0; j < kSH; ++j)
            for (int i = 0; i < kSW; ++i)
                src_.at(i, j) = Sixteen() ? JoinReduced(gPixelFormat, {uint32_t(i + 1), uint32_t(j + 1), 3})
                                          : uint32_t(i + 1) << 16 | uint32_t(j + 1) << 8 | 3;
        Write(source_, src_);
    }
    // Both surfaces belong to the fixture's list and are released in Close; a test must not
    // release them itself.
    plat::dd::Surface* target_ = nullptr;
    plat::dd::Surface* source_ = nullptr;
    Picture src_;
};

TEST_P(ClipTest, DestinationClippingCases) {
    struct Case {
        const char* what;
        int x, y;
        // What is drawn: destination rectangle and the source pixel at its corner.
        int dx, dy, w, h, sx, sy;
    };
    // Clipping at the left or top also moves the source corner: at x = -5 the 8 columns lose 5, so
    // source columns 5 to 7 land on 0 to 2. At the right only the width shrinks: from x = 17, 3
    // columns reach the edge at 20.
    const Case cases[] = {
        {"starts beyond the right edge", kW + 1, 0, 0, 0, 0, 0, 0, 0},
        {"starts beyond the lower edge", 0, kH + 1, 0, 0, 0, 0, 0, 0},
        {"ends before the left edge", -kSW - 1, 0, 0, 0, 0, 0, 0, 0},
        {"ends before the upper edge", 0, -kSH - 1, 0, 0, 0, 0, 0, 0},
        {"starts exactly at the right edge", kW, 2, 0, 0, 0, 0, 0, 0},
        {"starts 5 pixels left", -5, 2, 0, 2, kSW - 5, kSH, 5, 0},
        {"starts 2 pixels above", 3, -2, 3, 0, kSW, kSH - 2, 0, 2},
        {"ends exactly at the right edge", kW - kSW, 1, kW - kSW, 1, kSW, kSH, 0, 0},
        {"reaches past the right and lower edges", kW - 3, kH - 2, kW - 3, kH - 2, 3, 2, 0, 0},
    };
    for (const Case& c : cases) {
        Fill(target_, 0);
        EXPECT_EQ(AddObject(c.x, c.y, kSource, 0, 0, kSW, kSH), 1) << c.what;
        Picture expected(kW, kH);
        for (int j = 0; j < c.h; ++j)
            for (int i = 0; i < c.w; ++i) expected.at(c.dx + i, c.dy + j) = src_.at(c.sx + i, c.sy + j);
        EXPECT_TRUE(SamePicture(expected, Read(target_))) << "AddObject: " << c.what;

        Fill(target_, 0);
        ASSERT_EQ(BeginAddObject(kSource), 1);
        EXPECT_EQ(AddObjectLocked(c.x, c.y, kSource, 0, 0, kSW, kSH), 1) << c.what;
        EndAddObject(kSource);
        EXPECT_TRUE(SamePicture(expected, Read(target_))) << "AddObjectLocked: " << c.what;

        Fill(target_, 0);
        // Factor 1 keeps these channel values on both paths, and byte 3 of the source pixels is 0,
        // so the picture expected of a plain copy serves here too.
        EXPECT_EQ(ScaleObject(c.x, c.y, 1.0f, kSource, 0, 0, kSW, kSH), 1) << c.what;
        EXPECT_TRUE(SamePicture(expected, Read(target_))) << "ScaleObject: " << c.what;
    }
}

// A negative width or height returns before any lock; a width of 0 still
// locks (and so fails with the locks) and draws nothing.
TEST_P(ClipTest, OnlyRectanglesClippedToNothingSkipTheLock) {
    // With locks failing, a result of 1 means the call returned before locking and 0 means it
    // tried to lock. The fault stays set until Close resets it, so this test cannot read a surface
    // back.
    plat::dd::InjectedFaults().failLocks = true;
    EXPECT_EQ(AddObject(kW + 1, 0, kSource, 0, 0, kSW, kSH), 1);
    EXPECT_EQ(AddObject(0, 0, kSource, 5, 0, 4, kSH), 1);  // right < left
    EXPECT_EQ(GrayObject(0, kH + 3, kSource, 0, 0, kSW, kSH), 1);
    // x = -9 leaves 8 - 9 = -1 columns, while x = 20 in the next call leaves 20 - 20 = 0 and goes
    // on to the lock.
    EXPECT_EQ(BlendObject(-kSW - 1, 0, 0.5f, kSource, 0, 0, kSW, kSH), 1);
    EXPECT_EQ(AddObject(kW, 0, kSource, 0, 0, kSW, kSH), 0);
    EXPECT_EQ(AddObject(0, 0, kSource, 3, 0, 3, kSH), 0);  // w = 0
    EXPECT_EQ(SubObject(0, kH, kSource, 0, 0, kSW, kSH), 0);
}

// Every effect with a source, under many rectangles on and off both surfaces,
// against ClipRects larger than the target and reaching left of it: each
// gives what it gives for the same pixels named by a rectangle inside both.
TEST_P(ClipTest, RectanglesOffTheSurfacesDrawOnlyTheirInsidePart) {
    using Effect = int (*)(const Placement&);
    const Effect effects[] = {
        [](const Placement& p) { return AddObject(p.x, p.y, kSource, p.left, p.top, p.right, p.bottom); },
        [](const Placement& p) {
            if (BeginAddObject(kSource) != 1) return 0;
            const int r = AddObjectLocked(p.x, p.y, kSource, p.left, p.top, p.right, p.bottom);
            EndAddObject(kSource);
            return r;
        },
        [](const Placement& p) { return GrayObject(p.x, p.y, kSource, p.left, p.top, p.right, p.bottom); },
        [](const Placement& p) { return ScaleObjectRGB(p.x, p.y, 0.3f, 0.6f, 0.9f, kSource, p.left, p.top, p.right, p.bottom); },
        [](const Placement& p) { return ScaleObject(p.x, p.y, 0.5f, kSource, p.left, p.top, p.right, p.bottom); },
        [](const Placement& p) { return SubObject(p.x, p.y, kSource, p.left, p.top, p.right, p.bottom); },
        [](const Placement& p) { return ShadowObject(p.x, p.y, kSource, p.left, p.top, p.right, p.bottom); },
        [](const Placement& p) { return BlendObject(p.x, p.y, 0.3f, kSource, p.left, p.top, p.right, p.bottom); },
        [](const Placement& p) {
            return BlendObjectRGB(p.x, p.y, 0.2f, 0.5f, 0.8f, kSource, p.left, p.top, p.right, p.bottom);
        },
    };
    const int big = std::numeric_limits<int>::max(), small = std::numeric_limits<int>::min();
    // Four picks in ten take a value at or near the ends of the int range, where right - left or x
    // + width may not fit in an int. The rest fall on and around the small surfaces.
    std::uniform_int_distribution<int> near(-12, 30), pick(0, 9);
    const auto coordinate = [&]() {
        switch (pick(Random())) {
        case 0: return big;
        case 1: return small;
        case 2: return big - 3;
        case 3: return small + 3;
        default: return near(Random());
        }
    };
    const plat::Rect clips[] = {{0, 0, kW, kH}, {0, 0, 1920, 1080}, {-7, -5, 25, 40}, {small, small, big, big}};
    const Picture src = RandomPicture(kSW, kSH, 20);
    Write(source_, src);
    for (int round = 0; round < 400; ++round) {
        const plat::Rect clip = clips[round % 4];
        // Braced initializers are evaluated left to right, so the seeded generator fills the
        // fields in a fixed order and a failing round can be repeated.
        const Placement p{coordinate(), coordinate(), coordinate(), coordinate(), coordinate(), coordinate()};
        // The pairs the effect may touch, and the same pairs as a rectangle inside both surfaces.
        gDisplay.ClipRect = clip;
        // -1 means no pair seen yet; it cannot clash with a visited target coordinate, which is at
        // least 0.
        int64_t minI = -1, maxI = -1, minJ = -1, maxJ = -1;
        Placement inside{};
        const Picture dst = RandomPicture(kW, kH, 0);
        ForEachPair(p, clip, src, dst, [&](int sx, int sy, int dx, int dy, int) {
            // Pairs arrive row by row, so the first one is the top left corner. The test must come
            // before minI is updated below.
            if (minI < 0) inside = Placement{dx, dy, sx, sy, 0, 0};
            minI = minI < 0 ? dx : std::min<int64_t>(minI, dx);
            maxI = std::max<int64_t>(maxI, dx);
            minJ = minJ < 0 ? dy : std::min<int64_t>(minJ, dy);
            maxJ = std::max<int64_t>(maxJ, dy);
        });
        // The visited pairs fill a rectangle, so their extent gives its size: target columns 0 to
        // 2 from source column 5 give right = 5 + 3 = 8. Without a pair the value has no meaning
        // and the check on minI below keeps it from being used.
        inside.right = inside.left + int(maxI - minI + 1);
        inside.bottom = inside.top + int(maxJ - minJ + 1);
        for (size_t e = 0; e < std::size(effects); ++e) {
            Write(target_, dst);
            gDisplay.ClipRect = clip;
            const int result = effects[e](p);
            const Picture got = Read(target_);
            // The reference run starts from the same picture with the clip set to the target
            // itself. If there was no pair it draws nothing, so the first run must have left dst
            // untouched.
            Write(target_, dst);
            gDisplay.ClipRect = plat::Rect{0, 0, kW, kH};
            if (minI >= 0) {
                ASSERT_EQ(effects[e](inside), 1);
            }
            EXPECT_EQ(result, 1) << "effect " << e << " round " << round;
            // The effect serves as its own reference, so this checks the trimming and not the
            // pixel arithmetic.
            EXPECT_TRUE(SamePicture(Read(target_), got))
                << "effect " << e << " round " << round << ": " << p.x << "," << p.y << " from " << p.left << ","
                << p.top << "," << p.right << "," << p.bottom;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Layouts, ClipTest, testing::ValuesIn(kAllModes), ModeName);

// A surface whose pixels are of the other layout's size is never walked.
class LayoutMismatchTest : public testing::Test, public EffectsFixture {
protected:
    // The test closes after each depth; this further Close then finds an empty surface list and a
    // null display.
    void TearDown() override { Close(); }
};

TEST_F(LayoutMismatchTest, SurfacesOfTheOtherPixelSizeCountAsFailedLocks) {
    for (const int depth : {16, 32}) {
        // Open prepares the screen and tables for this depth. MakeSurface takes its layout from
        // gPixelFormat when called, so the format is swapped after Open and before the surfaces
        // are made.
        Open({depth, true});
        // Surfaces of the other size.
        gPixelFormat = depth == 16 ? kFormat8888 : kFormat565;
        plat::dd::Surface* target = MakeTarget(4, 4);
        plat::dd::Surface* source = MakeSource(4, 4);
        // Not 0, so a pixel copied in spite of the mismatch would show on the zero target.
        Fill(source, 0x0101);
        EXPECT_EQ(AddObject(0, 0, kSource, 0, 0, 4, 4), 0);
        EXPECT_EQ(BeginAddObject(kSource), 0);
        EXPECT_EQ(BlendObject(0, 0, 0.5f, kSource, 0, 0, 4, 4), 0);
        EXPECT_EQ(depth == 16 ? ShadeRect16(0, 0, 4, 4) : ShadeRect(0, 0, 4, 4), 0);
        EXPECT_TRUE(Unlocked(source));
        EXPECT_TRUE(Unlocked(target));
        EXPECT_TRUE(SamePicture(Picture(4, 4), Read(target)));
        // Open overwrites display_ without releasing it, so each pass has to close before the next
        // one opens.
        Close();
    }
}

}  // namespace
}  // namespace tolvi::fxtest
