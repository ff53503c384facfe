// The saver started the way xscreensaver starts its hacks.
//
// Besides the screen saver's own switches (/s, /c, /p ID) the program takes
// xscreensaver's conventions:
//   --root            draw into the window named by XSCREENSAVER_WINDOW, else
//                     into the root window
//   --window-id ID    draw into window ID (0x... hexadecimal, or decimal)
//   --window          draw into a window of the program's own
//   --display NAME    the X display to use
//   --fps             the frame-rate and processor meters, for this run
//   --delay N         N microseconds a frame (0: no limit), for this run
//   --snow N          amount of snow (SNOWNUM), for this run
//   --size N          flake size (SNOWSIZE), for this run
//   --marine          marine snow (MARINE), for this run
// each also with a single dash. Only a command line made wholly of these is a
// hack run; any other keeps the meaning the screen saver's switches give it.
//
// A hack run is a saver run drawn into the target window at its size and
// depth (no window of its own, no grabs, no exit on input); it ends when the
// window goes or on SIGTERM. The options above, and the size and depth of the
// target, override tolvi.ini for the run only: its reads see them, nothing
// is written.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/system/profile.hpp"

namespace plat {

struct HackRun {
    enum class Target { OwnWindow, Window, Root };
    Target target = Target::OwnWindow;
    uint64_t window = 0;  // Target::Window
    std::string display;  // empty: $DISPLAY
    // tolvi.ini values for this run, in the order the options came.
    std::vector<ProfileValue> settings;
};

// `args` are the program's arguments without the program name;
// `xscreensaverWindow` is $XSCREENSAVER_WINDOW or null. Empty when the
// arguments are not a hack command line.
std::optional<HackRun> ParseHackCommandLine(const std::vector<std::string>& args, const char* xscreensaverWindow);

// The run in progress: set once by the program before the back end starts
// (null: not a hack run). The settings are laid over `settingsFile`.
void StartHackRun(const HackRun& run, const std::string& settingsFile);
const HackRun* CurrentHackRun();
void EndHackRun();  // tests: back to no hack run

}  // namespace plat
