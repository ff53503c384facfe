// The rectangle copies under one lock pair: clipping to the screen and to
// both surfaces, the flakes' rectangles, failed locks, and the calibration of
// the work buffer's restore.
#include <gtest/gtest.h>

#include <deque>

#include "scene_fixture.hpp"

namespace tolvi::scenetest {
namespace {

// Paints surfaces with a pattern that encodes each pixel's own position, runs the copies, and
// reads the result back to see which source pixel landed where. BeginRectCopy takes its target
// from gDisplay.TargetSurface and locks both surfaces, CopyRectLocked may then run several times,
// and EndRectCopy must come before the pixels are read. Tests that swap the target put the work
// buffer back afterwards. The last test feeds the clock fixed readings to steer the choice between
// restoring by rectangles and by one whole copy.
uint32_t Pattern(int x, int y) { return 0x00010000u * (x & 0xFF) + 0x100u * (y & 0xFF) + 0x5Au; }

class RectCopy : public SceneFixture {
protected:
    // The settings go in before Start, which reads USEDESKTOP and then runs the scene's start-up.
    // SNOWNUM = 1 keeps the field at 200 entries, the count the loops below rely on.
    void SetUp() override {
        SceneFixture::SetUp();
        Desktop(320, 240, 32, plat::Rgb(0, 0, 0));
        gSettings.FORCESIZE = 0;
        gSettings.COLORBIT = 32;
        gSettings.USEDESKTOP = 0;
        gSettings.SNOWNUM = 1;
        Start();
        ASSERT_NE(gDisplay.back, nullptr);
    }
    // An object of w x h (CreateObject adds a row) painted with the pattern.
    ObjectId PatternObject(int w, int h) {
        const ObjectId id = voDraw::CreateObject(w, h - 1, 1);
        Paint(gObjects[id].surface, Pattern);
        return id;
    }
};

// (x, y) is where the source rectangle's upper left corner goes, before clipping. Right and bottom
// are exclusive, and a written rectangle of zeros means that no pixel may change.
struct ClipCase {
    const char* name;
    int x, y, left, top, right, bottom;
    plat::Rect written;  // on the target
    int sourceX, sourceY;  // source pixel of the written rectangle's corner
};

TEST_F(RectCopy, ClipsToTheScreenAsThePixelEffectsDo) {
    const ObjectId source = PatternObject(320, 240);
    // Cutting the left or top side must move the source corner too. At x = -5 with source columns
    // 0 to 8, columns 0 to 4 are lost and 5, 6 and 7 land on 0, 1 and 2. At y = -2 with three
    // rows, only source row 2 is left, on screen row 0.
    const ClipCase cases[] = {
        {"inside", 10, 10, 10, 10, 20, 15, {10, 10, 20, 15}, 10, 10},
        {"elsewhere", 30, 40, 2, 3, 6, 5, {30, 40, 34, 42}, 2, 3},
        {"left of the screen", -5, 3, 0, 0, 8, 4, {0, 3, 3, 7}, 5, 0},
        {"above the screen", 4, -2, 0, 0, 3, 3, {4, 0, 7, 1}, 0, 2},
        {"over the bottom right", 315, 238, 0, 0, 10, 10, {315, 238, 320, 240}, 0, 0},
        {"at the right edge", 320, 0, 0, 0, 4, 4, {0, 0, 0, 0}, 0, 0},
        {"past the right edge", 330, 0, 0, 0, 4, 4, {0, 0, 0, 0}, 0, 0},
        {"wholly above", 0, -10, 0, 0, 4, 4, {0, 0, 0, 0}, 0, 0},
        {"empty", 50, 50, 9, 9, 9, 9, {0, 0, 0, 0}, 0, 0},
    };
    for (const ClipCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Cleared for each case, so that pixels left by the case before cannot pass for a copy.
        // The pattern is never 0, as its low byte is always 0x5A.
        Paint(Work(), 0u);
        ASSERT_EQ(BeginRectCopy(source), 1);
        CopyRectLocked(c.x, c.y, source, c.left, c.top, c.right, c.bottom);
        EndRectCopy(source);
        const SurfacePixels out = ReadSurface(Work());
        for (int y = 0; y < 240; ++y)
            for (int x = 0; x < 320; ++x) {
                const bool inside = x >= c.written.left && x < c.written.right && y >= c.written.top &&
                                    y < c.written.bottom;
                const uint32_t want =
                    inside ? Pattern(c.sourceX + x - c.written.left, c.sourceY + y - c.written.top) : 0u;
                ASSERT_EQ(out.Raw(x, y), want) << "at " << x << "," << y;
            }
    }
}

TEST_F(RectCopy, NeverCopiesOutsideEitherSurface) {
    // A target smaller than the screen, which the screen's clip does not cover.
    const ObjectId small = voDraw::CreateObject(32, 31, 1);
    Paint(gObjects[small].surface, 0u);
    const ObjectId source = PatternObject(320, 240);
    gDisplay.TargetSurface = gObjects[small].surface;
    ASSERT_EQ(BeginRectCopy(source), 1);
    // Only 4 x 4 of the 10 x 10 pixels fit on the 32 x 32 target. Source and target corner are the
    // same, so the expected pixel is simply Pattern(x, y).
    CopyRectLocked(28, 28, source, 28, 28, 38, 38);
    // Column 40 is on the 320-pixel screen but past the target's 32, so this copy must write
    // nothing.
    CopyRectLocked(40, 0, source, 0, 0, 8, 8);
    EndRectCopy(source);
    gDisplay.TargetSurface = Work();
    SurfacePixels out = ReadObject(small);
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x)
            ASSERT_EQ(out.Raw(x, y), x >= 28 && y >= 28 ? Pattern(x, y) : 0u) << "at " << x << "," << y;

    // A source rectangle reaching past a small source object.
    const ObjectId tiny = PatternObject(16, 16);
    Paint(Work(), 0u);
    ASSERT_EQ(BeginRectCopy(tiny), 1);
    // The source ends at 16, so of columns and rows 10 to 29 only 10 to 15 exist, and 6 x 6 pixels
    // are written.
    CopyRectLocked(0, 0, tiny, 10, 10, 30, 30);
    // The four missing columns and rows before 0 push the target corner along: source pixel (0, 0)
    // lands on (104, 104), not on (100, 100).
    CopyRectLocked(100, 100, tiny, -4, -4, 4, 4);
    EndRectCopy(tiny);
    out = ReadSurface(Work());
    for (int y = 0; y < 240; ++y)
        for (int x = 0; x < 320; ++x) {
            uint32_t want = 0;
            if (x < 6 && y < 6) want = Pattern(10 + x, 10 + y);
            if (x >= 104 && x < 108 && y >= 104 && y < 108) want = Pattern(x - 104, y - 104);
            ASSERT_EQ(out.Raw(x, y), want) << "at " << x << "," << y;
        }
}

TEST_F(RectCopy, FailedLocksCopyNothingAndStillAnswerOne) {
    PrepareScene();
    const ObjectId source = PatternObject(320, 240);
    Paint(Work(), 0u);
    plat::dd::InjectedFaults().failLocks = true;
    EXPECT_EQ(BeginRectCopy(source), 0);
    EXPECT_EQ(RestoreFlakeRects(source), 1);
    // Switched off before reading back, because ReadSurface needs a lock too and would return an
    // empty picture.
    plat::dd::InjectedFaults().failLocks = false;
    const SurfacePixels out = ReadSurface(Work());
    for (int y = 0; y < 240; ++y)
        for (int x = 0; x < 320; ++x) ASSERT_EQ(out.Raw(x, y), 0u);
    // Nothing stayed locked.
    EXPECT_EQ(BeginRectCopy(source), 1);
    EndRectCopy(source);
}

TEST_F(RectCopy, SurfacesOfDifferentPixelSizesAreNotCopiedBetween) {
    plat::dd::SurfaceDesc desc;
    desc.width = 320;
    desc.height = 240;
    desc.layout = plat::kLayout565;
    plat::dd::Surface* narrow = nullptr;
    ASSERT_EQ(gDisplay.display->CreateSurface(desc, &narrow), plat::dd::Result::Ok);
    const ObjectId source = PatternObject(320, 240);
    gDisplay.TargetSurface = narrow;
    // 16-bit pixels against 32-bit ones: the answer is 0, so no EndRectCopy follows.
    EXPECT_EQ(BeginRectCopy(source), 0);
    // Put back before the release, so that gDisplay is not left pointing at a released surface.
    gDisplay.TargetSurface = Work();
    narrow->Release();
}

// Every flake and grain copies exactly its own rectangle.
TEST_F(RectCopy, RestoreFlakeRectsCopiesTheFlakesRectanglesOnly) {
    PrepareScene();
    const int n = gFlakeField.FlakeCount;
    ASSERT_EQ(n, 1);
    // Everything far off the screen except one flake of each group.
    for (int i = 0; i < 200 * n; ++i) {
        gFlakeField.FlakeX[i] = -4000 * 65536;
        gFlakeField.FlakeY[i] = -4000 * 65536;
    }
    const int small = SmallFlakesBegin(n) + 3, large = LargeFlakesBegin(n) + 2;
    const int smallDust = SmallDustBegin(n), largeDust = LargeDustBegin(n);
    gFlakeField.FlakeX[small] = 40 * 65536 + 32768;  // half a pixel right: column 1
    gFlakeField.FlakeY[small] = 30 * 65536;
    gFlakeField.FlakePhase[small] = 0;
    gFlakeField.FlakeX[large] = 100 * 65536;
    gFlakeField.FlakeY[large] = 80 * 65536 + 32768;
    gFlakeField.FlakePhase[large] = 185;
    gFlakeField.FlakeX[smallDust] = 200 * 65536;
    gFlakeField.FlakeY[smallDust] = 150 * 65536;
    gFlakeField.FlakeX[largeDust] = 316 * 65536;  // cut by the right edge
    gFlakeField.FlakeY[largeDust] = 10 * 65536;

    // Taken after the positions are set, since the rectangles follow from them. The first argument
    // of FlakeCellRect is 0 for the small group and 1 for the large one.
    const std::vector<plat::Rect> rects = {FlakeCellRect(0, small), FlakeCellRect(1, large),
                                           DustRect(gScene.DustSmall, smallDust), DustRect(gScene.DustLarge, largeDust)};
    // An empty rectangle would expect no pixels and so prove nothing about its group.
    for (const plat::Rect& r : rects) ASSERT_GT(r.Width() * r.Height(), 0);

    Paint(gObjects[gScene.SceneBackground].surface, Pattern);
    Paint(Work(), 0u);
    EXPECT_EQ(RestoreFlakeRects(gScene.SceneBackground), 1);
    const SurfacePixels out = ReadSurface(Work());
    int copied = 0;
    for (int y = 0; y < 240; ++y)
        for (int x = 0; x < 320; ++x) {
            bool inside = false;
            for (const plat::Rect& r : rects)
                inside = inside || (x >= r.left && x < r.right && y >= r.top && y < r.bottom);
            ASSERT_EQ(out.Raw(x, y), inside ? Pattern(x, y) : 0u) << "at " << x << "," << y;
            copied += inside;
        }
    EXPECT_GT(copied, 0);
}

// A clock that answers the readings it is given, then stands still.
class ReadingsClock final : public plat::Clock {
public:
    explicit ReadingsClock(std::deque<uint32_t> readings) : readings_(std::move(readings)) {}
    uint32_t Now() override {
        if (!readings_.empty()) {
            last_ = readings_.front();
            readings_.pop_front();
        }
        return last_;
    }
    // A sleep moves the time only once the given readings are used up; before that the next
    // reading replaces it.
    void Sleep(uint32_t ms) override { last_ += ms; }

private:
    std::deque<uint32_t> readings_;
    uint32_t last_ = 0;
};

// The first two restores are timed, one of each kind, and the third uses the winner. A tie goes to
// the whole copy: 3 against 5 keeps the rectangles, 4 against 4 does not.
TEST_F(RectCopy, WorkBufferRestoreKeepsRectanglesOnlyWhenStrictlyFaster) {
    const struct {
        uint32_t byRects, byCopy;
        bool keepsRects;
    } cases[] = {{3, 5, true}, {5, 3, false}, {4, 4, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.byRects << " against " << c.byCopy);
        // Restarted by hand, so that each case calibrates from the beginning.
        TearDown();
        SetUp();
        PrepareScene();
        for (int i = 0; i < 200; ++i) gFlakeField.FlakeX[i] = -4000 * 65536;  // nothing on the screen
        const uint32_t mark = 0x00FEDCBA;
        // Two readings enclose each timed frame: with 3 and 5 they are 100 and 103, then 200 and
        // 205. The stored times are the differences times 1000, here 3000 and 5000.
        ReadingsClock clock({100, 100 + c.byRects, 200, 200 + c.byCopy});
        // Takes over only after PrepareScene, so that no reading is spent before the first timed
        // restore.
        plat::SetClock(&clock);

        SetSurfacePixel(Work(), 5, 5, mark);
        RestoreWorkBuffer();  // frame 0: by rectangles, which leave the mark
        EXPECT_EQ(ReadSurface(Work()).Raw(5, 5), mark);
        EXPECT_FALSE(gPacing.WorkByRects);
        RestoreWorkBuffer();  // frame 1: one whole copy
        EXPECT_NE(ReadSurface(Work()).Raw(5, 5), mark);
        EXPECT_EQ(gPacing.WorkCalibCount, 2);
        EXPECT_EQ(gPacing.WorkCalibTimes[0], c.byRects * 1000);
        EXPECT_EQ(gPacing.WorkCalibTimes[1], c.byCopy * 1000);
        EXPECT_EQ(gPacing.WorkByRects, c.keepsRects);

        // The whole copy wiped the mark, so it is set again. If it survives the third restore,
        // that one went by rectangles.
        SetSurfacePixel(Work(), 5, 5, mark);
        RestoreWorkBuffer();
        EXPECT_EQ(ReadSurface(Work()).Raw(5, 5) == mark, c.keepsRects);
        EXPECT_EQ(gPacing.WorkCalibCount, 2);
        // The clock is local to this pass of the loop and must be taken out before it is
        // destroyed.
        plat::SetClock(nullptr);
    }
}

}  // namespace
}  // namespace tolvi::scenetest
