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

// A clock the back end installs. Real clock by default.
class Clock {
public:
    virtual ~Clock() = default;
    virtual uint32_t Now() = 0;
    virtual void Sleep(uint32_t ms) = 0;
};
void SetClock(Clock* clock);  // nullptr: the real clock
Clock& RealClock();

}  // namespace plat
