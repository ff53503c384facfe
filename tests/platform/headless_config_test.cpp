/*
 * Hands lists of NAME=value strings to ReadConfig and checks both the Config it returns and the
 * complaints it appends to the caller's vector. The tests run from no controls at all, through
 * usable values, to unusable ones, which must each cost one complaint and leave the defaults
 * standing. A host list is judged entry by entry, so a bad entry doesn't lose its neighbours.
 * ProcessEnvironment is checked last; it yields the real environment in the same NAME=value form.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/headless/config.hpp"

namespace plat::headless {
namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;

TEST(ConfigTest, NoControlsGiveTheDefaults) {
    std::vector<std::string> complaints;
    // TOLVIX=1 shares the first letters of the controls but has no underscore after them, so it is
    // passed over silently, unlike the misspelt TOLVI_SCRAEN further down.
    const Config config = ReadConfig({"HOME=/root", "PATH=/bin", "TOLVIX=1"}, complaints);
    EXPECT_TRUE(complaints.empty());
    EXPECT_FALSE(config.desktopRequested);
    EXPECT_EQ(config.screenWidth, 1024);
    EXPECT_EQ(config.screenHeight, 768);
    EXPECT_EQ(config.screenBits, 32);
    EXPECT_EQ(config.clock, ClockKind::Virtual);
    EXPECT_EQ(config.maxFrames, 0u);
    // An absent seed is an empty optional, which keeps it distinct from a seed of 0.
    EXPECT_FALSE(config.seed);
    EXPECT_TRUE(config.hosts.empty());
    EXPECT_TRUE(config.desktopPicture.empty() && config.inputScript.empty() && config.trace.empty() &&
                config.snapshot.empty() && config.winIni.empty());
}

TEST(ConfigTest, GoodValuesAreTaken) {
    std::vector<std::string> complaints;
    // 4294967295 is the largest seed a 32-bit unsigned holds. The last two entries have no field
    // checked below; they are here to show that those names draw no complaint.
    const Config config = ReadConfig({"TOLVI_BACKEND=desktop", "TOLVI_SCREEN=640x480x16", "TOLVI_DESKTOP=/p/d.png",
                                      "TOLVI_INPUT=/p/in.txt", "TOLVI_HOSTS=1234:152x112,7:1x1",
                                      "TOLVI_MAX_FRAMES=30", "TOLVI_CLOCK=real", "TOLVI_SEED=4294967295",
                                      "TOLVI_WININI=/p/win.ini", "TOLVI_SNAPSHOT=/p/s.png", "TOLVI_TRACE=/p/t.txt",
                                      "TOLVI_DIALOG_OK=1", "TOLVI_COMPRESSOR=DIB"},
                                     complaints);
    // The streamed part runs only when the expectation fails, so front() is not called on an empty
    // vector.
    EXPECT_TRUE(complaints.empty()) << complaints.front();
    EXPECT_TRUE(config.desktopRequested);
    EXPECT_EQ(config.screenWidth, 640);
    EXPECT_EQ(config.screenHeight, 480);
    EXPECT_EQ(config.screenBits, 16);
    EXPECT_EQ(config.desktopPicture, "/p/d.png");
    EXPECT_EQ(config.inputScript, "/p/in.txt");
    EXPECT_EQ(config.hosts, (std::vector<HostSpec>{{1234, 152, 112}, {7, 1, 1}}));
    EXPECT_EQ(config.maxFrames, 30u);
    EXPECT_EQ(config.clock, ClockKind::Real);
    EXPECT_EQ(config.seed, std::optional<unsigned>(4294967295u));
    EXPECT_EQ(config.winIni, "/p/win.ini");
    EXPECT_EQ(config.snapshot, "/p/s.png");
    EXPECT_EQ(config.trace, "/p/t.txt");
}

TEST(ConfigTest, ScreensOfEveryDepthAndTheLargestSideAreAccepted) {
    // 16384 is the largest side taken: 16385 is among the refused values below, as is a depth of
    // 15.
    for (const char* value : {"1x1x8", "16384x16384x24", "800x600x32", "320x200x16"}) {
        std::vector<std::string> complaints;
        ReadConfig({std::string("TOLVI_SCREEN=") + value}, complaints);
        EXPECT_TRUE(complaints.empty()) << value;
    }
}

// One unusable entry and the control name its complaint has to start with.
struct BadValue {
    const char* entry;
    const char* name;
};

TEST(ConfigTest, EachUnusableValueIsReportedByNameAndTheDefaultKept) {
    // Several rows sit just past a limit: a side of 0 or 16385, a seed of 4294967296. A frame
    // limit of 0 is refused although 0 is the default, and a leading blank or trailing letter
    // spoils a number. The last row is an unknown name.
    const BadValue bad[] = {
        {"TOLVI_BACKEND=x11", "TOLVI_BACKEND"},        {"TOLVI_SCREEN=1024x768", "TOLVI_SCREEN"},
        {"TOLVI_SCREEN=0x768x32", "TOLVI_SCREEN"},     {"TOLVI_SCREEN=16385x768x32", "TOLVI_SCREEN"},
        {"TOLVI_SCREEN=1024x768x15", "TOLVI_SCREEN"},  {"TOLVI_SCREEN=-1x768x32", "TOLVI_SCREEN"},
        {"TOLVI_SCREEN=big", "TOLVI_SCREEN"},          {"TOLVI_SCREEN= 1024x768x32", "TOLVI_SCREEN"},
        {"TOLVI_MAX_FRAMES=0", "TOLVI_MAX_FRAMES"},    {"TOLVI_MAX_FRAMES=ten", "TOLVI_MAX_FRAMES"},
        {"TOLVI_MAX_FRAMES=-5", "TOLVI_MAX_FRAMES"},   {"TOLVI_MAX_FRAMES=99999999999", "TOLVI_MAX_FRAMES"},
        {"TOLVI_CLOCK=fast", "TOLVI_CLOCK"},           {"TOLVI_SEED=4294967296", "TOLVI_SEED"},
        {"TOLVI_SEED=12a", "TOLVI_SEED"},              {"TOLVI_HOSTS=abc", "TOLVI_HOSTS"},
        {"TOLVI_HOSTS=0:10x10", "TOLVI_HOSTS"},        {"TOLVI_HOSTS=5:10", "TOLVI_HOSTS"},
        {"TOLVI_HOSTS=5:0x10", "TOLVI_HOSTS"},         {"TOLVI_DESKTOP=", "TOLVI_DESKTOP"},
        {"TOLVI_TRACE=", "TOLVI_TRACE"},               {"TOLVI_SNAPSHOT=", "TOLVI_SNAPSHOT"},
        {"TOLVI_INPUT=", "TOLVI_INPUT"},               {"TOLVI_WININI=", "TOLVI_WININI"},
        {"TOLVI_SCRAEN=640x480x16", "TOLVI_SCRAEN"},
    };
    for (const BadValue& b : bad) {
        SCOPED_TRACE(b.entry);
        std::vector<std::string> complaints;
        const Config config = ReadConfig({b.entry}, complaints);
        // Fatal on failure, because complaints[0] is read next.
        ASSERT_EQ(complaints.size(), 1u);
        EXPECT_THAT(complaints[0], StartsWith(std::string(b.name) + "="));
        // Comparing with a default-built Config keeps this loop right if a default changes; the
        // literal values are pinned in the first test.
        const Config defaults;
        EXPECT_EQ(config.screenWidth, defaults.screenWidth);
        EXPECT_EQ(config.screenHeight, defaults.screenHeight);
        EXPECT_EQ(config.screenBits, defaults.screenBits);
        EXPECT_EQ(config.maxFrames, defaults.maxFrames);
        EXPECT_EQ(config.clock, defaults.clock);
        EXPECT_EQ(config.seed, defaults.seed);
        EXPECT_TRUE(config.hosts.empty());
        EXPECT_FALSE(config.desktopRequested);
        EXPECT_TRUE(config.trace.empty() && config.snapshot.empty() && config.desktopPicture.empty());
    }
}

TEST(ConfigTest, ABadHostEntryIsSkippedAndTheOthersKept) {
    std::vector<std::string> complaints;
    // The list splits into five entries: 5:10x10 and 6:20x20 are kept, "bad" is refused, the
    // second 5 loses to the first, and the trailing comma leaves an empty entry that is also
    // reported. That makes two hosts and three complaints, in list order.
    const Config config = ReadConfig({"TOLVI_HOSTS=5:10x10,bad,6:20x20,5:30x30,"}, complaints);
    EXPECT_EQ(config.hosts, (std::vector<HostSpec>{{5, 10, 10}, {6, 20, 20}}));
    ASSERT_EQ(complaints.size(), 3u);
    EXPECT_THAT(complaints[0], HasSubstr("'bad'"));
    EXPECT_THAT(complaints[1], HasSubstr("host 5 given twice"));
    EXPECT_THAT(complaints[2], HasSubstr("''"));
}

TEST(ConfigTest, ProcessEnvironmentHoldsThisProcessesVariables) {
    setenv("TOLVI_CONFIG_TEST_PROBE", "yes", 1);
    const std::vector<std::string> env = ProcessEnvironment();
    // The strings in env are copies, so the probe can go before the search. Left set, it would be
    // an unknown TOLVI_ name to a later reading of this process's environment.
    unsetenv("TOLVI_CONFIG_TEST_PROBE");
    EXPECT_NE(std::find(env.begin(), env.end(), "TOLVI_CONFIG_TEST_PROBE=yes"), env.end());
}

}  // namespace
}  // namespace plat::headless
