// Whole saver frames on a clock that charges a chosen work time: the two
// presentation paths and their calibration, the sleeps, the priority, the
// processor ratio and the minimised-window check.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "scene_fixture.hpp"

namespace tolvi::scenetest {
namespace {

constexpr plat::Colour kDesktop = plat::Rgb(90, 120, 200);

class SaverFrames : public SceneFixture {
protected:
    void SetUp() override {
        SceneFixture::SetUp();
        clock_.Set(50000);
        gSettings.FORCESIZE = 0;
        gSettings.COLORBIT = 32;
        gSettings.CPUUSE = 10;
        gSettings.FPSLIMITER = 0;
    }
    void TearDown() override {
        plat::SetClock(nullptr);
        SceneFixture::TearDown();
    }

    void StartOnWorkClock(int flakeUnit = 1) {
        gSettings.SNOWNUM = flakeUnit;
        Desktop(320, 240, 32, kDesktop);
        Start();
        ASSERT_NE(gDisplay.back, nullptr);
        plat::SetClock(&clock_);
    }
    // Runs one frame and answers the sleeps it took.
    std::vector<uint32_t> Frame() {
        const size_t before = clock_.sleeps.size();
        SceneFrame();
        return {clock_.sleeps.begin() + static_cast<std::ptrdiff_t>(before), clock_.sleeps.end()};
    }
    std::vector<uint32_t> First() {
        gShell.FirstFrame = true;
        const size_t before = clock_.sleeps.size();
        SceneFrame();
        gShell.FirstFrame = false;
        std::vector<uint32_t> all(clock_.sleeps.begin() + static_cast<std::ptrdiff_t>(before), clock_.sleeps.end());
        // The scene's own preparation pauses come first; the pacing sleeps last.
        const size_t pacing = std::min<size_t>(all.size(), pacingSleepsOfFirstFrame_);
        return {all.end() - static_cast<std::ptrdiff_t>(pacing), all.end()};
    }
    void SteadyWork(uint32_t ms) {
        clock_.WorkTimes([ms] { return ms; });
    }
    void WorkSequence(std::vector<uint32_t> times, bool micros = false) {
        auto shared = std::make_shared<std::vector<uint32_t>>(std::move(times));
        auto index = std::make_shared<size_t>(0);
        clock_.WorkTimes([shared, index] { return *index < shared->size() ? (*shared)[(*index)++] : 1u; }, micros);
    }

    WorkClock clock_;
    size_t pacingSleepsOfFirstFrame_ = 2;
};

TEST_F(SaverFrames, ThrottleAndLimiterSleepAfterTheWork) {
    const struct {
        int cpuUse, limiter;
        uint32_t work;
        std::vector<std::vector<uint32_t>> sleeps;  // per frame from the first
    } cases[] = {
        // Smoothed work 8, 9, 9: (8 / 5) x 5 = 5, then 5; the limiter waits 33 - (10 + 5) - 1.
        {5, 1, 10, {{5, 17}, {5, 17}, {5, 17}}},
        {10, 1, 10, {{22}, {22}, {22}}},
        {10, 0, 10, {{}, {}, {}}},
        // Smoothed 16, 19, 19: 144, 171, 171; far past the frame period, no limiter sleep.
        {1, 1, 20, {{144}, {171}, {171}}},
        // CPUUSE 0: ten times the smoothed work (4, then 4, 4 for 5 ms).
        {0, 0, 5, {{40}, {40}, {40}}},
        {4, 0, 15, {{18}, {18}, {18}}},  // smoothed 12, 14, 14: (12 / 4) x 6 and (14 / 4) x 6, not 21
        {10, 1, 40, {{}, {}, {}}},      // a slow frame does not wait
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "CPUUSE " << c.cpuUse << ", limiter " << c.limiter << ", work " << c.work);
        TearDown();
        SetUp();
        gSettings.CPUUSE = c.cpuUse;
        gSettings.FPSLIMITER = c.limiter;
        gSettings.FPSLIMITFRAME = 30;
        StartOnWorkClock();
        SteadyWork(c.work);
        pacingSleepsOfFirstFrame_ = c.sleeps[0].size();
        EXPECT_EQ(First(), c.sleeps[0]);
        EXPECT_EQ(Frame(), c.sleeps[1]);
        EXPECT_EQ(Frame(), c.sleeps[2]);
    }
}

TEST_F(SaverFrames, SmoothedWorkOfASteadyTenMillisecondsIsEightThenNine) {
    StartOnWorkClock();
    SteadyWork(10);
    pacingSleepsOfFirstFrame_ = 0;
    First();
    std::vector<uint32_t> seen{gPacing.SmoothedWork};
    for (int i = 0; i < 5; ++i) {
        Frame();
        seen.push_back(gPacing.SmoothedWork);
    }
    EXPECT_EQ(seen, (std::vector<uint32_t>{8, 9, 9, 9, 9, 9}));
}

TEST_F(SaverFrames, ProcessorRatioIsBusyOverPeriodAndSurvivesAZeroPeriod) {
    gSettings.CPUUSE = 5;
    gSettings.FPSLIMITER = 1;
    StartOnWorkClock();
    SteadyWork(10);
    First();
    // 10 ms of work in a period of 10 + 5 + 17 ms.
    EXPECT_FLOAT_EQ(gPacing.CpuRatio, 10.0f / 32.0f);

    // Two frames within one timer tick: no work, no sleep, a period of 0.
    gSettings.CPUUSE = 10;
    gSettings.FPSLIMITER = 0;
    SteadyWork(0);
    Frame();
    EXPECT_FLOAT_EQ(gPacing.CpuRatio, 10.0f / 32.0f);
    Frame();
    EXPECT_TRUE(std::isfinite(gPacing.CpuRatio));
    EXPECT_FLOAT_EQ(gPacing.CpuRatio, 10.0f / 32.0f);
}

TEST_F(SaverFrames, WorkRunsAtHighPriorityAndTheSleepsAtThePreviousClass) {
    plat::SetProcessPriority(plat::PriorityClass::Idle);
    gSettings.CPUUSE = 5;
    StartOnWorkClock();
    SteadyWork(10);
    First();
    plat::headless::Recorded().processPriorities.clear();
    Frame();
    EXPECT_EQ(plat::headless::Recorded().processPriorities,
              (std::vector<plat::PriorityClass>{plat::PriorityClass::High, plat::PriorityClass::Idle}));
    EXPECT_EQ(plat::GetProcessPriority(), plat::PriorityClass::Idle);
}

// The first frame takes the copy path and cleans the back surface with the
// whole restore copy, so the back surface holds the treated background again.
TEST_F(SaverFrames, FirstFramePresentsByCopyAndCleansWithTheWholeRestoreCopy) {
    StartOnWorkClock(5);
    gSheets.FadeCount = 0;  // flakes at full brightness from the first frame
    First();
    EXPECT_EQ(gPacing.CalibCount, 1);
    EXPECT_TRUE(gPacing.CopyPath);
    EXPECT_FALSE(gPacing.BackByRects);
    EXPECT_EQ(gDisplay.TargetSurface, gDisplay.back);

    const SurfacePixels work = ReadObject(gScene.WorkBuffer);
    const SurfacePixels background = ReadObject(gScene.SceneBackground);
    const SurfacePixels back = ReadSurface(gDisplay.back);
    ASSERT_EQ(back.width, 320);
    int flakePixels = 0;
    for (int y = 0; y < 240; ++y)
        for (int x = 0; x < 320; ++x) {
            ASSERT_EQ(back.Raw(x, y), background.Raw(x, y)) << "back surface not clean at " << x << "," << y;
            if (work.Raw(x, y) != background.Raw(x, y)) ++flakePixels;
        }
    EXPECT_GT(flakePixels, 100);

    // What was shown is the work buffer with its flakes.
    const plat::PixelBuffer* shown = plat::LastPresented();
    ASSERT_NE(shown, nullptr);
    for (int y = 0; y < 240; y += 3)
        for (int x = 0; x < 320; x += 3)
            ASSERT_EQ(shown->ColourAt(x, y), Rgb32(work.Raw(x, y))) << "at " << x << "," << y;
}

// With no flakes a cleaning by rectangles touches nothing, a whole clean wipes
// the back surface, and the direct path leaves it alone: a mark on the back
// surface tells the three apart.
TEST_F(SaverFrames, CalibrationAlternatesThePathsAndTheCleans) {
    StartOnWorkClock(0);
    WorkSequence({1, 1, 12, 13, 12, 15, 1, 1});
    First();  // frame 0: copy path, whole clean
    const uint32_t mark = 0x00ABCDEF;
    const struct {
        bool copyPath;
        bool markWiped;
    } expected[] = {{false, false}, {true, true}, {false, false}, {true, false}, {false, false}};
    for (int frame = 1; frame <= 5; ++frame) {
        SCOPED_TRACE(frame);
        SetSurfacePixel(gDisplay.back, 7, 9, mark);
        Frame();
        EXPECT_EQ(gPacing.CalibCount, frame + 1);
        if (frame < 5) {
            EXPECT_EQ(gPacing.CopyPath, expected[frame - 1].copyPath);
        }
        EXPECT_EQ(ReadSurface(gDisplay.back).Raw(7, 9) == mark, !expected[frame - 1].markWiped);
    }
    // min(12, 12) < min(13, 15): the copy path stays; 12 is not below 12, so
    // the back surface keeps being cleaned by rectangles.
    EXPECT_TRUE(gPacing.CopyPath);
    SetSurfacePixel(gDisplay.back, 7, 9, mark);
    Frame();
    EXPECT_TRUE(gPacing.BackByRects);
    EXPECT_EQ(ReadSurface(gDisplay.back).Raw(7, 9), mark);
}

TEST_F(SaverFrames, CalibrationChoosesByTheBestTimes) {
    const struct {
        std::vector<uint32_t> times;
        bool copyPath;
        bool backByRects;
    } cases[] = {
        {{1, 1, 12, 12, 12, 15}, false, true},  // a tie goes to the direct path
        {{1, 1, 11, 12, 12, 15}, true, false},  // the whole clean was faster
        {{1, 1, 12, 12, 11, 15}, true, true},   // the rectangle clean was faster
        {{1, 1, 30, 12, 30, 15}, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.times[2] << " " << c.times[3] << " " << c.times[4] << " " << c.times[5]);
        TearDown();
        SetUp();
        StartOnWorkClock(0);
        WorkSequence(c.times);
        First();
        for (int i = 1; i < 6; ++i) Frame();
        EXPECT_EQ(gPacing.CopyPath, c.copyPath);
        for (int i = 0; i < 3; ++i) Frame();
        EXPECT_EQ(gPacing.CopyPath, c.copyPath) << "the choice stays";
        if (c.copyPath) {
            EXPECT_EQ(gPacing.BackByRects, c.backByRects);
        }
        for (int i = 0; i < 6; ++i) EXPECT_EQ(gPacing.CalibTimes[i], c.times[i] * 1000) << "microseconds";
    }
}

// Frames shorter than a millisecond: the calibration tells them apart,
// while the throttle sees 0 ms of work and does not sleep.
TEST_F(SaverFrames, CalibrationComparesMicrosecondsAndTheThrottleMilliseconds) {
    const struct {
        std::vector<uint32_t> micros;
        bool copyPath;
    } cases[] = {
        {{900, 900, 310, 650, 340, 640}, true},
        {{900, 900, 650, 310, 640, 340}, false},
        {{900, 900, 400, 400, 990, 999}, false},  // a tie still goes to the direct path
        {{900, 900, 1999, 2001, 1999, 2001}, true},  // 1 ms and 2 ms in milliseconds
    };
    for (const auto& c : cases) {
        TearDown();
        SetUp();
        gSettings.CPUUSE = 5;
        StartOnWorkClock(0);
        WorkSequence(c.micros, true);
        First();
        std::vector<uint32_t> sleeps;
        for (int i = 1; i < 6; ++i) {
            const std::vector<uint32_t> s = Frame();
            sleeps.insert(sleeps.end(), s.begin(), s.end());
        }
        EXPECT_EQ(gPacing.CopyPath, c.copyPath) << c.micros[2] << " " << c.micros[3];
        for (int i = 0; i < 6; ++i) EXPECT_EQ(gPacing.CalibTimes[i], c.micros[i]);
        if (c.micros[2] < 1000) {
            EXPECT_EQ(gPacing.SmoothedWork, 0u);
            EXPECT_TRUE(sleeps.empty());
        }
    }
}

TEST_F(SaverFrames, AMinimisedWindowEndsTheRunOnEveryEighthFrame) {
    gSettings.FORCECOLORBIT = 0;
    StartOnWorkClock();
    First();
    plat::CloseWindow(gShell.MainWindow);  // minimised from outside
    ASSERT_TRUE(plat::IsIconic(gShell.MainWindow));
    for (int frame = 2; frame <= 7; ++frame) {
        Frame();
        ASSERT_EQ(gInput.ExitStage, 0) << "frame " << frame;
    }
    plat::headless::Recorded().shows.clear();
    Frame();
    EXPECT_EQ(gInput.ExitStage, 2);
    EXPECT_EQ(gDisplay.display, nullptr);
    // Desktop size and depth: hidden the way a key hides it.
    const auto& shows = plat::headless::Recorded().shows;
    ASSERT_FALSE(shows.empty());
    EXPECT_EQ(shows.front(), (plat::headless::ShowRecord{gShell.MainWindow, plat::ShowCommand::Hide}));
    // Later passes find no display and do nothing.
    const int surfaces = plat::dd::CreateSurfaceCalls();
    Frame();
    EXPECT_EQ(plat::dd::CreateSurfaceCalls(), surfaces);
}

TEST_F(SaverFrames, AVisibleWindowKeepsRunning) {
    StartOnWorkClock();
    First();
    for (int i = 0; i < 24; ++i) Frame();
    EXPECT_EQ(gInput.ExitStage, 0);
    EXPECT_EQ(gPacing.FrameTick, 25 % 8);
}

TEST_F(SaverFrames, AShownOverlayBoxIsRestoredAndCountedDown) {
    StartOnWorkClock(0);
    First();
    // Keep the work buffer's restore by rectangles, which with no flakes touches nothing.
    gPacing.WorkCalibCount = 2;
    gPacing.WorkByRects = true;
    // The plain steps, which keep the work buffer (the hand-over gives the
    // same frames; FramePaths compares them).
    gFastPaths.HandOverWork = false;
    // The key handler raised the overlay; its box gets restored on both surfaces.
    gOverlay.OverlayCount = 10;
    gOverlay.OverlayX = 50;
    gOverlay.OverlayY = 40;
    Paint(Work(), 0x00112233);
    Paint(gDisplay.back, 0x00445566);
    Frame();  // frame 1: direct path
    EXPECT_EQ(gOverlay.OverlayCount, 9);
    const SurfacePixels background = ReadObject(gScene.SceneBackground);
    SurfacePixels work = ReadSurface(Work());
    EXPECT_EQ(work.Raw(50, 40), background.Raw(50, 40));
    EXPECT_EQ(work.Raw(83, 103), background.Raw(83, 103));
    EXPECT_EQ(work.Raw(84, 40), 0x00112233u);
    EXPECT_EQ(work.Raw(50, 104), 0x00112233u);

    Frame();  // frame 2: copy path, whole clean
    EXPECT_EQ(gOverlay.OverlayCount, 8);

    gSettings.SHOWCAUTION = 0;  // counted up but not shown: left alone
    Frame();
    EXPECT_EQ(gOverlay.OverlayCount, 8);
}

// While recording, every frame takes the direct path, and the notice is drawn
// after the frame went to the movie: on the screen, wiped before the next frame.
TEST_F(SaverFrames, RecordingPresentsDirectlyWithTheNoticeOnScreen) {
    gSettings.SAVEAVI = 1;
    StartOnWorkClock(0);
    First();
    const uint32_t mark = 0x00ABCDEF;
    for (int frame = 1; frame <= 3; ++frame) {
        SCOPED_TRACE(frame);
        SetSurfacePixel(gDisplay.back, 7, 9, mark);
        Frame();
        EXPECT_EQ(ReadSurface(gDisplay.back).Raw(7, 9), mark) << "the back surface is never used";
        EXPECT_EQ(gPacing.RecordedFrames, frame + 1);
    }
    EXPECT_EQ(gPacing.CalibCount, 4);  // the bookkeeping goes on

    // The notice's green stands on black boxes about the middle and at three quarters.
    const plat::PixelBuffer* shown = plat::LastPresented();
    ASSERT_NE(shown, nullptr);
    int green = 0, greenLow = 0;
    for (int y = 0; y < shown->height; ++y)
        for (int x = 0; x < shown->width; ++x) {
            if (shown->ColourAt(x, y) != plat::Rgb(0, 255, 127)) continue;
            EXPECT_TRUE(std::abs(y - 120) < 12 || std::abs(y - 180) < 12) << "at " << x << "," << y;
            ++green;
            greenLow += y > 150;
        }
    EXPECT_GT(green, 20);
    EXPECT_GT(greenLow, 5);
    // The notice is drawn into the work buffer itself, which the movie has already taken.
    const SurfacePixels background = ReadObject(gScene.SceneBackground);
    EXPECT_NE(ReadObject(gScene.WorkBuffer), background);
}

}  // namespace
}  // namespace tolvi::scenetest
