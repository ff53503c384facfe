#include "platform/system/termination.hpp"

#include <signal.h>

namespace plat {
namespace {

volatile sig_atomic_t gAsked = 0;

void OnSignal(int /*signal*/) { gAsked = 1; }

}  // namespace

void WatchForTermination() {
    struct sigaction action {};
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    // The first signal is ours; the next one gets the default action again.
    action.sa_flags = SA_RESETHAND;
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
}

bool TakeTermination() {
    if (gAsked == 0) return false;
    gAsked = 0;
    return true;
}

}  // namespace plat
