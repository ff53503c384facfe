#include "platform/system/priority.hpp"

#include <pthread.h>
#include <cerrno>
#include <sched.h>
#include <sys/resource.h>

#include "platform/headless/records.hpp"

namespace plat {
namespace {

struct PriorityState {
    PriorityClass process = PriorityClass::Normal;
    ThreadPriority thread = ThreadPriority::Normal;
    // The process's nice value as last set or read, and the highest value a
    // lowering was refused at: the limit is the user's, so any value at or
    // below it is refused too and is not asked again.
    bool niceKnown = false;
    int nice = 0;
    bool refused = false;
    int refusedAt = 0;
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
    // The saver asks for a raise and the way back on every frame; only a
    // request that can change the nice value goes to the system.
    PriorityState& p = gPriority;
    const int want = NiceFor(priority);
    if (!p.niceKnown) {
        errno = 0;
        const int now = getpriority(PRIO_PROCESS, 0);
        if (errno == 0) {
            p.niceKnown = true;
            p.nice = now;
        }
    }
    if (p.niceKnown && want == p.nice) return;
    if (p.refused && want <= p.refusedAt) return;
    headless::Recorded().niceChangesTried += 1;
    // Lowering a nice value needs privileges an ordinary user lacks; the
    // request stays recorded and the refusal is silent.
    if (setpriority(PRIO_PROCESS, 0, want) == 0) {
        p.niceKnown = true;
        p.nice = want;
    } else if ((!p.niceKnown || want < p.nice) && (!p.refused || want > p.refusedAt)) {
        p.refused = true;
        p.refusedAt = want;
    }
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
