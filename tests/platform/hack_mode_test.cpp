/*
 * Covers the two halves of running as an xscreensaver hack: turning a command line into a HackRun,
 * and laying settings over a profile file without changing it. The parser gives an empty result
 * for lines it does not take, and those keep their ordinary screen saver meaning. A run carries
 * its options as ProfileValue entries, the same type that SetProfileOverlay accepts, so their
 * order matters: of two values for one key the later one counts.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/system/hack_mode.hpp"
#include "platform/system/profile.hpp"
#include "tests/support/files.hpp"

namespace plat {
namespace {

using testsupport::PutFile;

// The settings of a run as "KEY=value" lines, without the two that every
// hack run sets.
std::string SettingsOf(const HackRun& run) {
    // Joins the settings in their stored order, each followed by a space, which is why the
    // expected strings in the table end in one.
    std::string out;
    for (const ProfileValue& v : run.settings) {
        EXPECT_EQ(v.section, "tolvi");
        // These three are skipped so the table can list just what the arguments caused; the caller
        // checks them separately.
        if (v.key == "FORCESIZE" || v.key == "FORCECOLORBIT" || v.key == "SAVEAVI") continue;
        out += v.key + "=" + v.value + " ";
    }
    return out;
}

TEST(HackCommandLine, XscreensaverFormsAreRecognised) {
    using T = HackRun::Target;
    struct Case {
        std::vector<std::string> args;
        // The window id handed over as text beside the arguments, or null if there is none.
        const char* xscreensaverWindow;
        T target;
        uint64_t window;
        std::string settings;
        std::string display;
    };
    // A usable id turns --root into a window run, while "banana" and "0" are ignored and the root
    // stays the target. An explicit --window-id wins over that id, and --window does not use it.
    // The delay is in microseconds and becomes a frame rate: 1000000 / 33333 gives 30, 3000000 is
    // held at 1 instead of falling to 0, and a delay of 0 switches the limiter off.
    const Case cases[] = {
        {{"--root"}, nullptr, T::Root, 0, "", ""},
        {{"-root"}, "0x2a00007", T::Window, 0x2a00007, "", ""},
        {{"--root"}, "41943047", T::Window, 41943047, "", ""},
        {{"--root"}, "banana", T::Root, 0, "", ""},
        {{"--root"}, "0", T::Root, 0, "", ""},
        {{"--window-id", "0x1C0000A"}, "0x99", T::Window, 0x1c0000a, "", ""},
        {{"-window-id", "12345"}, nullptr, T::Window, 12345, "", ""},
        {{"--window"}, "0x99", T::OwnWindow, 0, "", ""},
        {{"--fps"}, nullptr, T::OwnWindow, 0, "SHOWFPS=1 ", ""},
        {{"--root", "--delay", "33333"}, nullptr, T::Root, 0, "FPSLIMITER=1 FPSLIMITFRAME=30 ", ""},
        {{"--root", "-delay", "0"}, nullptr, T::Root, 0, "FPSLIMITER=0 ", ""},
        {{"--root", "--delay", "3000000"}, nullptr, T::Root, 0, "FPSLIMITER=1 FPSLIMITFRAME=1 ", ""},
        {{"--root", "--snow", "3", "--size", "2", "--marine"}, nullptr, T::Root, 0, "SNOWNUM=3 SNOWSIZE=2 MARINE=1 ", ""},
        {{"--display", ":5", "--window-id", "7"}, nullptr, T::Window, 7, "", ":5"},
        {{"--window-id", "7", "--root"}, nullptr, T::Root, 0, "", ""},  // the last target counts
    };
    for (const Case& c : cases) {
        std::string line;
        for (const std::string& a : c.args) line += a + " ";
        const std::optional<HackRun> run = ParseHackCommandLine(c.args, c.xscreensaverWindow);
        ASSERT_TRUE(run.has_value()) << line;
        EXPECT_EQ(run->target, c.target) << line;
        EXPECT_EQ(run->window, c.window) << line;
        EXPECT_EQ(SettingsOf(*run), c.settings) << line;
        EXPECT_EQ(run->display, c.display) << line;
        // Whatever else it says, a hack run takes its window's size and depth,
        // and never records.
        ASSERT_GE(run->settings.size(), 3u);
        std::string last;
        // Reads the last three entries, which needs the size check above, as the unsigned
        // subtraction would wrap on a shorter list. At the end they win over earlier values for
        // the same keys.
        for (size_t i = run->settings.size() - 3; i < run->settings.size(); ++i)
            last += run->settings[i].key + "=" + run->settings[i].value + " ";
        EXPECT_EQ(last, "FORCESIZE=0 FORCECOLORBIT=0 SAVEAVI=0 ");
    }
}

TEST(HackCommandLine, EveryOtherCommandLineKeepsTheScreenSaversMeaning) {
    // A single unknown or malformed argument rejects the whole line, even after a valid --root.
    // Values fail when they are missing, negative, too large, not fully numeric, or "0x" without
    // digits; a window id of 0 and an empty display name are refused too.
    const std::vector<std::vector<std::string>> lines = {
        {},
        {"/s"},
        {"/c"},
        {"-p", "1234"},
        {"/p", "1234"},
        {"-s"},
        {"x"},
        {"-"},
        {"--"},
        {"--root", "/s"},
        {"--bogus"},
        {"--window-id"},
        {"--window-id", "0"},
        {"--window-id", "0x"},
        {"--window-id", "12abc"},
        {"--window-id", "-5"},
        {"--root", "--delay"},
        {"--root", "--delay", "-1"},
        {"--root", "--delay", "fast"},
        {"--root", "--snow", "99999999999"},
        {"--root", "--display"},
        {"--root", "--display", ""},
    };
    for (const auto& args : lines) {
        std::string line;
        for (const std::string& a : args) line += "[" + a + "]";
        // A valid window id is passed each time, to show that it does not turn a line into a hack
        // run by itself: the empty line is still refused.
        EXPECT_FALSE(ParseHackCommandLine(args, "0x99").has_value()) << line;
    }
}

TEST(ProfileOverlay, ReadsSeeTheRunsValuesAndWritesGoToTheFile) {
    // mkdtemp replaces the X characters in place, so this has to be a writable array and not a
    // pointer to a literal.
    char pattern[] = "/tmp/tolvi_overlay_XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    const std::string dir = pattern;
    const std::string file = dir + "/tolvi.ini";
    const std::string other = dir + "/other.ini";
    PutFile(file, "[tolvi]\nSNOWNUM=2\nCPUUSE=4\n");
    PutFile(other, "[tolvi]\nSNOWNUM=2\n");

    // The first two entries name the same key in different case, so the later 7 replaces the 9.
    SetProfileOverlay(file, {{"tolvi", "SNOWNUM", "9"}, {"Tolvi", "snownum", "7"}, {"tolvi", "MARINE", "1"}});
    EXPECT_EQ(GetPrivateProfileInt("tolvi", "SNOWNUM", 5, file), 7) << "the last value counts, names in any case";
    EXPECT_EQ(GetPrivateProfileInt("tolvi", "CPUUSE", 10, file), 4) << "keys not laid over come from the file";
    EXPECT_EQ(GetPrivateProfileInt("tolvi", "MARINE", 0, file), 1) << "a key the file lacks";
    EXPECT_EQ(GetPrivateProfileInt("Snow", "SNOWNUM", 5, file), 5) << "only in its own section";
    EXPECT_EQ(GetPrivateProfileInt("tolvi", "SNOWNUM", 5, other), 2) << "only over its own file";
    char text[8];
    // The returned length leaves out the terminating zero, so "7" counts as 1.
    EXPECT_EQ(GetPrivateProfileString("tolvi", "SNOWNUM", "", text, sizeof text, file), 1u);
    EXPECT_STREQ(text, "7");

    // The write reaches the file, yet reads still give 7 because the overlay is asked first. The
    // new value shows once the overlay is gone.
    ASSERT_TRUE(WritePrivateProfileString("tolvi", "SNOWNUM", "1", file));
    EXPECT_EQ(testsupport::GetFile(file), "[tolvi]\nSNOWNUM=1\nCPUUSE=4\n") << "nothing of the overlay is written";
    EXPECT_EQ(GetPrivateProfileInt("tolvi", "SNOWNUM", 5, file), 7);
    // An empty overlay removes the earlier one, which would otherwise stay in force for later
    // reads of this path.
    SetProfileOverlay("", {});
    EXPECT_EQ(GetPrivateProfileInt("tolvi", "SNOWNUM", 5, file), 1);
    std::system(("rm -rf '" + dir + "'").c_str());
}

}  // namespace
}  // namespace plat
