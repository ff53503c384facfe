#include "platform/display/faults.hpp"

#include "platform/display/internal.hpp"

namespace plat::dd {
namespace {

struct FaultRecord {
    Faults faults{};
    int createSurfaceCalls = 0;
};

FaultRecord& Record() {
    static FaultRecord record;
    return record;
}

}  // namespace

Faults& InjectedFaults() { return Record().faults; }

void ResetFaults() { Record() = FaultRecord{}; }

int CreateSurfaceCalls() { return Record().createSurfaceCalls; }

int NextCreateSurfaceCall() { return ++Record().createSurfaceCalls; }

}  // namespace plat::dd
