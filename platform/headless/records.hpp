// What the program asked of the platform, kept for tests: message boxes,
// beeps, cursor calls, window visibility changes and priority requests. Every
// back end records; nothing here changes what the calls do.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/system/priority.hpp"
#include "platform/types.hpp"
#include "platform/window/window.hpp"

namespace plat::headless {

struct BoxRecord {
    uint32_t timeMs = 0;   // TimeMs() when the box opened
    WindowId owner = 0;
    std::string text;      // CP932 bytes, as the program passed them
    std::string title;
    uint32_t style = 0;
};

enum class CursorCallKind { Show, Hide, HideShape, SetPos, Clip, Unclip };
struct CursorCall {
    CursorCallKind kind = CursorCallKind::Show;
    int count = 0;    // Show/Hide: the display count afterwards
    Point point{};    // SetPos: the position asked for
    Rect rect{};      // Clip: the rectangle asked for
    bool operator==(const CursorCall&) const = default;
};

struct ShowRecord {
    WindowId window = 0;
    ShowCommand command = ShowCommand::Hide;
    bool operator==(const ShowRecord&) const = default;
};

struct Records {
    std::vector<BoxRecord> boxes;
    std::vector<uint32_t> beeps;
    std::vector<CursorCall> cursorCalls;
    std::vector<ShowRecord> shows;
    std::vector<PriorityClass> processPriorities;
    std::vector<ThreadPriority> threadPriorities;
    int niceChangesTried = 0;     // process priority requests that reached the system
    std::vector<bool> imeCalls;   // the state asked for, per EnableIme call
    int framePasses = 0;
};

// One instance for the process; `Recorded() = Records{}` clears it.
Records& Recorded();

// Long runs call some of these every frame; past this many entries a list
// keeps its first entries only, so memory stays bounded.
constexpr size_t kMaxRecords = 1 << 16;
template <typename T>
void Keep(std::vector<T>& list, const T& value) {
    if (list.size() < kMaxRecords) list.push_back(value);
}

// Puts the recorded priority requests' current values back to Normal.
void ResetPriorityState();

}  // namespace plat::headless
