/*
 * Turns the text of an input script into a list of InputEvent values ordered by time. ParseScript
 * cuts the text into lines and each line into words, reads the time itself and hands the rest to
 * ReadEvent, which recognises the event name and checks its arguments, using KeyCode for key
 * names. Problems travel back as plain strings, where empty means success. ParseScript adds the
 * line number and an escaped copy of the line to a problem, appends it to the caller's complaints
 * and goes on with the next line.
 */
#include "platform/headless/script.hpp"

#include <algorithm>
#include <cctype>
#include <cstdio>

#include "platform/gdi/pixels.hpp"
#include "platform/headless/parse.hpp"
#include "platform/window/window.hpp"

namespace plat::headless {
namespace {

std::string Lower(std::string_view text) {
    std::string out(text);
    // The cast matters: std::tolower is undefined for negative values, which a plain char holding
    // a byte above 0x7F can be.
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// What a complaint shows of the script: at most 80 bytes, printable ASCII
// as it is and every other byte as \xNN, so the terminal shows exactly what
// the file holds and nothing it could act on.
constexpr size_t kQuotedBytes = 80;

std::string Quoted(std::string_view text) {
    std::string out;
    const size_t n = std::min(text.size(), kQuotedBytes);
    for (size_t i = 0; i < n; ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        // Backslashes are doubled so that a script holding the four characters \x41 cannot be
        // mistaken for an escaped byte.
        if (byte == '\\') {
            out += "\\\\";
        } else if (byte >= 0x20 && byte < 0x7F) {
            out += static_cast<char>(byte);
        } else {
            // Room for the backslash, the x, two digits and the terminating null.
            char hex[5];
            std::snprintf(hex, sizeof hex, "\\x%02X", byte);
            out += hex;
        }
    }
    if (text.size() > n) out += "...";
    return out;
}

// Splits at runs of whitespace, so no word is ever empty. The words are views into the line and
// must not outlive the script text.
std::vector<std::string_view> Words(std::string_view line) {
    std::vector<std::string_view> words;
    size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && std::isspace(static_cast<unsigned char>(line[i]))) ++i;
        const size_t start = i;
        while (i < line.size() && !std::isspace(static_cast<unsigned char>(line[i]))) ++i;
        if (i > start) words.push_back(line.substr(start, i - start));
    }
    return words;
}

// Fills `event` from the words after the time; an empty result means the line is good.
std::string ReadEvent(const std::vector<std::string_view>& words, InputEvent& event) {
    const std::string name = Lower(words[1]);
    const size_t args = words.size() - 2;
    // The count must match exactly: "10 mousemove 5 7" has four words and so two arguments, while
    // "10 close now" is refused for its extra word.
    auto expect = [&](size_t count, const char* usage) -> std::string {
        return args == count ? std::string{} : std::string("expected ") + usage;
    };
    auto key = [&](EventKind kind) -> std::string {
        event.kind = kind;
        if (std::string e = expect(1, "one key name"); !e.empty()) return e;
        const auto code = KeyCode(words[2]);
        if (!code) return "unknown key '" + Quoted(words[2]) + "'";
        event.key = *code;
        return {};
    };
    auto button = [&](EventKind kind) -> std::string {
        event.kind = kind;
        if (std::string e = expect(1, "down or up"); !e.empty()) return e;
        const std::string state = Lower(words[2]);
        if (state != "down" && state != "up") return "expected down or up";
        event.on = state == "down";
        return {};
    };
    // Zero is refused as a window number, and the upper limit keeps the number within a positive
    // 32-bit signed integer. The event is changed only when the number is good.
    auto window = [&](std::string_view text) -> bool {
        const auto id = ParseUnsigned(text, 0x7FFFFFFF);
        if (!id || *id == 0) return false;
        event.window = static_cast<WindowId>(*id);
        return true;
    };

    if (name == "mousemove") {
        event.kind = EventKind::MouseMove;
        if (std::string e = expect(2, "X Y"); !e.empty()) return e;
        // Positions outside the screen are accepted on purpose, from one kMaxSide below zero up to
        // twice kMaxSide.
        const auto x = ParseSigned(words[2], -kMaxSide, 2 * kMaxSide);
        const auto y = ParseSigned(words[3], -kMaxSide, 2 * kMaxSide);
        if (!x || !y) return "bad coordinates";
        event.x = static_cast<int>(*x);
        event.y = static_cast<int>(*y);
        return {};
    }
    if (name == "lbutton") return button(EventKind::LButton);
    if (name == "rbutton") return button(EventKind::RButton);
    if (name == "key") return key(EventKind::Key);
    if (name == "keyup") return key(EventKind::KeyUp);
    if (name == "syskey") return key(EventKind::SysKey);
    if (name == "activate") {
        event.kind = EventKind::Activate;
        if (std::string e = expect(1, "0 or 1"); !e.empty()) return e;
        if (words[2] != "0" && words[2] != "1") return "expected 0 or 1";
        event.on = words[2] == "1";
        return {};
    }
    if (name == "close") {
        event.kind = EventKind::Close;
        return expect(0, "no arguments");
    }
    if (name == "hostclose") {
        event.kind = EventKind::HostClose;
        if (std::string e = expect(1, "a window number"); !e.empty()) return e;
        return window(words[2]) ? std::string{} : "bad window number";
    }
    if (name == "hostresize") {
        event.kind = EventKind::HostResize;
        if (std::string e = expect(2, "a window number and WxH"); !e.empty()) return e;
        if (!window(words[2])) return "bad window number";
        if (!ParseSize(words[3], kMaxSide, event.x, event.y)) return "bad size (WxH, sides 1..16384)";
        return {};
    }
    if (name == "appear") {
        event.kind = EventKind::Appear;
        if (std::string e = expect(2, "CLASS TITLE"); !e.empty()) return e;
        // Copied into strings, since the words point into the script text and the event outlives
        // it.
        event.className = std::string(words[2]);
        event.title = std::string(words[3]);
        return {};
    }
    return "unknown event '" + Quoted(words[1]) + "'";
}

}  // namespace

// Letters map to the code of their capital, so "q" gives 16 + 65 = 81, and digits to their own
// character code. A lone "f" is caught here as a letter; "f1" to "f12" come next and give F1 + 0
// to F1 + 11. Other names, "f0" among them, fall through to the table and end as nullopt.
std::optional<uint32_t> KeyCode(std::string_view name) {
    const std::string key = Lower(name);
    if (key.size() == 1 && key[0] >= 'a' && key[0] <= 'z') return static_cast<uint32_t>(key[0] - 'a' + 'A');
    if (key.size() == 1 && key[0] >= '0' && key[0] <= '9') return static_cast<uint32_t>(key[0]);
    if (key.size() >= 2 && key[0] == 'f') {
        const auto n = ParseUnsigned(std::string_view(key).substr(1), 12);
        if (n && *n >= 1) return vk::F1 + static_cast<uint32_t>(*n - 1);
    }
    struct Named {
        const char* name;
        uint32_t code;
    };
    static constexpr Named kNames[] = {
        {"escape", vk::Escape}, {"esc", vk::Escape},       {"return", vk::Return}, {"enter", vk::Return},
        {"space", vk::Space},   {"tab", vk::Tab},          {"back", vk::Back},     {"left", vk::Left},
        {"up", vk::Up},         {"right", vk::Right},      {"down", vk::Down},     {"shift", vk::Shift},
        {"control", vk::Control}, {"alt", vk::Menu},       {"menu", vk::Menu},     {"delete", vk::Delete},
        {"insert", vk::Insert}, {"home", vk::Home},        {"end", vk::End},
    };
    for (const Named& named : kNames) {
        if (key == named.name) return named.code;
    }
    return std::nullopt;
}

std::vector<InputEvent> ParseScript(std::string_view text, std::vector<std::string>& complaints) {
    std::vector<InputEvent> events;
    int lineNumber = 0;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(start, end - start);
        // Steps over the newline. For a last line without one, this puts start past the end of the
        // text, which ends the loop.
        start = end + 1;
        // Counted before blank lines and comments are skipped, so the number matches what an
        // editor shows.
        ++lineNumber;
        const std::vector<std::string_view> words = Words(line);
        // The test looks at the first word, so an indented # also starts a comment.
        if (words.empty() || words[0].front() == '#') continue;
        InputEvent event;
        event.line = lineNumber;
        std::string problem;
        // The limit makes the later cast to uint32_t lossless.
        const auto time = ParseUnsigned(words[0], UINT32_MAX);
        if (!time) {
            problem = "bad time '" + Quoted(words[0]) + "' (milliseconds 0..4294967295)";
        } else if (words.size() < 2) {
            problem = "no event";
        } else {
            event.timeMs = static_cast<uint32_t>(*time);
            problem = ReadEvent(words, event);
        }
        if (!problem.empty()) {
            // Words already treats a carriage return as whitespace, so files with CRLF endings
            // parse as they are; it is removed here just to keep \x0D out of the complaint.
            if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
            const std::string complaint = "TOLVI_INPUT line " + std::to_string(lineNumber) + ": " + problem + " in '" +
                                          Quoted(line) + "'; skipped";
            complaints.push_back(complaint);
            continue;
        }
        events.push_back(event);
    }
    // The sort has to be stable: two events at 500 ms, say a mousemove followed by an lbutton,
    // must stay in the order of their lines or the click would land at the old position.
    std::stable_sort(events.begin(), events.end(),
                     [](const InputEvent& a, const InputEvent& b) { return a.timeMs < b.timeMs; });
    return events;
}

}  // namespace plat::headless
