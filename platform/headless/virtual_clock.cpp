/*
 * Advances a simulated time on Sleep and logs the call; the 32-bit time wraps, while the slept
 * total is kept in 64 bits.
 */
#include "platform/headless/virtual_clock.hpp"

#include "platform/headless/records.hpp"

namespace plat::headless {

void VirtualClock::Sleep(uint32_t ms) {
    now_ += ms;
    Keep(sleeps_, ms);
    ++sleepCount_;
    sleptMs_ += ms;
}

void VirtualClock::ClearSleeps() {
    sleeps_.clear();
    sleepCount_ = 0;
    sleptMs_ = 0;
}

VirtualClock& VirtualClockInstance() {
    static VirtualClock clock;
    return clock;
}

}  // namespace plat::headless
