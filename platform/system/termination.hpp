// SIGTERM and SIGINT as a request to end the run.
//
// Killed outright, the saver would leave a movie without its index and the
// display as the run left it. Once WatchForTermination has run, either signal
// only raises a flag; the back end sees it (TakeTermination) and closes the
// program's main window from outside, so the run ends through its usual exit
// path. A second signal of the same kind kills the program as before, so a
// stuck run can still be stopped.
#pragma once

namespace plat {

void WatchForTermination();
// True once per signal received since the last call.
bool TakeTermination();

}  // namespace plat
