// The flake field: placement by rand(), the motion tables, the wind, the
// motion and wrap rules of the flake and dust groups.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "draw/display_state.hpp"
#include "draw/object_table.hpp"
#include "scene/flake_field.hpp"
#include "scene/scene_objects.hpp"
#include "settings/settings.hpp"

namespace tolvi {
namespace {

// Drives the flake field through its global records and compares positions, phases and table
// entries with exact integers. Coordinates are 16.16 fixed point, so 65536 is one pixel. The
// fixture clears the records and sets up a 640 x 480 screen; a test then chooses settings, has the
// field placed or the tables built, or writes a flake by hand, moves a group and reads gFlakeField
// and gMotion back. Random values are checked by reseeding the C library and repeating the draws
// in the same order.
constexpr int32_t kOne = 65536;

class FlakeFieldTest : public testing::Test {
protected:
    // The two gObjects slots used as flake pictures. The tests fill in just their width and height
    // and load no picture.
    static constexpr ObjectId kSmall = 10, kLarge = 11;
    static constexpr int kW = 640, kH = 480;

    // The records are process-wide, so a wind angle, flip flag or flake position left by an
    // earlier test would shift the exact numbers expected below.
    void SetUp() override {
        gSettings = Settings{};
        gDisplay = DisplayState{};
        gScene = SceneObjects{};
        gFlakeField = FlakeField{};
        gMotion = MotionTables{};
        gDisplay.ScreenWidth = kW;
        gDisplay.ScreenHeight = kH;
        gScene.FlakeSmall = kSmall;
        gScene.FlakeLarge = kLarge;
        SetSize(kSmall, 5, 5);
        SetSize(kLarge, 9, 9);
    }
    void TearDown() override {
        gObjects[kSmall] = DrawObject{};
        gObjects[kLarge] = DrawObject{};
    }
    static void SetSize(ObjectId id, int w, int h) {
        gObjects[id].width = static_cast<uint16_t>(w);
        gObjects[id].height = static_cast<uint16_t>(h);
    }
    // Tables of zero motion, so a move shows only the edge rules.
    static void StillTables() { gMotion = MotionTables{}; }
};

// Five units split into 595 + 5 + 395 + 5 flakes, which is 119, 1, 79 and 1 per unit. The groups
// share the same arrays, so a gap between two ranges would leave flakes unmoved and an overlap
// would move some twice a frame.
TEST_F(FlakeFieldTest, GroupsOfFiveUnitsHoldAThousandFlakes) {
    const int n = 5;
    EXPECT_EQ(SmallFlakesEnd(n) - SmallFlakesBegin(n), 595);
    EXPECT_EQ(SmallDustEnd(n) - SmallDustBegin(n), 5);
    EXPECT_EQ(LargeFlakesEnd(n) - LargeFlakesBegin(n), 395);
    EXPECT_EQ(LargeDustEnd(n) - LargeDustBegin(n), 5);
    // Contiguous and in this order.
    EXPECT_EQ(SmallFlakesEnd(n), SmallDustBegin(n));
    EXPECT_EQ(SmallDustEnd(n), LargeFlakesBegin(n));
    EXPECT_EQ(LargeFlakesEnd(n), LargeDustBegin(n));
    EXPECT_EQ(LargeDustEnd(n), 1000);
    for (FlakeGroup g : {FlakeGroup::SmallFlakes, FlakeGroup::SmallDust, FlakeGroup::LargeFlakes, FlakeGroup::LargeDust})
        EXPECT_EQ(GroupBegin(g, 0), GroupEnd(g, 0));
}

TEST_F(FlakeFieldTest, PlacementDrawsXThenYThenPhaseForEveryFlake) {
    gSettings.SNOWNUM = 5;
    SetSize(kLarge, 8, 8);  // as loaded, before scaling
    std::srand(1234);
    InitFlakeField();
    ASSERT_EQ(gFlakeField.FlakeCount, 5);
    std::srand(1234);
    for (int i = 0; i < 1000; ++i) {
        // The modulus is the screen plus one large flake, giving 648 values from -8 to 639, so a
        // flake can start hidden at the left edge. Small flakes are placed with the large width
        // too. The order of the three draws matters: swapping two gives another field for the same
        // seed.
        const int x = std::rand() % (kW + 8) - 8;
        const int y = std::rand() % kH;
        const int p = std::rand() % 360;
        ASSERT_EQ(gFlakeField.FlakeX[i], x * kOne) << i;
        ASSERT_EQ(gFlakeField.FlakeY[i], y * kOne) << i;
        ASSERT_EQ(gFlakeField.FlakePhase[i], p) << i;
    }
    // Nothing beyond the population is touched, and the next draw is the wind's.
    EXPECT_EQ(gFlakeField.FlakeX[1000], 0);
    const int nextDraw = std::rand();
    std::srand(1234);
    for (int i = 0; i < 3000; ++i) std::rand();
    EXPECT_EQ(std::rand(), nextDraw);
}

TEST_F(FlakeFieldTest, NoSnowGivesAnEmptyField) {
    gSettings.SNOWNUM = 0;
    std::srand(7);
    InitFlakeField();
    EXPECT_EQ(gFlakeField.FlakeCount, 0);
    // The first value after placement must equal the first value after reseeding, which holds only
    // if the empty field consumed nothing from the sequence.
    const int first = std::rand();
    std::srand(7);
    EXPECT_EQ(first, std::rand());  // no draw was made
    StepWind();
    MoveFlakes(FlakeGroup::SmallFlakes);
    MoveFlakes(FlakeGroup::LargeFlakes);
    EXPECT_EQ(gFlakeField.FlakePhase[0], 0);
}

TEST_F(FlakeFieldTest, AnEmptyScreenDoesNotDivideByZero) {
    gSettings.SNOWNUM = 1;
    gDisplay.ScreenWidth = 0;
    gDisplay.ScreenHeight = 0;
    // The x modulus is screen width plus large flake width, so the flake has to be empty as well;
    // with its 9 pixels left in, x would never meet a zero divisor.
    SetSize(kLarge, 0, 0);
    InitFlakeField();
    EXPECT_EQ(gFlakeField.FlakeX[0], 0);
    // Index 199 is the last flake of a single unit, so both ends of the population are looked at.
    EXPECT_EQ(gFlakeField.FlakeY[199], 0);
}

// At 200 flakes a unit, 1000 units would ask for 200000 entries, so the stored count has to be cut
// to kMaxFlakeUnit.
TEST_F(FlakeFieldTest, AnOversizedUnitIsLimitedToTheArrays) {
    gSettings.SNOWNUM = 1000;
    InitFlakeField();
    EXPECT_EQ(gFlakeField.FlakeCount, kMaxFlakeUnit);
}

struct TableCase {
    const char* name;
    int blowup;
    float move;
    int snowSize;
    int angle;
    // The cases are filled in by position, and the order turns round halfway: sway lists large
    // before small, fall lists small before large.
    int32_t swayLarge, swaySmall, fallSmall, fallLarge;
};

class MotionTableTest : public FlakeFieldTest, public testing::WithParamInterface<TableCase> {};

TEST_P(MotionTableTest, EntriesAtAngle) {
    const TableCase& c = GetParam();
    gSettings.BLOWUP = c.blowup;
    gSettings.MoveFactor = c.move;
    gSettings.FallFactor = 1.0f;
    gSettings.SNOWSIZE = c.snowSize;
    BuildMotionTables();
    EXPECT_EQ(gMotion.SwayLarge[c.angle], c.swayLarge);
    EXPECT_EQ(gMotion.SwaySmall[c.angle], c.swaySmall);
    EXPECT_EQ(gMotion.FallSmall[c.angle], c.fallSmall);
    EXPECT_EQ(gMotion.FallLarge[c.angle], c.fallLarge);
}

// At phase 0 the plain tables hold a sway of 1 pixel (large) and 1/2 (small), and a fall of 3
// pixels (large) and 1 1/2 (small). BLOWUP raises the large fall to 3 1/2 there, 229376, but makes
// it negative at 180, so the flake climbs by about half a pixel. The names become part of the test
// names, so they must be unique and free of spaces.
INSTANTIATE_TEST_SUITE_P(
    Cases, MotionTableTest,
    testing::Values(TableCase{"Plain0", 0, 1.0f, 1, 0, 65536, 32768, 98304, 196608},
                    // cos(180 K) is a hair above -1: 65536 c truncates to -65535.
                    TableCase{"Plain180", 0, 1.0f, 1, 180, -65535, -32767, 32769, 65537},
                    TableCase{"Blowup0", 1, 1.0f, 1, 0, 65536, 32768, 98304 + 16384, 229376},
                    TableCase{"Blowup180", 1, 1.0f, 1, 180, -65535, -32767, -16382, -32766},
                    TableCase{"NoMove0", 0, 0.0f, 1, 0, 0, 0, 98304, 196608},
                    TableCase{"NoMoveBlowup180", 1, 0.0f, 1, 180, 0, 0, 1, 2},
                    TableCase{"Size4Doubles0", 0, 1.0f, 4, 0, 131072, 65536, 196608, 393216},
                    TableCase{"Size4Doubles180", 1, 1.0f, 4, 180, -131070, -65534, -32764, -65532}),
    [](const testing::TestParamInfo<TableCase>& info) { return std::string(info.param.name); });

TEST_F(FlakeFieldTest, SizeFourDoublesEveryEntry) {
    gSettings.MoveFactor = 0.36f;
    gSettings.FallFactor = 0.64f;
    BuildMotionTables();
    const MotionTables one = gMotion;
    gSettings.SNOWSIZE = 4;
    BuildMotionTables();
    // The comparison is exact because doubling is expected after truncation: -65535 becomes
    // -131070, whereas scaling the cosine by 131072 first and then truncating would give -131071.
    for (int a = 0; a < 360; ++a) {
        ASSERT_EQ(gMotion.SwayLarge[a], 2 * one.SwayLarge[a]) << a;
        ASSERT_EQ(gMotion.SwaySmall[a], 2 * one.SwaySmall[a]) << a;
        ASSERT_EQ(gMotion.FallSmall[a], 2 * one.FallSmall[a]) << a;
        ASSERT_EQ(gMotion.FallLarge[a], 2 * one.FallLarge[a]) << a;
    }
}

TEST_F(FlakeFieldTest, NoMoveSpeedMeansNoSwayAnywhere) {
    gSettings.MoveFactor = 0.0f;
    BuildMotionTables();
    for (int a = 0; a < 360; ++a) {
        ASSERT_EQ(gMotion.SwayLarge[a], 0) << a;
        ASSERT_EQ(gMotion.SwaySmall[a], 0) << a;
    }
}

TEST_F(FlakeFieldTest, TablesEndWithTheWindDraw) {
    std::srand(99);
    BuildMotionTables();
    // Reseeding and taking a single value shows that filling the tables draws nothing before the
    // wind angle.
    std::srand(99);
    EXPECT_EQ(gMotion.WindAngle, std::rand() % 360);
}

TEST_F(FlakeFieldTest, WindAdvancesEverySecondFrameFromTheFirst) {
    gMotion.WindAngle = 358;
    // The flip flag starts false and changes on each call; the angle moves on calls 1, 3 and 5.
    // From 358 it reaches 359, wraps to 0 and then goes to 1. After an odd number of calls the
    // flag is left true.
    const int expected[] = {359, 359, 0, 0, 1};
    for (int angle : expected) {
        StepWind();
        EXPECT_EQ(gMotion.WindAngle, angle);
    }
    EXPECT_TRUE(gMotion.WindFlip);
}

// Start and expected position of one flake, all in 16.16, so a difference of 1 is the smallest
// step past an edge.
struct EdgeCase {
    const char* name;
    int32_t x, y;
    int32_t wantX, wantY;
};

class FlakeEdgeTest : public FlakeFieldTest, public testing::WithParamInterface<EdgeCase> {};

// Small flakes (5 x 5) on 640 x 480 with motion tables of zero, so only the
// edge rules act.
TEST_P(FlakeEdgeTest, SmallFlakeEdges) {
    const EdgeCase& c = GetParam();
    gSettings.SNOWNUM = 1;
    // The flake is written by hand instead of placed by InitFlakeField, so the test has to set the
    // unit count itself.
    gFlakeField.FlakeCount = 1;
    StillTables();
    gFlakeField.FlakeX[0] = c.x;
    gFlakeField.FlakeY[0] = c.y;
    // One step from 359 must give 0, since 360 would index past the end of the motion tables.
    gFlakeField.FlakePhase[0] = 359;
    MoveFlakes(FlakeGroup::SmallFlakes);
    EXPECT_EQ(gFlakeField.FlakeX[0], c.wantX);
    EXPECT_EQ(gFlakeField.FlakeY[0], c.wantY);
    EXPECT_EQ(gFlakeField.FlakePhase[0], 0);
}

// The horizontal band runs from -w16 to W16, both ends included, and is 645 pixels long. Wrapping
// shifts x by that length and keeps the fraction: W16 + 1 becomes 1 - w16. The vertical rules set
// a fixed position instead: y at or below the bottom goes to -h16, and y above -h16 goes to one
// pixel over the bottom.
constexpr int32_t W16 = 640 * kOne, H16 = 480 * kOne, w16 = 5 * kOne, h16 = 5 * kOne;
INSTANTIATE_TEST_SUITE_P(
    Cases, FlakeEdgeTest,
    testing::Values(EdgeCase{"BottomExactlyReturnsToTop", 100 * kOne, H16, 100 * kOne, -h16},
                    EdgeCase{"JustAboveBottomStays", 100 * kOne, H16 - 1, 100 * kOne, H16 - 1},
                    EdgeCase{"RisenOutAtTopReturnsAtBottom", 7, -h16 - 1, 7, H16 - kOne},
                    EdgeCase{"AtTopEdgeStays", 7, -h16, 7, -h16},
                    EdgeCase{"RightEdgeExactlyStays", W16, 0, W16, 0},
                    EdgeCase{"PastRightEdgeWraps", W16 + 1, 0, 1 - w16, 0},
                    EdgeCase{"LeftEdgeExactlyStays", -w16, 0, -w16, 0},
                    EdgeCase{"PastLeftEdgeWraps", -w16 - 1, 0, W16 - 1, 0},
                    // The bottom rule skips the move, but the wrap still runs.
                    EdgeCase{"BottomAndRightTogether", W16 + 1, H16, 1 - w16, -h16}),
    [](const testing::TestParamInfo<EdgeCase>& info) { return std::string(info.param.name); });

TEST_F(FlakeFieldTest, FlakesMoveByTheirTablesAndTheWind) {
    gSettings.SNOWNUM = 1;
    gFlakeField.FlakeCount = 1;
    BuildMotionTables();
    gMotion.WindAngle = 0;  // wind = SwayLarge[0] = 1 pixel
    const int small = SmallFlakesBegin(1), large = LargeFlakesBegin(1);
    for (int i : {small, large}) {
        gFlakeField.FlakeX[i] = 100 * kOne;
        gFlakeField.FlakeY[i] = 100 * kOne;
        // The phase advances before the tables are read, so a flake left at 179 moves by the
        // entries for 180.
        gFlakeField.FlakePhase[i] = 179;
    }
    MoveFlakes(FlakeGroup::SmallFlakes);
    // A small flake takes the wind once, here one pixel; a large one takes it twice.
    EXPECT_EQ(gFlakeField.FlakeX[small], 100 * kOne + gMotion.SwaySmall[180] + 65536);
    EXPECT_EQ(gFlakeField.FlakeY[small], 100 * kOne + gMotion.FallSmall[180]);
    EXPECT_EQ(gFlakeField.FlakeX[large], 100 * kOne);  // not its group
    MoveFlakes(FlakeGroup::LargeFlakes);
    // -65535 of sway and two pixels of wind; with BLOWUP the flake rises.
    EXPECT_EQ(gFlakeField.FlakeX[large], 100 * kOne - 65535 + 131072);
    // The large flake's x nets -65535 + 131072 = 65537, just over a pixel to the right, while y
    // drops by 32766, almost half a pixel upwards.
    EXPECT_EQ(gFlakeField.FlakeY[large], 100 * kOne - 32766);
    EXPECT_EQ(gFlakeField.FlakePhase[large], 180);
}

// The drift scales with gSettings.WIDTH over 1280, and large dust gets double. For 800 that is 800
// / 1280 x 2 = 1.25 pixels, or 81920. ScreenWidth is set to a different value so that reading the
// wrong one would show.
TEST_F(FlakeFieldTest, DustDriftFollowsTheConfiguredWidth) {
    gDisplay.ScreenWidth = 1920;  // not the screen's width
    gSettings.WIDTH = 1280;
    ComputeDustDrift(FlakeGroup::SmallDust);
    EXPECT_EQ(gMotion.DustDrift, 65536);
    ComputeDustDrift(FlakeGroup::LargeDust);
    EXPECT_EQ(gMotion.DustDrift, 131072);
    gSettings.WIDTH = 640;
    ComputeDustDrift(FlakeGroup::SmallDust);
    EXPECT_EQ(gMotion.DustDrift, 32768);
    gSettings.WIDTH = 800;
    ComputeDustDrift(FlakeGroup::LargeDust);
    EXPECT_EQ(gMotion.DustDrift, 81920);
}

TEST_F(FlakeFieldTest, DustSwaysDriftsAndFallsAtItsOwnPace) {
    gSettings.SNOWNUM = 1;
    gSettings.WIDTH = 1280;
    gFlakeField.FlakeCount = 1;
    BuildMotionTables();
    gMotion.WindAngle = 90;
    const int small = SmallDustBegin(1), large = LargeDustBegin(1);
    for (int i : {small, large}) {
        gFlakeField.FlakeX[i] = 10 * kOne;
        gFlakeField.FlakeY[i] = 10 * kOne;
        gFlakeField.FlakePhase[i] = 0;
    }
    // Both dust groups share the one DustDrift field, so it must be computed again before the
    // other group moves; otherwise large dust would travel with the small drift.
    ComputeDustDrift(FlakeGroup::SmallDust);
    MoveDust(small, FlakeGroup::SmallDust);
    // Dust of either size sways by the large table, read at phase 1 after the step from 0. The
    // sizes differ in drift (1 and 2 pixels) and in fall (1/2 and 1 pixel).
    EXPECT_EQ(gFlakeField.FlakeX[small], 10 * kOne + gMotion.SwayLarge[1] + 65536);
    EXPECT_EQ(gFlakeField.FlakeY[small], 10 * kOne + 32768);
    ComputeDustDrift(FlakeGroup::LargeDust);
    MoveDust(large, FlakeGroup::LargeDust);
    EXPECT_EQ(gFlakeField.FlakeX[large], 10 * kOne + gMotion.SwayLarge[1] + 131072);
    EXPECT_EQ(gFlakeField.FlakeY[large], 11 * kOne);
    EXPECT_EQ(gFlakeField.FlakePhase[large], 1);
}

TEST_F(FlakeFieldTest, DustLeavingAtTheBottomComesBackAtRandomAboveTheTop) {
    gSettings.SNOWNUM = 1;
    gFlakeField.FlakeCount = 1;
    StillTables();
    const int i = LargeDustBegin(1);
    gFlakeField.FlakeX[i] = 50 * kOne;
    gFlakeField.FlakeY[i] = H16;
    std::srand(42);
    MoveDust(i, FlakeGroup::LargeDust);
    std::srand(42);
    // Only x is random: one draw gives -9 to 639 whole pixels, using the large flake's width. The
    // height is fixed at just above the screen.
    EXPECT_EQ(gFlakeField.FlakeX[i], (std::rand() % (kW + 9) - 9) * kOne);
    EXPECT_EQ(gFlakeField.FlakeY[i], -9 * kOne);

    const int s = SmallDustBegin(1);
    gFlakeField.FlakeX[s] = W16 + 1;  // wraps with the small width
    gFlakeField.FlakeY[s] = 0;
    MoveDust(s, FlakeGroup::SmallDust);
    EXPECT_EQ(gFlakeField.FlakeX[s], 1 - w16);
}

// Every speed and width the settings file accepts gives defined motion:
// the tables saturate instead of overflowing, and however far a flake moves
// in one frame it wraps back onto the band beside the screen.
TEST_F(FlakeFieldTest, WildSpeedsAndWidthsKeepEveryFlakeOnItsBand) {
    constexpr int kMax = 2147483647;
    struct Case {
        int move, fall, blowup, width;
    };
    // A setting m gives the factor (0.2 m) squared. 905 gives 32761, and 65536 x 32761 =
    // 2147024896 still fits in 32 bits; 906 gives about 32833, which no longer fits, so these two
    // cases sit on either side of the saturation point.
    const Case cases[] = {{150, 5, 1, 640},  {905, 5, 0, 640},   {906, 600, 0, 640}, {kMax, kMax, 1, 640},
                          {kMax, kMax, 0, kMax}, {0, kMax, 1, -kMax}, {105, 600, 1, 640}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.move << " " << c.fall << " " << c.blowup << " " << c.width);
        gSettings.MoveFactor = static_cast<float>(std::pow(c.move * 0.2, 2));
        gSettings.FallFactor = static_cast<float>(std::pow(c.fall * 0.2, 2));
        gSettings.BLOWUP = c.blowup;
        gSettings.WIDTH = c.width;
        gSettings.SNOWNUM = 1;
        std::srand(7);
        InitFlakeField();
        BuildMotionTables();
        // A faster setting never gives a slower table at phase 0.
        EXPECT_GE(gMotion.SwayLarge[0], std::min(2147483647.0, 65536.0 * gSettings.MoveFactor) - 1);
        // Without BLOWUP a flake at phase 0 falls, so a value that overflowed into the negative
        // would be caught here. With BLOWUP the sign is not checked.
        if (c.blowup == 0) {
            EXPECT_GT(gMotion.FallLarge[0], 0);
        }
        // A flake's phase advances by one a frame, so 400 frames take each flake through all 360
        // table entries.
        for (int frame = 0; frame < 400; ++frame) {
            StepWind();
            MoveFlakes(FlakeGroup::SmallFlakes);
            MoveFlakes(FlakeGroup::LargeFlakes);
            for (FlakeGroup g : {FlakeGroup::SmallDust, FlakeGroup::LargeDust}) {
                ComputeDustDrift(g);
                for (int i = GroupBegin(g, 1); i < GroupEnd(g, 1); ++i) MoveDust(i, g);
            }
            for (int i = 0; i < 200; ++i) {
                // Indices below the large flakes include the small dust, which wraps with the
                // small width as well.
                const bool small = i < LargeFlakesBegin(1);
                const int32_t w16 = (small ? 5 : 9) * kOne;
                ASSERT_GE(gFlakeField.FlakeX[i], -w16) << i << " frame " << frame;
                ASSERT_LE(gFlakeField.FlakeX[i], W16) << i << " frame " << frame;
            }
        }
    }
}

}  // namespace
}  // namespace tolvi
