// The headless back end, and what tests use of it.
//
// Supports: a virtual screen (TOLVI_SCREEN, TOLVI_DESKTOP), a virtual clock
// that only sleeps move (TOLVI_CLOCK), timed input from a script
// (TOLVI_INPUT), actions on the open dialog (TOLVI_DIALOG, with a trace
// line per control at the end), other programs' windows (TOLVI_HOSTS, the script's appear),
// a frame limit (TOLVI_MAX_FRAMES), surface loss every N frames
// (TOLVI_LOSE_SURFACES), a fixed random seed (TOLVI_SEED), the
// win.ini path (TOLVI_WININI), a trace (TOLVI_TRACE) and a snapshot of the
// last picture shown (TOLVI_SNAPSHOT). Message boxes are recorded and
// answered with OK at once; the beep is recorded.
//
// A test puts the whole platform state this back end owns back to its start
// with Reset(), then drives it:
//
//   plat::headless::Reset();                          // 1024x768x32 black desktop, virtual clock at 0
//   plat::headless::SetInputScript("10 key Escape\n");
//   plat::headless::VirtualClockInstance().Set(10);   // or Advance(ms)
//   ... PeekMessage / WaitMessage ...
//   plat::headless::Recorded().boxes / .beeps / .cursorCalls / .shows / .processPriorities
//   plat::headless::VirtualClockInstance().Sleeps()
//   plat::headless::TraceLines()
//
// or starts it as a run would, from an environment of its own:
//
//   plat::headless::Start({"TOLVI_SCREEN=640x480x16", "TOLVI_HOSTS=77:152x112"});
//   ...
//   plat::headless::Finish(0);
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/headless/config.hpp"
#include "platform/headless/records.hpp"
#include "platform/headless/script.hpp"
#include "platform/headless/trace.hpp"
#include "platform/headless/virtual_clock.hpp"

namespace plat::headless {

// Windows, classes, queue, cursor and IME; the records, the trace lines and
// the complaints; the priority requests; the virtual clock (installed, at 0,
// no sleeps); the controls (all defaults, no input, no hosts, no trace file);
// the screen (1024x768x32, black: the test picture is drawn only by Start).
// Installs this back end as the window service's.
void Reset();
// The same with a screen of another size and depth (as ResetScreen takes
// them), for callers that reset many times over and need no big screen.
void Reset(int screenWidth, int screenHeight, int screenDepth);

// Reset, then reads the controls from `environment` ("NAME=VALUE" entries)
// and sets the run up as StartBackend does. Returns the complaints, which
// also go to standard error.
std::vector<std::string> Start(const std::vector<std::string>& environment);
// The end of a run: the trace's end lines and the snapshot. Returns the
// complaints (also on standard error).
std::vector<std::string> Finish(int exitCode);
// The frame passes a run on another back end counted, for the trace's end line.
void SetFramePasses(uint64_t count);

// Replaces the input script with one given as text; times count from the
// run's start, as in a file. Returns the complaints (also on standard error).
std::vector<std::string> SetInputScript(std::string_view text);
// Replaces the dialog actions (TOLVI_DIALOG) with ones given as text.
std::vector<std::string> SetDialogScript(std::string_view text);
bool DialogScriptEnded();
// True once every event of the script has been delivered.
bool InputEnded();

const Config& CurrentConfig();
std::optional<unsigned> FixedSeed();  // TOLVI_SEED when given
// Milliseconds since the run started, on the clock in use.
uint32_t RunClockMs();
// Every complaint since the last Reset, in order.
const std::vector<std::string>& Complaints();

}  // namespace plat::headless
