// The headless back end's clock: time moves only when the program sleeps or a
// test moves it, so a run takes no real time and repeats exactly.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/system/clock.hpp"

namespace plat::headless {

class VirtualClock final : public Clock {
public:
    uint32_t Now() override { return now_; }
    // Advances the time by `ms` and records the call.
    void Sleep(uint32_t ms) override;

    void Set(uint32_t now) { now_ = now; }
    void Advance(uint32_t ms) { now_ += ms; }  // wraps like the real counter

    // Every Sleep since the last ClearSleeps, in order (the first
    // kMaxRecords of them; SleepCount counts them all).
    const std::vector<uint32_t>& Sleeps() const { return sleeps_; }
    uint64_t SleepCount() const { return sleepCount_; }
    uint64_t SleptMs() const { return sleptMs_; }
    void ClearSleeps();

private:
    uint32_t now_ = 0;
    std::vector<uint32_t> sleeps_;
    uint64_t sleepCount_ = 0;
    uint64_t sleptMs_ = 0;
};

VirtualClock& VirtualClockInstance();

}  // namespace plat::headless
