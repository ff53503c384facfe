/*
 * Keeps one process-wide record of injected faults and call counters; each counter is raised
 * before it is compared with its fault setting, so the first call is number 1 and a setting of 0
 * never matches.
 */
#include "platform/display/faults.hpp"

#include "platform/display/internal.hpp"

namespace plat::dd {
namespace {

struct FaultRecord {
    Faults faults{};
    int createSurfaceCalls = 0;
    int lockCalls = 0;
    int surfaceDcCalls = 0;
};

FaultRecord& Record() {
    static FaultRecord record;
    return record;
}

}  // namespace

Faults& InjectedFaults() { return Record().faults; }

// Restarts the call numbering along with clearing the faults.
void ResetFaults() { Record() = FaultRecord{}; }

int CreateSurfaceCalls() { return Record().createSurfaceCalls; }

int NextCreateSurfaceCall() { return ++Record().createSurfaceCalls; }

int LockCalls() { return Record().lockCalls; }

int SurfaceDcCalls() { return Record().surfaceDcCalls; }

bool LockFails() {
    const int call = ++Record().lockCalls;
    return Record().faults.failLocks || Record().faults.failLockAt == call;
}

bool SurfaceDcFails() { return ++Record().surfaceDcCalls == Record().faults.failSurfaceDcAt; }

}  // namespace plat::dd
