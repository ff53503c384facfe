// The trace of a headless run (TOLVI_TRACE): one line per thing a user would
// notice, each beginning with the run's clock in milliseconds.
//
//   <ms> box TITLE | TEXT       a message box (UTF-8; see EscapeForTrace)
//   <ms> window show|hide       a window of the program appears or goes
//   <ms> cursor clip L T R B    the cursor is confined
//   <ms> cursor unclip
//   <ms> cursor pos X Y         the program moved the cursor
//   <ms> frames N               at the end: frame passes of the main loop
//   <ms> exit CODE              at the end: the exit code
//
// The lines are kept in memory as well (TraceLines), with or without a file.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace plat::headless {

// Writes "<ms> " and the formatted text as one line. Texts given here are
// UTF-8; pass the system's CP932 texts through Cp932ToUtf8 first.
void TraceLine(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Control characters become visible escapes so a line stays one line:
// CR -> \r, LF -> \n, TAB -> \t, backslash -> \\, other bytes below 0x20 -> \xHH.
std::string EscapeForTrace(std::string_view text);

bool OpenTrace(const std::string& path);  // false when the file cannot be written
void CloseTrace();
const std::vector<std::string>& TraceLines();
void ClearTraceLines();

}  // namespace plat::headless
