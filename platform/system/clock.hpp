// Time and sleeping.
//
// TimeMs() is a monotonic millisecond counter that wraps around at 2^32, so
// callers subtract unsigned values. On the headless back end's virtual clock
// (the default there) time moves only when SleepMs is called or a test
// advances it, so a headless run is fast and repeatable.
#pragma once

#include <cstdint>

namespace plat {

uint32_t TimeMs();
void SleepMs(uint32_t ms);

// The same counter in microseconds, for measuring work shorter than a
// millisecond: TimeUs() / 1000 is what TimeMs() reads at that moment (modulo
// 2^32). Take differences as uint32_t: they are right across a wrap-around
// of either counter for spans below 71 minutes.
uint64_t TimeUs();

// A clock the back end installs. Real clock by default.
class Clock {
public:
    virtual ~Clock() = default;
    virtual uint32_t Now() = 0;
    virtual void Sleep(uint32_t ms) = 0;
    // One reading, in microseconds. A clock without a finer counter reads
    // its milliseconds.
    virtual uint64_t NowMicros() { return uint64_t{Now()} * 1000u; }
};
void SetClock(Clock* clock);  // nullptr: the real clock
Clock& RealClock();

}  // namespace plat
