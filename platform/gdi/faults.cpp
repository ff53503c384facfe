/*
 * Holds one shared record of injected faults and call counts, from which the context makers learn
 * whether to refuse a call.
 */
#include "platform/gdi/faults.hpp"

#include "platform/gdi/internal.hpp"

namespace plat::gdi {
namespace {

struct FaultRecord {
    GdiFaults faults{};
    int windowDcCalls = 0;
    int createDcCalls = 0;
};

FaultRecord& Record() {
    static FaultRecord record;
    return record;
}

}  // namespace

GdiFaults& InjectedGdiFaults() { return Record().faults; }

void ResetGdiFaults() { Record() = FaultRecord{}; }

int WindowDcCalls() { return Record().windowDcCalls; }

int CreateDcCalls() { return Record().createDcCalls; }

bool WindowDcFails() {
    // Counted before comparing, so the first call is number 1 and a setting of 0 matches none.
    const int call = ++Record().windowDcCalls;
    return Record().faults.failWindowDC || Record().faults.failWindowDcAt == call;
}

bool CreateDcFails() {
    const int call = ++Record().createDcCalls;
    return Record().faults.failCreateDC || Record().faults.failCreateDcAt == call;
}

}  // namespace plat::gdi
