// Timed input for the headless back end, one event a line:
//
//   <ms> <event> [args]      ms: the run's clock (ms since the back end started)
//
//   mousemove X Y            the cursor moves there (kept inside the clip);
//                            MouseMove goes to the program's input window
//   lbutton down|up          at the cursor
//   rbutton down|up
//   key NAME                 KeyDown, wparam the virtual-key code
//   keyup NAME               KeyUp
//   syskey NAME              SysKeyDown (a key pressed with Alt)
//   activate 0|1             the program loses or gains the activation
//   close                    Close to the main window, from outside
//   hostclose ID             another program's window goes away
//   hostresize ID WxH        another program's window changes size
//   appear CLASS TITLE       another program's window appears (single words)
//
// Key names (any case): A-Z, 0-9, Escape (Esc), Return (Enter), Space, Tab,
// Back, Left, Up, Right, Down, F1-F12, Shift, Control, Alt (Menu), Delete,
// Insert, Home, End. Blank lines and lines starting with # are skipped; a bad
// line is reported with its number and skipped. Events come out in time
// order; events of the same time in the order of their lines.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/types.hpp"

namespace plat::headless {

enum class EventKind { MouseMove, LButton, RButton, Key, KeyUp, SysKey, Activate, Close, HostClose, HostResize, Appear };

struct InputEvent {
    uint32_t timeMs = 0;
    EventKind kind = EventKind::Close;
    int x = 0;              // MouseMove; HostResize: width
    int y = 0;              // MouseMove; HostResize: height
    bool on = false;        // LButton/RButton: down; Activate: active
    uint32_t key = 0;       // Key, KeyUp, SysKey
    WindowId window = 0;    // HostClose, HostResize
    std::string className;  // Appear
    std::string title;
    int line = 0;
};

std::vector<InputEvent> ParseScript(std::string_view text, std::vector<std::string>& complaints);
std::optional<uint32_t> KeyCode(std::string_view name);

}  // namespace plat::headless
