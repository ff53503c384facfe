// Picks the back end at start-up. Only the headless one exists so far: a
// request for the desktop gets a note and a headless run.
#include "platform/backend.hpp"
#include "platform/headless/headless.hpp"

namespace plat {
namespace {
BackendKind gBackendKind = BackendKind::Headless;
}  // namespace

BackendKind StartBackend() {
    headless::Start(headless::ProcessEnvironment());
    gBackendKind = BackendKind::Headless;
    return gBackendKind;
}

void FinishBackend(int exitCode) { headless::Finish(exitCode); }

BackendKind CurrentBackend() { return gBackendKind; }

}  // namespace plat
