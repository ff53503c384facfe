/*
 * Checks ParseScript, which turns script text into timed InputEvents, and KeyCode, which turns key
 * names into virtual-key codes. Tables pair a line with the event or the complaint it has to give.
 * Small builders make the expected events, setting just the fields that matter, and ExpectSame
 * then compares the others too, so a stray value is caught. A bad line costs one complaint with
 * its line number and doesn't stop the lines after it, and good events come back in time order.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/headless/script.hpp"
#include "platform/window/window.hpp"

namespace plat::headless {
namespace {

using ::testing::HasSubstr;

struct GoodLine {
    const char* line;
    InputEvent expected;
};

// Compares field by field so that a failure names the field that differs. The line number is left
// out, since the builders don't set it; callers check it themselves.
void ExpectSame(const InputEvent& got, const InputEvent& want) {
    EXPECT_EQ(got.timeMs, want.timeMs);
    EXPECT_EQ(got.kind, want.kind);
    EXPECT_EQ(got.x, want.x);
    EXPECT_EQ(got.y, want.y);
    EXPECT_EQ(got.on, want.on);
    EXPECT_EQ(got.key, want.key);
    EXPECT_EQ(got.window, want.window);
    EXPECT_EQ(got.className, want.className);
    EXPECT_EQ(got.title, want.title);
}

// The base of the other builders: everything but time and kind stays at its default, which is what
// a parsed event must show in fields its kind doesn't use.
InputEvent Ev(uint32_t t, EventKind kind) {
    InputEvent e;
    e.timeMs = t;
    e.kind = kind;
    return e;
}
InputEvent Move(uint32_t t, int x, int y) {
    InputEvent e = Ev(t, EventKind::MouseMove);
    e.x = x;
    e.y = y;
    return e;
}
InputEvent On(uint32_t t, EventKind kind, bool on) {
    InputEvent e = Ev(t, kind);
    e.on = on;
    return e;
}
InputEvent Key(uint32_t t, EventKind kind, uint32_t key) {
    InputEvent e = Ev(t, kind);
    e.key = key;
    return e;
}
// A host window's new size travels in x and y, the fields that hold the position for a mouse move.
// HostClose leaves both 0.
InputEvent Host(uint32_t t, EventKind kind, WindowId id, int w = 0, int h = 0) {
    InputEvent e = Ev(t, kind);
    e.window = id;
    e.x = w;
    e.y = h;
    return e;
}
InputEvent Appear(uint32_t t, const char* cls, const char* title) {
    InputEvent e = Ev(t, EventKind::Appear);
    e.className = cls;
    e.title = title;
    return e;
}

TEST(ScriptTest, EveryEventKindIsRead) {
    // The rows also cover the loose parts of the format: blanks and tabs around words, event names
    // and button states in either case, and a trailing carriage return. 4294967295 is the latest
    // time that fits. A lower-case letter gives the code of its capital.
    const GoodLine lines[] = {
        {"0 mousemove 10 20", Move(0, 10, 20)},
        {"5 mousemove -3 30000", Move(5, -3, 30000) /* clamped when delivered */},
        {"  7\tMOUSEMOVE 1 2  ", Move(7, 1, 2)},
        {"10 lbutton down", On(10, EventKind::LButton, true)},
        {"11 lbutton up", On(11, EventKind::LButton, false)},
        {"12 rbutton Down", On(12, EventKind::RButton, true)},
        {"13 rbutton up", On(13, EventKind::RButton, false)},
        {"20 key Escape", Key(20, EventKind::Key, vk::Escape)},
        {"21 keyup esc", Key(21, EventKind::KeyUp, vk::Escape)},
        {"22 syskey F4", Key(22, EventKind::SysKey, vk::F1 + 3)},
        {"30 activate 0", On(30, EventKind::Activate, false)},
        {"31 activate 1", On(31, EventKind::Activate, true)},
        {"40 close", Ev(40, EventKind::Close)},
        {"50 hostclose 1234", Host(50, EventKind::HostClose, 1234)},
        {"51 hostresize 1234 200x150", Host(51, EventKind::HostResize, 1234, 200, 150)},
        {"60 appear DEFAULT tolvi", Appear(60, "DEFAULT", "tolvi")},
        {"4294967295 close", Ev(4294967295u, EventKind::Close)},
        {"70 key a\r", Key(70, EventKind::Key, 'A')},
    };
    for (const GoodLine& line : lines) {
        SCOPED_TRACE(line.line);
        std::vector<std::string> complaints;
        const std::vector<InputEvent> events = ParseScript(line.line, complaints);
        EXPECT_TRUE(complaints.empty()) << complaints.front();
        ASSERT_EQ(events.size(), 1u);
        ExpectSame(events[0], line.expected);
        // Line numbers start at 1.
        EXPECT_EQ(events[0].line, 1);
    }
}

struct KeyName {
    const char* name;
    uint32_t code;
};

TEST(ScriptTest, KeyNamesGiveTheirVirtualKeyCodes) {
    // Names match in either case, and some keys have two: Esc and Escape, Return and Enter, Alt
    // and Menu.
    const KeyName names[] = {
        {"A", 'A'},           {"z", 'Z'},          {"0", '0'},          {"9", '9'},           {"Escape", vk::Escape},
        {"Esc", vk::Escape},  {"Return", vk::Return}, {"Enter", vk::Return}, {"Space", vk::Space}, {"Tab", vk::Tab},
        {"Back", vk::Back},   {"Left", vk::Left},  {"Up", vk::Up},      {"Right", vk::Right}, {"Down", vk::Down},
        {"F1", vk::F1},       {"f12", vk::F12},    {"Shift", vk::Shift}, {"Control", vk::Control}, {"Alt", vk::Menu},
        {"Menu", vk::Menu},   {"Delete", vk::Delete}, {"Insert", vk::Insert}, {"Home", vk::Home}, {"End", vk::End},
    };
    for (const KeyName& k : names) EXPECT_EQ(KeyCode(k.name), std::optional<uint32_t>(k.code)) << k.name;
    // An unknown name gives an empty optional, not code 0. The list has numbers just outside F1 to
    // F12, a good start followed by extra letters, and "Ctrl", which isn't accepted for Control.
    for (const char* bad : {"", "F0", "F13", "F01x", "AB", "Ctrl", "Escapee", "~"}) EXPECT_FALSE(KeyCode(bad)) << bad;
}

// A bad line and a fragment its complaint has to contain; the words around the fragment are free
// to change.
struct BadLine {
    const char* line;
    const char* why;
};

TEST(ScriptTest, BadLinesAreReportedWithTheirNumberAndSkipped) {
    // Numbers too large for their field, such as the time 4294967296 or the coordinate
    // 99999999999, are refused and not wrapped. A window title is a single word, so "two words"
    // counts as one argument too many.
    const BadLine lines[] = {
        {"x key A", "bad time"},
        {"-1 key A", "bad time"},
        {"4294967296 close", "bad time"},
        {"10", "no event"},
        {"10 jump", "unknown event"},
        {"10 key", "one key name"},
        {"10 key Ctrl", "unknown key"},
        {"10 key A B", "one key name"},
        {"10 mousemove 1", "X Y"},
        {"10 mousemove 1 y", "bad coordinates"},
        {"10 mousemove 99999999999 1", "bad coordinates"},
        {"10 lbutton", "down or up"},
        {"10 rbutton press", "down or up"},
        {"10 activate 2", "0 or 1"},
        {"10 close now", "no arguments"},
        {"10 hostclose 0", "bad window number"},
        {"10 hostclose abc", "bad window number"},
        {"10 hostresize 5 0x10", "bad size"},
        {"10 hostresize 5 20000x10", "bad size"},
        {"10 hostresize 5", "WxH"},
        {"10 appear DEFAULT", "CLASS TITLE"},
        {"10 appear DEFAULT two words", "CLASS TITLE"},
    };
    for (const BadLine& line : lines) {
        SCOPED_TRACE(line.line);
        std::vector<std::string> complaints;
        // The comment and the empty line both count, which puts the bad line at 3 and the good one
        // after it at 4.
        const std::string text = std::string("# comment\n\n") + line.line + "\n20 close\n";
        const std::vector<InputEvent> events = ParseScript(text, complaints);
        ASSERT_EQ(complaints.size(), 1u);
        EXPECT_THAT(complaints[0], HasSubstr("TOLVI_INPUT line 3: "));
        EXPECT_THAT(complaints[0], HasSubstr(line.why));
        ASSERT_EQ(events.size(), 1u) << "the good line after it is kept";
        EXPECT_EQ(events[0].line, 4);
    }
}

TEST(ScriptTest, EventsComeInTimeOrderAndEqualTimesKeepTheirLines) {
    std::vector<std::string> complaints;
    // C is the first event in the text and the last in the result, yet keeps its line number, 2. A
    // and B share time 100 and have to stay in written order, so the sort must be stable. "#200"
    // is a comment without a blank after the sign, and the final line is read although no newline
    // ends it.
    const std::vector<InputEvent> events = ParseScript(
        "# timed input\r\n300 key C\r\n100 key A\r\n   \r\n100 key B\r\n#200 key X\r\n0 close", complaints);
    EXPECT_TRUE(complaints.empty());
    ASSERT_EQ(events.size(), 4u);
    EXPECT_EQ(events[0].kind, EventKind::Close);
    EXPECT_EQ(events[1].key, 'A');
    EXPECT_EQ(events[2].key, 'B');
    EXPECT_EQ(events[3].key, 'C');
    EXPECT_EQ(events[3].line, 2);
}

// A complaint shows at most 80 bytes of the line, every byte that is not
// printable ASCII as \xNN (so CP932 or UTF-8 text and escape sequences alike
// reach the terminal as plain text).
TEST(ScriptTest, ABadLineIsQuotedShortAndEscaped) {
    struct Case {
        std::string line, quoted;
    };
    // A trailing carriage return is dropped before quoting, and a backslash is doubled so that it
    // can't be mistaken for the start of an \xNN. In the last case the word and the whole line are
    // cut separately at 80 bytes: the line shows "10 " and 77 letters, then the dots.
    const Case cases[] = {
        {"10 key \x01\xE3\x81\x82", "unknown key '\\x01\\xE3\\x81\\x82' in '10 key \\x01\\xE3\\x81\\x82'"},
        {"10 jump a\\b\r", "unknown event 'jump' in '10 jump a\\\\b'"},
        {"10 " + std::string(200, 'z'), "unknown event '" + std::string(80, 'z') + "...' in '10 " + std::string(77, 'z') + "...'"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> complaints;
        ParseScript(c.line, complaints);
        ASSERT_EQ(complaints.size(), 1u);
        EXPECT_EQ(complaints[0], "TOLVI_INPUT line 1: " + c.quoted + "; skipped");
    }
}

TEST(ScriptTest, ControlBytesInABadLineAreNotEchoed) {
    std::vector<std::string> complaints;
    // The length of 9 is given because the text has a zero byte inside it; without it the string
    // would end there and the last two letters would be lost.
    ParseScript(std::string("1 \x1b[2J\0zz", 9), complaints);
    ASSERT_EQ(complaints.size(), 1u);
    // Where char is signed, bytes above 0x7F are negative; the first test leaves them out so that
    // only control codes below 0x20 count.
    for (char c : complaints[0]) EXPECT_FALSE(c >= 0 && c < 0x20) << static_cast<int>(c);
}

}  // namespace
}  // namespace plat::headless
