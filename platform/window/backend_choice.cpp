// Picks the back end at start-up: the desktop when a display is reachable,
// else the headless one; TOLVI_BACKEND decides either way.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/backend.hpp"
#include "platform/desktop/desktop.hpp"
#include "platform/headless/headless.hpp"
#include "platform/system/hack_mode.hpp"

namespace plat {
namespace {
// Stays Headless until a desktop start succeeds, so FinishBackend goes to the headless side before
// that.
BackendKind gBackendKind = BackendKind::Headless;
}  // namespace

BackendKind StartBackend() {
    const std::vector<std::string> environment = headless::ProcessEnvironment();
    const char* asked = std::getenv("TOLVI_BACKEND");
    const bool desktopAsked = asked != nullptr && std::strcmp(asked, "desktop") == 0;
    const bool headlessAsked = asked != nullptr && std::strcmp(asked, "headless") == 0;
    // The variable must match exactly: "Desktop" counts as neither value, and then a named display
    // decides. Asking for the desktop tries it even when no display is named.
    if (!headlessAsked && (desktopAsked || desktop::DisplayNamed())) {
        std::string error;
        if (desktop::Start(environment, error)) {
            gBackendKind = BackendKind::Desktop;
            return gBackendKind;
        }
        // An explicit request never falls back to headless: the run ends with status 1 and the
        // reason on stderr.
        if (desktopAsked) {
            std::fprintf(stderr, "tolvi: TOLVI_BACKEND=desktop: %s\n", error.c_str());
            std::exit(1);
        }
        if (CurrentHackRun() != nullptr) {  // xscreensaver's hack has nowhere to draw
            std::fprintf(stderr, "tolvi: %s\n", error.c_str());
            std::exit(1);
        }
        std::fprintf(stderr, "tolvi: %s; running headless\n", error.c_str());
    } else if (!headlessAsked && CurrentHackRun() != nullptr) {
        std::fprintf(stderr, "tolvi: no X display to draw on (DISPLAY is not set)\n");
        std::exit(1);
    } else if (!headlessAsked) {
        std::fprintf(stderr, "tolvi: no display; running headless\n");
    }
    // Reached when headless was asked for, when no display was named, or when the desktop failed
    // to start outside a hack run. The first case prints nothing; the other two have already
    // printed a notice.
    headless::Start(environment);
    gBackendKind = BackendKind::Headless;
    return gBackendKind;
}

void FinishBackend(int exitCode) {
    if (gBackendKind == BackendKind::Desktop) {
        desktop::Finish(exitCode);
    } else {
        headless::Finish(exitCode);
    }
}

BackendKind CurrentBackend() { return gBackendKind; }

}  // namespace plat
