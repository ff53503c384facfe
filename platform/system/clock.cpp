/*
 * Routes time and sleep calls through one replaceable clock pointer, which starts at the system's
 * monotonic clock.
 */
#include "platform/system/clock.hpp"

#include <cerrno>
#include <ctime>

namespace plat {
namespace {

class MonotonicClock final : public Clock {
public:
    // Truncated to 32 bits on purpose: callers subtract unsigned values,
    // so the wrap-around every 49.7 days is harmless.
    uint32_t Now() override { return static_cast<uint32_t>(NowMicros() / 1000u); }
    uint64_t NowMicros() override {
        timespec now{};
        clock_gettime(CLOCK_MONOTONIC, &now);
        return static_cast<uint64_t>(now.tv_sec) * 1000000u + static_cast<uint64_t>(now.tv_nsec) / 1000u;
    }

    void Sleep(uint32_t ms) override {
        // Split because nanosleep rejects nanoseconds of a full second or more: 1500 ms becomes 1
        // s and 500000000 ns.
        timespec left{static_cast<time_t>(ms / 1000u), static_cast<long>(ms % 1000u) * 1000000L};
        // An interrupting signal leaves the unslept time in `left`, so the loop resumes with the
        // remainder.
        while (nanosleep(&left, &left) != 0 && errno == EINTR) {
        }
    }
};

MonotonicClock gMonotonic;
// Not owned: an installed clock must outlive its use here.
Clock* gClock = &gMonotonic;

}  // namespace

Clock& RealClock() { return gMonotonic; }

void SetClock(Clock* clock) { gClock = clock != nullptr ? clock : &gMonotonic; }

uint32_t TimeMs() { return gClock->Now(); }

uint64_t TimeUs() { return gClock->NowMicros(); }

void SleepMs(uint32_t ms) { gClock->Sleep(ms); }

}  // namespace plat
