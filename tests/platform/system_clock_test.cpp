/*
 * Checks the clock behind TimeMs, TimeUs and SleepMs in three forms: the virtual one, the real one
 * and one installed by a test. SetClock chooses which of them serves those calls, and null means
 * the real one. The fixture resets the headless state around each test, so a clock chosen in one
 * does not reach the next.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/headless/headless.hpp"
#include "platform/system/clock.hpp"

namespace plat {
namespace {

using ::testing::ElementsAre;

class ClockTest : public ::testing::Test {
protected:
    void SetUp() override { headless::Reset(); }
    void TearDown() override {
        headless::Reset();
    }
};

TEST_F(ClockTest, VirtualTimeMovesOnlyWhenSleepingAndEverySleepIsRecorded) {
    EXPECT_EQ(TimeMs(), 0u);
    EXPECT_EQ(TimeMs(), 0u);
    SleepMs(16);
    // A sleep of 0 moves no time but is still recorded.
    SleepMs(0);
    SleepMs(1);
    EXPECT_EQ(TimeMs(), 17u);
    auto& clock = headless::VirtualClockInstance();
    EXPECT_THAT(clock.Sleeps(), ElementsAre(16u, 0u, 1u));
    EXPECT_EQ(clock.SleepCount(), 3u);
    EXPECT_EQ(clock.SleptMs(), 17u);
    clock.Advance(100);
    EXPECT_EQ(TimeMs(), 117u);
    EXPECT_EQ(clock.Sleeps().size(), 3u) << "moving the clock is not a sleep";
    clock.ClearSleeps();
    EXPECT_TRUE(clock.Sleeps().empty());
    EXPECT_EQ(TimeMs(), 117u);
}

TEST_F(ClockTest, ElapsedTimeSurvivesTheWrapAround) {
    auto& clock = headless::VirtualClockInstance();
    // 0xFFFFFFF0 plus 0x20 passes 2^32 and leaves 0x10. Unsigned subtraction still gives 0x20,
    // which is why spans are taken as differences.
    clock.Set(0xFFFFFFF0u);
    const uint32_t start = TimeMs();
    SleepMs(0x20);
    EXPECT_EQ(TimeMs(), 0x10u);
    EXPECT_EQ(TimeMs() - start, 0x20u);
    clock.Set(0xFFFFFFFFu);
    clock.Advance(2);
    EXPECT_EQ(TimeMs(), 1u);
}

TEST_F(ClockTest, TheSleepRecordStaysBoundedInLongRuns) {
    // Only the list of sleeps is capped; the count and the time go on.
    for (size_t i = 0; i < headless::kMaxRecords + 10; ++i) SleepMs(1);
    const auto& clock = headless::VirtualClockInstance();
    EXPECT_EQ(clock.Sleeps().size(), headless::kMaxRecords);
    EXPECT_EQ(clock.SleepCount(), headless::kMaxRecords + 10);
    EXPECT_EQ(TimeMs(), headless::kMaxRecords + 10);
}

TEST_F(ClockTest, TheRealClockIsMonotonicAndSleepsAtLeastTheTimeAsked) {
    SetClock(nullptr);
    const uint32_t before = TimeMs();
    SleepMs(5);
    const uint32_t after = TimeMs();
    EXPECT_GE(after - before, 5u);
    // A loose limit that catches a wrapped difference without failing on a slow machine.
    EXPECT_LT(after - before, 60000u);
    EXPECT_TRUE(headless::VirtualClockInstance().Sleeps().empty());
    EXPECT_EQ(&RealClock(), &RealClock());
}

// The microsecond reading is the millisecond counter's, finer: the real one
// sees less than a millisecond, its thousandth is what TimeMs reads, and a
// clock with milliseconds only (the virtual one) gives them times 1000, with
// spans taken as uint32_t right across the wrap-around.
TEST_F(ClockTest, MicrosecondsAreTheMillisecondCounterFiner) {
    SetClock(nullptr);
    uint64_t first = TimeUs(), last = first;
    // The loop has a limit, so a clock that stands still fails the test instead of hanging it.
    for (int i = 0; i < 1000000 && last == first; ++i) last = TimeUs();
    EXPECT_GT(last, first);
    EXPECT_LT(last - first, 1000u) << "a finer step than a millisecond";
    const uint32_t before = TimeMs();
    const uint64_t micros = TimeUs();
    const uint32_t after = TimeMs();
    // The reading lies between the two around it; taking differences from before keeps this true
    // across a wrap.
    EXPECT_LE(static_cast<uint32_t>(micros / 1000) - before, after - before);

    headless::Reset();
    auto& clock = headless::VirtualClockInstance();
    clock.Set(0xFFFFFFF0u);
    EXPECT_EQ(TimeUs(), uint64_t{0xFFFFFFF0u} * 1000);
    const uint64_t start = TimeUs();
    SleepMs(0x20);
    // The counter has wrapped, so only the low 32 bits of the difference give the 32000
    // microseconds.
    EXPECT_EQ(static_cast<uint32_t>(TimeUs() - start), 0x20u * 1000);
    EXPECT_EQ(static_cast<uint32_t>(TimeUs() / 1000), TimeMs());
}

class FixedClock final : public Clock {
public:
    uint32_t Now() override { return 42; }
    void Sleep(uint32_t ms) override { slept += ms; }
    uint32_t slept = 0;
};

TEST_F(ClockTest, AnInstalledClockServesTimeAndSleep) {
    FixedClock fixed;
    // The clock lives on the stack, so it must be replaced before the test returns.
    SetClock(&fixed);
    EXPECT_EQ(TimeMs(), 42u);
    SleepMs(9);
    EXPECT_EQ(fixed.slept, 9u);
    SetClock(nullptr);
    SleepMs(1);
    EXPECT_EQ(fixed.slept, 9u) << "back on the real clock";
}

}  // namespace
}  // namespace plat
