#include "platform/system/priority.hpp"

#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>

#include "platform/headless/records.hpp"

namespace plat {
namespace {

struct PriorityState {
    PriorityClass process = PriorityClass::Normal;
    ThreadPriority thread = ThreadPriority::Normal;
};
PriorityState gPriority;

int NiceFor(PriorityClass priority) {
    switch (priority) {
        case PriorityClass::Idle: return 19;
        case PriorityClass::BelowNormal: return 10;
        case PriorityClass::Normal: return 0;
        case PriorityClass::AboveNormal: return -5;
        case PriorityClass::High: return -10;
        case PriorityClass::Realtime: return -20;
    }
    return 0;
}

}  // namespace

void SetProcessPriority(PriorityClass priority) {
    gPriority.process = priority;
    headless::Keep(headless::Recorded().processPriorities, priority);
    // Lowering a nice value needs privileges an ordinary user lacks; the
    // request stays recorded and the refusal is silent.
    (void)setpriority(PRIO_PROCESS, 0, NiceFor(priority));
}

PriorityClass GetProcessPriority() { return gPriority.process; }

void SetThreadPriority(ThreadPriority priority) {
    gPriority.thread = priority;
    headless::Keep(headless::Recorded().threadPriorities, priority);
    sched_param param{};
    param.sched_priority = 0;
    // Only the idle level has a Linux counterpart of its own; every other
    // level is the ordinary policy. Leaving SCHED_IDLE again may be refused.
    const int policy = priority == ThreadPriority::Idle ? SCHED_IDLE : SCHED_OTHER;
    (void)pthread_setschedparam(pthread_self(), policy, &param);
}

ThreadPriority GetThreadPriority() { return gPriority.thread; }

}  // namespace plat

void plat::headless::ResetPriorityState() { gPriority = PriorityState{}; }
