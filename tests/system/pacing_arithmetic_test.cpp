// The pacing arithmetic with given times: throttle, frame limiter, smoothing,
// the choice of the presentation path, the processor ratio and the notice.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "scene/pacing.hpp"

namespace tolvi {
namespace {

struct ThrottleCase {
    int cpuUse;
    uint32_t smoothedWork;
    uint32_t sleep;
};

TEST(PacingThrottle, SleepsByTheSmoothedWorkAndTheProcessorShare) {
    const ThrottleCase cases[] = {
        {10, 20, 0},     // the full share never sleeps
        {10, 5000, 0},
        {1, 20, 180},
        {4, 15, 18},     // the division comes first: (15 / 4) x 6, not 22
        {5, 15, 15},     // half the processor sleeps as long as the work took
        {5, 13, 10},
        {9, 8, 0},       // 8 / 9 is 0
        {9, 18, 2},
        {0, 5, 50},
        {0, 199, 1990},
        {0, 200, 200},
        {0, 250, 200},
        {0, 0, 0},
    };
    for (const ThrottleCase& c : cases) {
        EXPECT_EQ(ThrottleSleep(c.smoothedWork, c.cpuUse), c.sleep)
            << "CPUUSE " << c.cpuUse << ", smoothed work " << c.smoothedWork;
    }
}

struct LimiterCase {
    int limitFrame;
    uint32_t sinceStamp;
    uint32_t sleep;
};

TEST(PacingLimiter, WaitsOutTheRestOfTheFramePeriodLessOne) {
    const LimiterCase cases[] = {
        {30, 10, 22},    // 33 - 10 - 1
        {30, 0, 32},
        {30, 31, 1},
        {30, 32, 0},     // a wait of 1 sleeps 0 ms
        {30, 33, 0},
        {30, 40, 0},     // a slow frame does not sleep
        {30, 0xFFFFFFF0u, 0},  // a huge interval is no negative sleep
        {60, 2, 13},     // 16 - 2 - 1
        {1, 0, 999},
        {1000, 0, 0},
    };
    for (const LimiterCase& c : cases) {
        EXPECT_EQ(LimiterSleep(c.limitFrame, c.sinceStamp), c.sleep)
            << c.limitFrame << " fps, " << c.sinceStamp << " ms since the stamp";
    }
}

TEST(PacingSmoothing, SteadyTenMillisecondsSettlesAtNineNeverTen) {
    uint32_t smoothed = 0;
    std::vector<uint32_t> seen;
    for (int i = 0; i < 6; ++i) {
        smoothed = SmoothWork(smoothed, 10);
        seen.push_back(smoothed);
    }
    EXPECT_EQ(seen, (std::vector<uint32_t>{8, 9, 9, 9, 9, 9}));
    // The newest frame weighs four fifths.
    EXPECT_EQ(SmoothWork(100, 0), 20u);
    EXPECT_EQ(SmoothWork(0, 100), 80u);
}

TEST(PacingCalibration, CopyPathOnlyWhenStrictlyFaster) {
    struct Case {
        uint32_t times[6];
        bool copyPath;
    } cases[] = {
        {{0, 0, 12, 12, 12, 15}, false},  // 12 is not less than 12: the tie goes to the direct path
        {{0, 0, 11, 12, 12, 15}, true},
        {{0, 0, 20, 12, 9, 15}, true},    // the better of the two copy cleans counts
        {{0, 0, 9, 12, 9, 8}, false},
        {{50, 50, 1, 2, 1, 2}, true},     // warm-up frames do not count
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CopyPathWins(c.times), c.copyPath)
            << c.times[2] << "," << c.times[4] << " against " << c.times[3] << "," << c.times[5];
    }
}

TEST(PacingCpuRatio, AZeroPeriodKeepsTheLastFiniteRatio) {
    EXPECT_FLOAT_EQ(NextCpuRatio(0.0f, 10, 40), 0.25f);
    EXPECT_FLOAT_EQ(NextCpuRatio(0.25f, 3, 0), 0.25f);
    EXPECT_FLOAT_EQ(NextCpuRatio(0.0f, 0, 0), 0.0f);
    const float ratio = NextCpuRatio(0.5f, 7, 0);
    EXPECT_TRUE(std::isfinite(ratio));
    EXPECT_FLOAT_EQ(ratio, 0.5f);
}

TEST(RecordingNotice, SecondLineShowsSecondsAndFramesAtThirtyPerSecond) {
    const struct {
        int frames;
        const char* text;
    } cases[] = {
        {1, " 0秒 01フレーム "},
        {29, " 0秒 29フレーム "},
        {30, " 1秒 00フレーム "},
        {61, " 2秒 01フレーム "},
        {0, " 0秒 00フレーム "},
    };
    for (const auto& c : cases) {
        char text[64];
        FormatRecordedTime(c.frames, text);
        EXPECT_STREQ(text, c.text) << c.frames << " frames";
    }
}

}  // namespace
}  // namespace tolvi
