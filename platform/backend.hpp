// Picks and starts the back end (TOLVI_BACKEND=headless|desktop; default:
// desktop when a display is reachable, else headless) and finishes it at exit.
#pragma once

namespace plat {

enum class BackendKind { Headless, Desktop };

// Reads the back end's controls and sets up the screen, the clock and the
// input. Unusable controls are reported on standard error by name and the
// default is used. Returns the back end in use.
BackendKind StartBackend();
// Writes what the back end keeps at exit (trace end lines, snapshot).
void FinishBackend(int exitCode);
BackendKind CurrentBackend();

}  // namespace plat
