// The frame's fast paths give the plain paths' pixels: whole saver runs, one
// with the fast paths (the 16-bit flake draw by field arithmetic, the work
// buffer handed to the display, the banded restore and draw) and one with the
// plain steps (the tables, a copy, the restore before the flakes), compared frame by frame as they were shown, over settings that take
// each presentation path and each way of cleaning.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "scene_fixture.hpp"

namespace tolvi::scenetest {
namespace {

struct RunCase {
    const char* name;
    int depth;
    int snowNum, snowSize, dust, showFps;
    // The choices the calibration is overruled with.
    bool copyPath, backByRects, workByRects;
    int overlayAt = 0;  // the frame the overlay is raised at (0: never)
};

struct ShownRun {
    std::vector<std::vector<uint8_t>> shown;  // every presented frame's bytes
    int handedOver = 0;                       // frames after the calibration that handed the work buffer over
    int banded = 0;                           // frames drawn by the banded frame
};

class FramePaths : public SceneFixture {
protected:
    static constexpr int kFrames = 40;

    ShownRun RunFrames(const RunCase& c, bool fast) {
        TearDown();
        SetUp();
        ShownRun run;
        gSettings.FORCESIZE = 0;
        gSettings.COLORBIT = c.depth;
        gSettings.SNOWNUM = c.snowNum;
        gSettings.SNOWSIZE = c.snowSize;
        gSettings.DIAMONDDUST = c.dust;
        gSettings.SHOWFPS = c.showFps;
        gSettings.CPUUSE = 10;
        gSettings.FPSLIMITER = 1;
        gSettings.FPSLIMITFRAME = 5;  // 200 ms a frame: the fade and the dust move on every frame
        // Large enough for the sheets' scratch area (ten times a flake).
        Desktop(240, 200, c.depth, [](int x, int y) { return plat::Rgb(x * 255 / 240, y, (x ^ y) & 0xFF); });
        Start();
        if (gDisplay.back == nullptr) {
            ADD_FAILURE() << "no display";
            return run;
        }
        plat::SetClock(&clock_);
        clock_.WorkTimes([] { return 5u; });
        gFastPaths.HandOverWork = fast && !bandedOnly_;
        gFastPaths.BandedFrame = fast;
        if (!fast && !bandedOnly_) gPixelTables16.Packed.usable = false;  // the 16-bit draw on its tables

        for (int frame = 0; frame < kFrames; ++frame) {
            // The restore's choice from the start; the path's once its
            // calibration is over. The program keeps both from then on.
            if (frame == 0) {
                gPacing.WorkCalibCount = 2;
                gPacing.WorkByRects = c.workByRects;
            }
            // The overlay for a few frames, in both presentation paths.
            if (c.overlayAt > 0 && frame == c.overlayAt) {
                gOverlay.OverlayCount = 3;
                gOverlay.OverlayX = 20;
                gOverlay.OverlayY = 30;
            }
            if (frame == 6) {
                gPacing.CopyPath = c.copyPath;
                gPacing.BackByRects = c.backByRects;
            }
            const uint8_t* before = WorkBits();
            if (frame == 0) {
                FirstFrame();
            } else {
                SceneFrame();
            }
            if (frame >= 6 && WorkBits() != before) run.handedOver += 1;
            const plat::PixelBuffer* shown = plat::LastPresented();
            if (shown == nullptr) {
                ADD_FAILURE() << "frame " << frame << " not shown";
                return run;
            }
            run.shown.push_back(shown->bytes);
        }
        run.banded = gFastPaths.BandedFrames;
        plat::SetClock(nullptr);
        return run;
    }

    const uint8_t* WorkBits() {
        plat::dd::LockInfo info;
        if (Work()->Lock(&info, true) != plat::dd::Result::Ok) return nullptr;
        Work()->Unlock();
        return info.bits;
    }

    WorkClock clock_;
    bool bandedOnly_ = false;  // the runs differ in the banded frame alone
};

TEST_F(FramePaths, FastAndPlainPathsShowTheSameFrames) {
    const RunCase cases[] = {
        {"16-bit direct, whole restore", 16, 1, 1, 1, 0, false, true, false},
        {"16-bit direct, meters, restore by rectangles", 16, 2, 2, 1, 1, false, true, true},
        {"16-bit copy path, clean by rectangles", 16, 2, 2, 1, 0, true, true, true},
        {"16-bit copy path, whole clean, large snow, no dust", 16, 1, 2, 0, 1, true, false, false},
        {"32-bit direct, whole restore, meters", 32, 1, 1, 1, 1, false, true, false},
        {"32-bit direct, restore by rectangles", 32, 2, 2, 1, 0, false, true, true},
        {"32-bit direct, restore by rectangles, overlay", 32, 1, 1, 1, 0, false, true, true, 12},
        {"16-bit direct, restore by rectangles, overlay", 16, 2, 1, 1, 0, false, true, true, 20},
        {"16-bit direct, whole restore, overlay", 16, 1, 1, 1, 0, false, true, false, 15},
        {"32-bit copy path, overlay", 32, 1, 1, 1, 0, true, true, true, 9},
        {"32-bit copy path, whole clean", 32, 1, 1, 1, 0, true, false, false},
    };
    for (const RunCase& c : cases) {
        SCOPED_TRACE(c.name);
        const ShownRun plain = RunFrames(c, false);
        const ShownRun fast = RunFrames(c, true);
        ASSERT_EQ(plain.shown.size(), static_cast<size_t>(kFrames));
        ASSERT_EQ(fast.shown.size(), static_cast<size_t>(kFrames));
        // The fast path was taken where it can be, and only there.
        EXPECT_EQ(plain.handedOver, 0);
        EXPECT_EQ(fast.handedOver > 0, !c.copyPath && (!c.workByRects || c.showFps != 1));
        int framesWithSnow = 0;
        for (int frame = 0; frame < kFrames; ++frame) {
            ASSERT_EQ(fast.shown[frame].size(), plain.shown[frame].size());
            ASSERT_TRUE(std::memcmp(fast.shown[frame].data(), plain.shown[frame].data(), plain.shown[frame].size()) == 0)
                << "frame " << frame << " differs";
            if (frame > 0 && plain.shown[frame] != plain.shown[frame - 1]) ++framesWithSnow;
        }
        EXPECT_GT(framesWithSnow, kFrames / 2) << "the frames move";
    }
}

// The banded frame against the plain restore and draw, alone: dense snow of
// several sizes, with and without dust, over the fade-in and after it, on
// both presentation paths and in both layouts, every frame after the
// calibration drawn banded (the restore by rectangles never is).
TEST_F(FramePaths, BandedFramesShowThePlainFrames) {
    const RunCase cases[] = {
        {"32-bit direct, dense snow", 32, 3, 1, 1, 0, false, true, false},
        {"32-bit copy path, large snow, meters", 32, 2, 3, 1, 1, false, false, false},
        {"16-bit direct, dense large snow", 16, 3, 2, 1, 0, false, true, false},
        {"16-bit copy path, no dust, overlay", 16, 2, 1, 0, 0, true, false, false, 10},
        {"32-bit direct, restore by rectangles", 32, 2, 1, 1, 0, false, true, true},
    };
    for (const RunCase& c : cases) {
        SCOPED_TRACE(c.name);
        bandedOnly_ = true;
        const ShownRun plain = RunFrames(c, false);
        const ShownRun banded = RunFrames(c, true);
        ASSERT_EQ(plain.shown.size(), static_cast<size_t>(kFrames));
        ASSERT_EQ(banded.shown.size(), static_cast<size_t>(kFrames));
        EXPECT_EQ(plain.banded, 0);
        EXPECT_EQ(banded.banded, c.workByRects ? 0 : kFrames);
        for (int frame = 0; frame < kFrames; ++frame)
            ASSERT_TRUE(banded.shown[frame] == plain.shown[frame]) << "frame " << frame << " differs";
    }
}

}  // namespace
}  // namespace tolvi::scenetest
