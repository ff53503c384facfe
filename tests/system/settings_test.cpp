/*
 * Tests how the settings record `gSettings` is read from an ini file, checked, and written back.
 * The fixture points the module path and win.ini into a fresh temporary folder, so a test controls
 * what the loader can find. The usual path is to write file text, fill the record with wrong
 * values, load, and compare fields, then in the save tests to save and compare the bytes on disk.
 * The record and the platform overrides are global to the process, so the teardown puts them back
 * before the next test. The later tests cover where a save goes, what happens when it cannot be
 * done, and options that outrank the file.
 */
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/system/files.hpp"
#include "platform/system/hack_mode.hpp"
#include "platform/system/profile.hpp"
#include "platform/system/user_store.hpp"
#include "settings/settings.hpp"
#include "tests/support/files.hpp"

namespace tolvi {
namespace {

using testsupport::GetFile;
using testsupport::PutFile;

// Every member set to a value no read would produce from an empty file, so a
// field the reader forgets shows up.
Settings Scrambled() {
    Settings s;
    int* ints[] = {&s.MARINE, &s.USEDESKTOP, &s.GRAYSCALE, &s.WALLPAPERONLY, &s.SHADE, &s.SNOWNUM,
                   &s.SNOWNUMMULTI, &s.SNOWSIZE, &s.CPUUSE, &s.FPSLIMITER, &s.FPSLIMITFRAME, &s.WIDTH,
                   &s.HEIGHT, &s.COLORBIT, &s.FORCESIZE, &s.FORCECOLORBIT, &s.SHOWFPS, &s.WAITVB, &s.SAVEAVI,
                   &s.CHECKMOUSE, &s.CHECKKEYBOARD, &s.SHOWCAUTION, &s.SEPIA, &s.BLUE, &s.FRAME, &s.BLOWUP,
                   &s.DIAMONDDUST, &s.TileWallpaper, &s.WallpaperStyle, &s.ResolutionCount};
    // 77 differs from the defaults the tests expect, so a member the reader skips cannot pass by
    // luck.
    for (int* p : ints) *p = 77;
    // Index 0 holds the values of [Snow] and index 1 those of [MarineSnow].
    for (int i = 0; i < 2; ++i) {
        s.SectionFRAME[i] = s.SectionBLOWUP[i] = s.SectionMOVESPEED[i] = s.SectionFALLSPEED[i] =
            s.SectionDIAMONDDUST[i] = 77;
    }
    s.WALLPAPERBLEND = s.MoveFactor = s.FallFactor = 77.0f;
    std::strcpy(s.Wallpaper, "stale");
    std::strcpy(s.Pattern, "stale");
    // Nonzero entries let a later check for 0 prove that the loader cleared the list.
    for (Resolution& r : s.ResolutionList) r = Resolution{7, 7, 7};
    // Replaces the 77 set through the pointer list with a small count that still differs from the
    // expected 0.
    s.ResolutionCount = 3;
    return s;
}

// Gives a test its own folder with the program's path and win.ini inside it. Neither the program
// file nor win.ini is created here, so desktop values take their defaults unless a test writes
// win.ini itself.
class SettingsFile : public ::testing::Test {
protected:
    void SetUp() override {
        // A writable array, because mkdtemp replaces the six X characters in place.
        char name[] = "/tmp/tolvi-settings-XXXXXX";
        dir_ = ::mkdtemp(name);
        plat::OverrideModuleFileName(dir_ + "/tolvi05.scr");
        plat::SetWinIniPath(dir_ + "/win.ini");
        gSettings = Scrambled();
    }
    // Runs even after a failed ASSERT in the test body, so overrides do not leak into the next
    // test. The folder access is reset here for the one test that changes it.
    void TearDown() override {
        plat::OverrideModuleFileName("");
        plat::OverrideProgramFolderAccess(plat::ProgramFolderAccess::Probe);
        plat::SetWinIniPath("");
        gSettings = Settings{};
        std::system(("rm -rf '" + dir_ + "'").c_str());
    }
    std::string Ini() const { return dir_ + "/tolvi.ini"; }
    // Scrambles the record again before loading, so a loop of cases cannot pass on values left by
    // the previous round. A failed ASSERT in here leaves Load alone; the calling test goes on.
    void Load(const std::string& content) {
        PutFile(Ini(), content);
        gSettings = Scrambled();
        ASSERT_EQ(LoadSettings("tolvi.ini"), 1);
    }

    std::string dir_;
};

TEST_F(SettingsFile, ProgramDirEndsWithTheSeparator) {
    EXPECT_EQ(ProgramDir(), dir_ + "/");
    // A single name of 300 characters is longer than Linux file systems commonly allow, so the
    // folder cannot exist. The answer has to come from the string alone, uncut, up to and
    // including the last slash.
    const std::string longPath = "/" + std::string(300, 'd') + "/x/tolvi05.scr";
    plat::OverrideModuleFileName(longPath);
    EXPECT_EQ(ProgramDir(), "/" + std::string(300, 'd') + "/x/");
}

TEST_F(SettingsFile, AnEmptyOrMissingFileGivesEveryDefault) {
    // An empty file and an absent one must behave alike: both loads answer 1 and give the same
    // record.
    for (bool present : {true, false}) {
        if (present) PutFile(Ini(), ""); else ::unlink(Ini().c_str());
        gSettings = Scrambled();
        ASSERT_EQ(LoadSettings("tolvi.ini"), 1);
        const Settings& s = gSettings;
        EXPECT_EQ(s.MARINE, 0);
        EXPECT_EQ(s.USEDESKTOP, 1);
        EXPECT_EQ(s.GRAYSCALE, 0);
        EXPECT_EQ(s.WALLPAPERONLY, 0);
        EXPECT_FLOAT_EQ(s.WALLPAPERBLEND, 0.5f);
        EXPECT_EQ(s.SHADE, 1);
        // This is already the product of count and multiplier, 5 x 1.
        EXPECT_EQ(s.SNOWNUM, 5);
        EXPECT_EQ(s.SNOWNUMMULTI, 1);
        EXPECT_EQ(s.SNOWSIZE, 1);
        EXPECT_EQ(s.CPUUSE, 10);
        EXPECT_EQ(s.FPSLIMITER, 1);
        EXPECT_EQ(s.FPSLIMITFRAME, 30);
        EXPECT_EQ(s.WIDTH, 640);
        EXPECT_EQ(s.HEIGHT, 480);
        EXPECT_EQ(s.COLORBIT, 16);
        EXPECT_EQ(s.FORCESIZE, 1);
        EXPECT_EQ(s.FORCECOLORBIT, 1);
        EXPECT_EQ(s.SHOWFPS, 0);
        EXPECT_EQ(s.WAITVB, 0);
        EXPECT_EQ(s.SAVEAVI, 0);
        EXPECT_EQ(s.CHECKMOUSE, 1);
        EXPECT_EQ(s.CHECKKEYBOARD, 1);
        EXPECT_EQ(s.SHOWCAUTION, 1);
        EXPECT_EQ(s.SEPIA, 1);
        EXPECT_EQ(s.BLUE, 1);
        EXPECT_EQ(s.SectionFRAME[0], 1);
        EXPECT_EQ(s.SectionBLOWUP[0], 1);
        EXPECT_EQ(s.SectionMOVESPEED[0], 5);
        EXPECT_EQ(s.SectionFALLSPEED[0], 5);
        EXPECT_EQ(s.SectionDIAMONDDUST[0], 1);
        // The two sections have different defaults: a FRAME of -1 here against 1 for [Snow], and a
        // MOVESPEED of 0 against 5.
        EXPECT_EQ(s.SectionFRAME[1], -1);
        EXPECT_EQ(s.SectionBLOWUP[1], 0);
        EXPECT_EQ(s.SectionMOVESPEED[1], 0);
        EXPECT_EQ(s.SectionFALLSPEED[1], 5);
        EXPECT_EQ(s.SectionDIAMONDDUST[1], 0);
        // The plain members are copies from the active section. MARINE is 0 here, so they follow
        // index 0, and a speed of 5 gives the factor (5 / 5) squared = 1.
        EXPECT_EQ(s.FRAME, 1);
        EXPECT_EQ(s.BLOWUP, 1);
        EXPECT_EQ(s.DIAMONDDUST, 1);
        EXPECT_FLOAT_EQ(s.MoveFactor, 1.0f);
        EXPECT_FLOAT_EQ(s.FallFactor, 1.0f);
        // The text is Japanese for "(none)", and stands when win.ini names no wallpaper.
        EXPECT_STREQ(s.Wallpaper, "(なし)");
        EXPECT_EQ(s.TileWallpaper, 0);
        EXPECT_EQ(s.WallpaperStyle, 0);
        EXPECT_STREQ(s.Pattern, "(なし)");
        EXPECT_EQ(s.ResolutionCount, 0);
        EXPECT_EQ(s.ResolutionList[0].width, 0);
        EXPECT_EQ(s.ResolutionList[2].bits, 0);
    }
}

// One ini line and the number it must produce.
struct CheckCase {
    const char* section;
    const char* key;
    const char* value;
    // A function instead of a member pointer, since a key does not name its field alone: FRAME
    // lands in element 0 or 1 depending on the section, and the last row reads the active copy.
    std::function<int(const Settings&)> field;
    int expected;
};

TEST_F(SettingsFile, EveryCheckReplacesWhatItShould) {
    using S = const Settings&;
    // A value out of range is replaced, not clamped to the nearest limit: SNOWNUM=11 gives 5, not
    // 10. The replacement need not be the default: FPSLIMITFRAME=0 gives 1 although the default is
    // 30, and DIAMONDDUST=2 in [MarineSnow] gives -1 although the default is 0. WIDTH, HEIGHT,
    // COLORBIT and the FORCE keys have no range, so even -3 is kept.
    const CheckCase cases[] = {
        {"tolvi", "MARINE", "2", [](S s) { return s.MARINE; }, 0},
        {"tolvi", "MARINE", "-1", [](S s) { return s.MARINE; }, 0},
        {"tolvi", "MARINE", "1", [](S s) { return s.MARINE; }, 1},
        {"tolvi", "USEDESKTOP", "2", [](S s) { return s.USEDESKTOP; }, 1},
        {"tolvi", "USEDESKTOP", "0", [](S s) { return s.USEDESKTOP; }, 0},
        {"tolvi", "USEDESKTOP", "off", [](S s) { return s.USEDESKTOP; }, 0},  // no number reads 0
        {"tolvi", "GRAYSCALE", "3", [](S s) { return s.GRAYSCALE; }, 0},
        {"tolvi", "GRAYSCALE", "1", [](S s) { return s.GRAYSCALE; }, 1},
        {"tolvi", "WALLPAPERONLY", "3", [](S s) { return s.WALLPAPERONLY; }, 0},
        {"tolvi", "WALLPAPERONLY", "2", [](S s) { return s.WALLPAPERONLY; }, 2},
        {"tolvi", "WALLPAPERONLY", "-1", [](S s) { return s.WALLPAPERONLY; }, 0},
        {"tolvi", "SHADE", "5", [](S s) { return s.SHADE; }, 1},
        {"tolvi", "SHADE", "0", [](S s) { return s.SHADE; }, 0},
        {"tolvi", "SNOWNUM", "11", [](S s) { return s.SNOWNUM; }, 5},
        {"tolvi", "SNOWNUM", "-1", [](S s) { return s.SNOWNUM; }, 5},
        {"tolvi", "SNOWNUM", "0", [](S s) { return s.SNOWNUM; }, 0},
        {"tolvi", "SNOWNUM", "10", [](S s) { return s.SNOWNUM; }, 10},
        {"tolvi", "SNOWNUMMULTI", "0", [](S s) { return s.SNOWNUMMULTI; }, 1},
        {"tolvi", "SNOWNUMMULTI", "11", [](S s) { return s.SNOWNUMMULTI; }, 1},
        {"tolvi", "SNOWNUMMULTI", "10", [](S s) { return s.SNOWNUMMULTI; }, 10},
        {"tolvi", "SNOWSIZE", "0", [](S s) { return s.SNOWSIZE; }, 1},
        {"tolvi", "SNOWSIZE", "100", [](S s) { return s.SNOWSIZE; }, 100},
        {"tolvi", "CPUUSE", "-1", [](S s) { return s.CPUUSE; }, 10},
        {"tolvi", "CPUUSE", "11", [](S s) { return s.CPUUSE; }, 10},
        {"tolvi", "CPUUSE", "0", [](S s) { return s.CPUUSE; }, 0},
        {"tolvi", "FPSLIMITER", "7", [](S s) { return s.FPSLIMITER; }, 7},
        {"tolvi", "FPSLIMITFRAME", "0", [](S s) { return s.FPSLIMITFRAME; }, 1},
        {"tolvi", "FPSLIMITFRAME", "-5", [](S s) { return s.FPSLIMITFRAME; }, 1},
        {"tolvi", "FPSLIMITFRAME", "60", [](S s) { return s.FPSLIMITFRAME; }, 60},
        {"tolvi", "WIDTH", "-3", [](S s) { return s.WIDTH; }, -3},
        {"tolvi", "HEIGHT", "100000", [](S s) { return s.HEIGHT; }, 100000},
        {"tolvi", "COLORBIT", "8", [](S s) { return s.COLORBIT; }, 8},
        {"tolvi", "FORCESIZE", "2", [](S s) { return s.FORCESIZE; }, 2},
        {"tolvi", "FORCECOLORBIT", "-5", [](S s) { return s.FORCECOLORBIT; }, -5},
        {"tolvi", "SHOWFPS", "2", [](S s) { return s.SHOWFPS; }, 0},
        {"tolvi", "SHOWFPS", "1", [](S s) { return s.SHOWFPS; }, 1},
        {"tolvi", "WAITVB", "9", [](S s) { return s.WAITVB; }, 0},
        {"tolvi", "SAVEAVI", "2", [](S s) { return s.SAVEAVI; }, 0},
        {"tolvi", "SAVEAVI", "1", [](S s) { return s.SAVEAVI; }, 1},
        {"tolvi", "CHECKMOUSE", "2", [](S s) { return s.CHECKMOUSE; }, 1},
        {"tolvi", "CHECKMOUSE", "0", [](S s) { return s.CHECKMOUSE; }, 0},
        {"tolvi", "CHECKKEYBOARD", "-1", [](S s) { return s.CHECKKEYBOARD; }, 1},
        {"tolvi", "CHECKKEYBOARD", "0", [](S s) { return s.CHECKKEYBOARD; }, 0},
        {"tolvi", "SHOWCAUTION", "4", [](S s) { return s.SHOWCAUTION; }, 1},
        {"tolvi", "SHOWCAUTION", "0", [](S s) { return s.SHOWCAUTION; }, 0},
        {"Snow", "SEPIA", "2", [](S s) { return s.SEPIA; }, 1},
        {"Snow", "SEPIA", "0", [](S s) { return s.SEPIA; }, 0},
        {"MarineSnow", "SEPIA", "0", [](S s) { return s.SEPIA; }, 1},  // read from "Snow" only
        {"MarineSnow", "BLUE", "3", [](S s) { return s.BLUE; }, 1},
        {"MarineSnow", "BLUE", "0", [](S s) { return s.BLUE; }, 0},
        {"Snow", "BLUE", "0", [](S s) { return s.BLUE; }, 1},
        {"Snow", "FRAME", "2", [](S s) { return s.SectionFRAME[0]; }, 1},
        {"MarineSnow", "FRAME", "2", [](S s) { return s.SectionFRAME[1]; }, -1},
        {"MarineSnow", "FRAME", "1", [](S s) { return s.SectionFRAME[1]; }, 1},
        {"Snow", "FRAME", "-1", [](S s) { return s.SectionFRAME[0]; }, -1},
        {"Snow", "BLOWUP", "2", [](S s) { return s.SectionBLOWUP[0]; }, 1},
        {"MarineSnow", "BLOWUP", "2", [](S s) { return s.SectionBLOWUP[1]; }, 0},
        {"MarineSnow", "BLOWUP", "1", [](S s) { return s.SectionBLOWUP[1]; }, 1},
        {"Snow", "MOVESPEED", "-3", [](S s) { return s.SectionMOVESPEED[0]; }, 1},
        {"MarineSnow", "MOVESPEED", "-3", [](S s) { return s.SectionMOVESPEED[1]; }, 1},
        {"Snow", "MOVESPEED", "99", [](S s) { return s.SectionMOVESPEED[0]; }, 99},
        {"Snow", "FALLSPEED", "-1", [](S s) { return s.SectionFALLSPEED[0]; }, 1},
        {"MarineSnow", "FALLSPEED", "0", [](S s) { return s.SectionFALLSPEED[1]; }, 0},
        {"Snow", "DIAMONDDUST", "-1", [](S s) { return s.SectionDIAMONDDUST[0]; }, -1},
        {"Snow", "DIAMONDDUST", "2", [](S s) { return s.SectionDIAMONDDUST[0]; }, 1},
        {"MarineSnow", "DIAMONDDUST", "2", [](S s) { return s.SectionDIAMONDDUST[1]; }, -1},
        {"MarineSnow", "DIAMONDDUST", "-2", [](S s) { return s.SectionDIAMONDDUST[1]; }, -1},
        {"MarineSnow", "DIAMONDDUST", "1", [](S s) { return s.SectionDIAMONDDUST[1]; }, 1},
        {"Snow", "DIAMONDDUST", "-1", [](S s) { return s.DIAMONDDUST; }, -1},  // active, counts as on
    };
    for (const CheckCase& c : cases) {
        // The file holds a single key, so everything else is at its default. The SNOWNUM rows
        // therefore see a product with multiplier 1, and the MARINE rows are the ones that can
        // change the active section.
        Load("[" + std::string(c.section) + "]\r\n" + c.key + "=" + c.value + "\r\n");
        EXPECT_EQ(c.field(gSettings), c.expected) << c.section << " " << c.key << "=" << c.value;
    }
}

TEST_F(SettingsFile, TheFlakeCountIsKeptAsTheProductAndWrittenBackDivided) {
    // 4 x 3 = 12 is held in memory, and saving divides it again, 12 / 3 = 4. Without the division,
    // each load and save would multiply the count once more.
    Load("[tolvi]\nSNOWNUM=4\nSNOWNUMMULTI=3\n");
    EXPECT_EQ(gSettings.SNOWNUM, 12);
    EXPECT_EQ(gSettings.SNOWNUMMULTI, 3);
    ASSERT_EQ(SaveSettings("tolvi.ini"), 1);
    // Asks the file directly, with -1 as the answer for an absent key, so a key that was not
    // written fails the check.
    EXPECT_EQ(plat::GetPrivateProfileInt("tolvi", "SNOWNUM", -1, Ini()), 4);
    EXPECT_EQ(plat::GetPrivateProfileInt("tolvi", "SNOWNUMMULTI", -1, Ini()), 3);

    // Both factors at their upper limit, which makes 100 the largest count a file can give.
    Load("[tolvi]\nSNOWNUM=10\nSNOWNUMMULTI=10\n");
    EXPECT_EQ(gSettings.SNOWNUM, 100);
    Load("[tolvi]\nSNOWNUM=11\nSNOWNUMMULTI=2\n");
    EXPECT_EQ(gSettings.SNOWNUM, 10);  // 11 -> 5 before the product
}

// A factor is (speed / 5) squared. Both sections are in the file at once, and MARINE decides which
// one feeds the factors and the plain members.
TEST_F(SettingsFile, SpeedFactorsAreTheSquaredFifthOfTheActiveSection) {
    const char* file =
        "[Snow]\nMOVESPEED=10\nFALLSPEED=3\nFRAME=0\nBLOWUP=0\nDIAMONDDUST=-1\n"
        "[MarineSnow]\nMOVESPEED=2\nFALLSPEED=0\nFRAME=1\nBLOWUP=1\nDIAMONDDUST=1\n";
    Load(std::string("[tolvi]\nMARINE=0\n") + file);
    // (10 / 5) squared = 4, and below (3 / 5) squared = 0.36.
    EXPECT_FLOAT_EQ(gSettings.MoveFactor, 4.0f);
    EXPECT_FLOAT_EQ(gSettings.FallFactor, 0.36f);
    EXPECT_EQ(gSettings.FRAME, 0);
    EXPECT_EQ(gSettings.BLOWUP, 0);
    EXPECT_EQ(gSettings.DIAMONDDUST, -1);

    Load(std::string("[tolvi]\nMARINE=1\n") + file);
    // The same file with the other section active: (2 / 5) squared = 0.16, and a speed of 0 gives
    // 0.
    EXPECT_FLOAT_EQ(gSettings.MoveFactor, 0.16f);
    EXPECT_FLOAT_EQ(gSettings.FallFactor, 0.0f);
    EXPECT_EQ(gSettings.FRAME, 1);
    EXPECT_EQ(gSettings.BLOWUP, 1);
    EXPECT_EQ(gSettings.DIAMONDDUST, 1);

    // Marine snow with its defaults.
    Load("[tolvi]\nMARINE=1\n");
    EXPECT_EQ(gSettings.FRAME, -1);
    EXPECT_EQ(gSettings.BLOWUP, 0);
    EXPECT_EQ(gSettings.DIAMONDDUST, 0);
    EXPECT_FLOAT_EQ(gSettings.MoveFactor, 0.0f);
    EXPECT_FLOAT_EQ(gSettings.FallFactor, 1.0f);
    // A replaced speed of 1 gives 0.04.
    Load("[Snow]\nMOVESPEED=-3\n");
    EXPECT_FLOAT_EQ(gSettings.MoveFactor, 0.04f);
}

TEST_F(SettingsFile, TheWallpaperBlendIsAPercentageInRange) {
    const struct {
        const char* text;
        float fraction;
    } cases[] = {
        {"75%", 0.75f}, {"150%", 0.5f}, {"-5%", 0.5f}, {"57%", 0.57f}, {"0%", 0.0f}, {"100%", 1.0f},
        {"101%", 0.5f}, {"30", 0.3f},   {" 40% ", 0.4f}, {"abc", 0.5f}, {"", 0.5f},   {"%20", 0.5f},
        {"99999999999%", 0.5f},
    };
    for (const auto& c : cases) {
        Load(std::string("[tolvi]\nWALLPAPERBLEND=") + c.text + "\n");
        EXPECT_FLOAT_EQ(gSettings.WALLPAPERBLEND, c.fraction) << c.text;
    }
    // As a float, 0.57 is stored slightly below its value, so cutting off the exact product with
    // 100 would write 56%. The text has to come back as 57%.
    Load("[tolvi]\nWALLPAPERBLEND=57%\n");
    ASSERT_EQ(SaveSettings("tolvi.ini"), 1);
    char text[32];
    plat::GetPrivateProfileString("tolvi", "WALLPAPERBLEND", "", text, sizeof text, Ini());
    EXPECT_STREQ(text, "57%");
}

TEST_F(SettingsFile, DesktopValuesComeFromWinIniAndAreChecked) {
    // The style 2 is out of range and must become 0. The pattern of 100 letters is longer than its
    // field.
    PutFile(dir_ + "/win.ini",
        "[Desktop]\r\nWallpaper=C:\\WINDOWS\\雪.bmp\r\nTileWallpaper=1\r\nWallpaperStyle=2\r\nPattern=" +
            std::string(100, 'p') + "\r\n");
    Load("");
    EXPECT_STREQ(gSettings.Wallpaper, "C:\\WINDOWS\\雪.bmp");
    EXPECT_EQ(gSettings.TileWallpaper, 1);
    EXPECT_EQ(gSettings.WallpaperStyle, 0);
    // 63 characters and the terminating zero make 64 bytes; for the wallpaper further down it is
    // 259 and the zero, 260 bytes.
    EXPECT_EQ(std::string(gSettings.Pattern), std::string(63, 'p'));

    // The section name is in lower case and the last line has no line end; both must still be
    // read. Pattern is left out, so its default has to replace what the first load stored.
    PutFile(dir_ + "/win.ini", "[desktop]\nTileWallpaper=2\nWallpaperStyle=1\nWallpaper=" + std::string(400, 'w'));
    Load("");
    EXPECT_EQ(gSettings.TileWallpaper, 0);
    EXPECT_EQ(gSettings.WallpaperStyle, 1);
    EXPECT_EQ(std::string(gSettings.Wallpaper), std::string(259, 'w'));
    EXPECT_STREQ(gSettings.Pattern, "(なし)");
}

TEST_F(SettingsFile, TheResolutionListEndsAtTheFirstGapOrEmptyEntry) {
    const struct {
        const char* content;
        int count;
        Resolution last;
    } cases[] = {
        {"RES00=800x600,16bit\nRES01=1024x768,32bit\n", 2, {1024, 768, 32}},
        {"RES00=800x600,16bit\nRES02=1024x768,32bit\n", 1, {800, 600, 16}},
        {"res00=640x480\n", 1, {640, 480, 0}},
        {"RES00=640x480,16bit\nRES01=0,0,0\nRES02=800x600,16bit\n", 1, {640, 480, 16}},
        {"RES00=abc\nRES01=800x600,16bit\n", 0, {}},
        {"RES00=0x0,8bit\n", 1, {0, 0, 8}},
        {"RES0=640x480,16bit\n", 0, {}},
        {"RES00=-640x-480,-16bit\n", 1, {-640, -480, -16}},
    };
    for (const auto& c : cases) {
        Load(std::string("[tolvi res]\n") + c.content);
        ASSERT_EQ(gSettings.ResolutionCount, c.count) << c.content;
        if (c.count > 0) {
            const Resolution& r = gSettings.ResolutionList[c.count - 1];
            EXPECT_EQ(r.width, c.last.width) << c.content;
            EXPECT_EQ(r.height, c.last.height) << c.content;
            EXPECT_EQ(r.bits, c.last.bits) << c.content;
        }
        // The index is the first entry after the list, which held 7 before the load.
        EXPECT_EQ(gSettings.ResolutionList[c.count].width, 0) << "entries past the list are cleared";
    }

    std::string many = "[tolvi res]\n";
    // Keys are padded to two digits, and from 100 on they have three. The 130 entries are more
    // than the list holds, so the last ones must be dropped without writing past its end.
    for (int k = 0; k < 130; ++k) many += "RES" + std::string(k < 10 ? "0" : "") + std::to_string(k) + "=" +
                                           std::to_string(100 + k) + "x100,16bit\n";
    Load(many);
    EXPECT_EQ(gSettings.ResolutionCount, kMaxResolutions);
    // Width 100 + k makes the entry recognisable: k = 100 gives 200, and k = 127 gives 227.
    EXPECT_EQ(gSettings.ResolutionList[100].width, 200);  // key RES100
    EXPECT_EQ(gSettings.ResolutionList[127].width, 227);
}

TEST_F(SettingsFile, SavingWritesEveryKeyInOrderIntoANewFile) {
    ::unlink(Ini().c_str());
    // Starts from the defaults with the old file removed, since a file that exists would keep its
    // own order and line ends. The members set below differ from the defaults, to show up in the
    // text.
    gSettings = Settings{};
    gSettings.SNOWNUM = 12;
    gSettings.SNOWNUMMULTI = 3;
    gSettings.WALLPAPERBLEND = 0.57f;
    gSettings.SectionFRAME[1] = 0;
    gSettings.ResolutionList[0] = {800, 600, 16};
    gSettings.ResolutionList[1] = {1024, 768, 32};
    gSettings.ResolutionCount = 2;
    ASSERT_EQ(SaveSettings("tolvi.ini"), 1);
    // SNOWNUM is written as 12 / 3 = 4. The speed factors and the active copies have no keys of
    // their own, because loading derives them from the sections. SEPIA appears under [Snow] alone
    // and BLUE under [MarineSnow] alone.
    EXPECT_EQ(GetFile(Ini()),
              "[tolvi]\r\nMARINE=0\r\nUSEDESKTOP=1\r\nGRAYSCALE=0\r\nWALLPAPERONLY=0\r\nWALLPAPERBLEND=57%\r\n"
              "SHADE=1\r\nSNOWNUM=4\r\nSNOWNUMMULTI=3\r\nSNOWSIZE=1\r\nCPUUSE=10\r\nFPSLIMITER=1\r\n"
              "FPSLIMITFRAME=30\r\nWIDTH=640\r\nHEIGHT=480\r\nCOLORBIT=16\r\nFORCESIZE=1\r\nFORCECOLORBIT=1\r\n"
              "SHOWFPS=0\r\nWAITVB=0\r\nSAVEAVI=0\r\nCHECKMOUSE=1\r\nCHECKKEYBOARD=1\r\nSHOWCAUTION=1\r\n"
              "[Snow]\r\nSEPIA=1\r\nFRAME=1\r\nBLOWUP=1\r\nMOVESPEED=5\r\nFALLSPEED=5\r\nDIAMONDDUST=1\r\n"
              "[MarineSnow]\r\nFRAME=0\r\nBLOWUP=0\r\nMOVESPEED=0\r\nFALLSPEED=5\r\nDIAMONDDUST=0\r\nBLUE=1\r\n"
              "[tolvi res]\r\nres00=800x600,16bit\r\nres01=1024x768,32bit\r\n");

    // Reading it back gives the same record, and saving that gives the same file.
    const std::string first = GetFile(Ini());
    gSettings = Scrambled();
    ASSERT_EQ(LoadSettings("tolvi.ini"), 1);
    EXPECT_EQ(gSettings.SNOWNUM, 12);
    EXPECT_FLOAT_EQ(gSettings.WALLPAPERBLEND, 0.57f);
    EXPECT_EQ(gSettings.SectionFRAME[1], 0);
    ASSERT_EQ(gSettings.ResolutionCount, 2);
    EXPECT_EQ(gSettings.ResolutionList[1].width, 1024);
    EXPECT_EQ(gSettings.ResolutionList[1].height, 768);
    EXPECT_EQ(gSettings.ResolutionList[1].bits, 32);
    ::unlink(Ini().c_str());
    // The file was removed again, so this save builds it from nothing and equal bytes show that
    // the round trip loses nothing.
    ASSERT_EQ(SaveSettings("tolvi.ini"), 1);
    EXPECT_EQ(GetFile(Ini()), first);
}

TEST_F(SettingsFile, SavingKeepsWhatAnOlderFileHolds) {
    const std::string old =
        "; my settings\n[tolvi]\nMARINE=1\nMYKEY=keep\n\n[tolvi res]\nRES00=640x480,16bit\nRES01=800x600,16bit\n"
        "RES02=1024x768,16bit\n";
    Load(old);
    ASSERT_EQ(gSettings.ResolutionCount, 3);
    // Shortens the list from three entries to one, so the save has two old keys it does not write.
    gSettings.ResolutionCount = 1;
    gSettings.ResolutionList[0] = {320, 240, 8};
    ASSERT_EQ(SaveSettings("tolvi.ini"), 1);
    const std::string now = GetFile(Ini());
    // A search from position 0 tests for a prefix. The comment and the unknown key stay in place,
    // and the absent USEDESKTOP is added after the section's last key, before the blank line, with
    // the file's own line end.
    EXPECT_EQ(now.rfind("; my settings\n[tolvi]\nMARINE=1\nMYKEY=keep\nUSEDESKTOP=1\n", 0), 0u) << now;
    // The old key keeps its capitals, although a new file gets res00 in lower case.
    EXPECT_NE(now.find("\nRES00=320x240,8bit\nRES01=800x600,16bit\nRES02=1024x768,16bit\n"), std::string::npos)
        << now;
    gSettings = Scrambled();
    LoadSettings("tolvi.ini");
    EXPECT_EQ(gSettings.ResolutionCount, 3) << "older entries beyond the saved list stay in the file";
}

TEST_F(SettingsFile, SavingIntoAnUnwritableFolderAnswersZeroAndLosesNothing) {
    // No home to keep a user's copy in either, whatever the folders are.
    PutFile(dir_ + "/nohome", "x");
    // HOME names a plain file, so no folder can be made below it, not even by root. Otherwise a
    // save could succeed in the user's folder instead.
    testsupport::ScopedEnv home("HOME", (dir_ + "/nohome").c_str());
    testsupport::ScopedEnv xdg("XDG_CONFIG_HOME", nullptr);
    plat::OverrideModuleFileName(dir_ + "/missing/tolvi05.scr");
    gSettings = Settings{};
    EXPECT_EQ(SaveSettings("tolvi.ini"), 0);
    EXPECT_EQ(gSettings.SNOWNUM, 5) << "the record is untouched";

    PutFile(dir_ + "/blocker", "x");
    // Here the program's folder is itself a plain file, which must keep its content.
    plat::OverrideModuleFileName(dir_ + "/blocker/tolvi05.scr");
    EXPECT_EQ(SaveSettings("tolvi.ini"), 0);
    EXPECT_EQ(GetFile(dir_ + "/blocker"), "x");

    // Nothing can be created in /proc, whoever runs the test.
    plat::OverrideModuleFileName("/proc/self/tolvi05.scr");
    EXPECT_EQ(SaveSettings("tolvi.ini"), 0);

    // Root is not held back by the permission bits, so the folder would be writable and the check
    // could not hold. The mode is set back at the end so that the teardown can empty the folder.
    if (::geteuid() != 0) {
        const std::string ro = dir_ + "/ro";
        ::mkdir(ro.c_str(), 0755);
        PutFile(ro + "/tolvi.ini", "[tolvi]\nSNOWNUM=2\n");
        ::chmod(ro.c_str(), 0555);
        plat::OverrideModuleFileName(ro + "/tolvi05.scr");
        EXPECT_EQ(SaveSettings("tolvi.ini"), 0);
        EXPECT_EQ(GetFile(ro + "/tolvi.ini"), "[tolvi]\nSNOWNUM=2\n");
        ::chmod(ro.c_str(), 0755);
    }
}

TEST_F(SettingsFile, AnInstalledProgramSavesIntoTheUsersFolderAndReadsItBack) {
    const std::string home = dir_ + "/home";
    testsupport::ScopedEnv homeEnv("HOME", home.c_str());
    testsupport::ScopedEnv xdg("XDG_CONFIG_HOME", nullptr);
    // The temporary folder is really writable; the override makes the program treat it as an
    // installed one.
    plat::OverrideProgramFolderAccess(plat::ProgramFolderAccess::ReadOnly);
    const std::string installed = "[tolvi]\nSNOWNUM=2\nSITE=kept\n";
    Load(installed);
    EXPECT_EQ(gSettings.SNOWNUM, 2) << "read beside the program while the user has no copy";

    gSettings.SNOWNUM = 8;
    ASSERT_EQ(SaveSettings("tolvi.ini"), 1);
    EXPECT_EQ(GetFile(Ini()), installed) << "the installed file is left alone";
    // The test does not create the home folder, so the save has to make the whole path. The copy
    // starts from the installed file, which is why SITE, a key the program does not know, is in
    // it.
    const std::string copy = GetFile(home + "/.config/tolvi/tolvi.ini");
    EXPECT_NE(copy.find("SNOWNUM=8\n"), std::string::npos) << copy;
    EXPECT_NE(copy.find("SITE=kept\n"), std::string::npos) << copy;

    gSettings = Scrambled();
    LoadSettings("tolvi.ini");
    EXPECT_EQ(gSettings.SNOWNUM, 8) << "the user's copy is read first";
}

TEST_F(SettingsFile, HackOptionsOverrideTheFileForTheRunAndAreCheckedLikeIt) {
    // The count 20 is outside 0 to 10 on purpose, to show that options go through the same checks
    // as file values. The delay is in microseconds, so 50000 gives 1000000 / 50000 = 20 frames a
    // second.
    const std::optional<plat::HackRun> run = plat::ParseHackCommandLine(
        {"--root", "--snow", "20", "--size", "3", "--fps", "--delay", "50000", "--marine"}, nullptr);
    ASSERT_TRUE(run.has_value());
    // Several values are the opposite of what the run must give, such as SHOWFPS=0 and SAVEAVI=1.
    // CPUUSE=4 is no default, so finding it shows that the file was read too.
    PutFile(Ini(), "[tolvi]\nSNOWNUM=2\nSNOWNUMMULTI=2\nSHOWFPS=0\nFORCESIZE=1\nCPUUSE=4\nSAVEAVI=1\n");
    plat::StartHackRun(*run, ProgramDir() + "tolvi.ini");
    gSettings = Scrambled();
    LoadSettings("tolvi.ini");
    // Ends the overrides before the second load below, which must see 2 x 2 = 4 from the file.
    plat::EndHackRun();
    EXPECT_EQ(gSettings.SNOWNUM, 10) << "20 is out of range: 5, times the file's multiplier";
    EXPECT_EQ(gSettings.SNOWSIZE, 3);
    EXPECT_EQ(gSettings.SHOWFPS, 1);
    EXPECT_EQ(gSettings.FPSLIMITER, 1);
    EXPECT_EQ(gSettings.FPSLIMITFRAME, 20);
    EXPECT_EQ(gSettings.MARINE, 1);
    EXPECT_EQ(gSettings.FRAME, -1) << "marine snow's own section is the active one";
    EXPECT_EQ(gSettings.FORCESIZE, 0);
    EXPECT_EQ(gSettings.FORCECOLORBIT, 0);
    EXPECT_EQ(gSettings.SAVEAVI, 0) << "a hack run never records";
    EXPECT_EQ(gSettings.CPUUSE, 4) << "what the options do not name comes from the file";

    gSettings = Scrambled();
    LoadSettings("tolvi.ini");
    EXPECT_EQ(gSettings.SNOWNUM, 4) << "after the run, the file alone";
}

// A save is one step. With room for only part of the new file (a file size
// limit stands in for a full disk) the save answers 0 and the old file is
// there byte for byte. A temporary file that a killed save left is ignored by
// the reader and removed by the next save.
TEST_F(SettingsFile, AFailedSaveLeavesTheOldFileAndNoTemporaryFile) {
    const std::string old = "[tolvi]\r\nMARINE=0\r\nSNOWNUM=3\r\n";
    Load(old);
    // A leftover with another count: reading 9 instead of 3 would show that the loader took the
    // wrong file.
    PutFile(dir_ + "/tolvi.ini.tmp-Ab12Cd", "[tolvi]\r\nSNOWNUM=9\r\n");
    gSettings = Scrambled();
    ASSERT_EQ(LoadSettings("tolvi.ini"), 1);
    EXPECT_EQ(gSettings.SNOWNUM, 3);

    gSettings.SNOWNUM = 4;
    {
        struct rlimit saved {};
        ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
        // A write past the limit raises SIGXFSZ, which ends the process by default. Ignored, it
        // lets the write fail with an error that the save can report.
        void (*previous)(int) = std::signal(SIGXFSZ, SIG_IGN);
        // Lowers just the soft limit. The hard limit stays, so the old value can be set again
        // without privileges.
        struct rlimit small = saved;
        small.rlim_cur = 200;  // the whole file is about 600 bytes
        ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
        // The result is checked after the limit and the handler are back, because both apply to
        // the whole process, including the test's own output.
        const int result = SaveSettings("tolvi.ini");
        ::setrlimit(RLIMIT_FSIZE, &saved);
        std::signal(SIGXFSZ, previous);
        EXPECT_EQ(result, 0);
    }
    EXPECT_EQ(GetFile(Ini()), old);
    // Sorted, since readdir gives names in no fixed order. Names starting with a dot are skipped,
    // which covers the entries for the folder itself and its parent.
    auto entries = [&] {
        std::vector<std::string> names;
        if (DIR* d = ::opendir(dir_.c_str())) {
            while (const dirent* e = ::readdir(d))
                if (e->d_name[0] != '.') names.push_back(e->d_name);
            ::closedir(d);
        }
        std::sort(names.begin(), names.end());
        return names;
    };
    // Neither the failed save's own temporary file nor the planted one is left, so the cleanup
    // also happens when the save fails.
    EXPECT_EQ(entries(), std::vector<std::string>{"tolvi.ini"});

    // The suffixes differ in length: six characters for the stale file, four for the one that must
    // stay.
    PutFile(dir_ + "/tolvi.ini.tmp-Zz9Yy8", "stale");
    PutFile(dir_ + "/tolvi.ini.tmp-keep", "not one of ours");
    // One that another save is writing right now holds its lock: it stays.
    PutFile(dir_ + "/tolvi.ini.tmp-Bu5y00", "being written");
    const int busy = ::open((dir_ + "/tolvi.ini.tmp-Bu5y00").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(busy, 0);
    // A flock lock belongs to the open file description, so a save in this same process meets it
    // just as another process would.
    ASSERT_EQ(::flock(busy, LOCK_EX), 0);
    ASSERT_EQ(SaveSettings("tolvi.ini"), 1);
    EXPECT_EQ(entries(), (std::vector<std::string>{"tolvi.ini", "tolvi.ini.tmp-Bu5y00", "tolvi.ini.tmp-keep"}));
    ::close(busy);
    // Closing the descriptor released the lock, so this save may remove the file that the previous
    // one had to leave.
    ASSERT_EQ(SaveSettings("tolvi.ini"), 1);
    EXPECT_EQ(entries(), (std::vector<std::string>{"tolvi.ini", "tolvi.ini.tmp-keep"}));
    gSettings = Scrambled();
    ASSERT_EQ(LoadSettings("tolvi.ini"), 1);
    // The count set before the failed save was still in the record and reached the file with the
    // later saves.
    EXPECT_EQ(gSettings.SNOWNUM, 4);
}

TEST_F(SettingsFile, AReadOnlyFileIsNotReplaced) {
    const std::string old = "[tolvi]\nSNOWNUM=2\n";
    Load(old);
    // Replacing a file by renaming needs write permission on the folder, not on the file, so the
    // save has to look at the file's own mode to refuse. The test makes no exception for root.
    ASSERT_EQ(::chmod(Ini().c_str(), 0444), 0);
    gSettings.SNOWNUM = 7;
    EXPECT_EQ(SaveSettings("tolvi.ini"), 0);
    EXPECT_EQ(GetFile(Ini()), old);
    struct stat st {};
    ASSERT_EQ(::stat(Ini().c_str(), &st), 0);
    // The mask drops the file type bits and leaves the permissions, which must not have changed
    // either.
    EXPECT_EQ(st.st_mode & 07777, 0444u);
}

TEST_F(SettingsFile, GarbageInTheFileStillGivesCheckedValues) {
    std::string garbage = "[tolvi]\nSNOWNUM=";
    // 131 is odd, so the bytes run through all 256 values, 16 times over, including zeros, line
    // ends and brackets that can break up the line. What is read is left open, but it has to be in
    // range.
    for (int i = 0; i < 4096; ++i) garbage += static_cast<char>((i * 131 + 7) & 0xFF);
    garbage += "\n[tolvi res]\nRES00=" + std::string(5000, '9') + "x1,1bit\n";
    Load(garbage);
    EXPECT_GE(gSettings.SNOWNUM, 0);
    EXPECT_LE(gSettings.SNOWNUM, 100);
    EXPECT_GE(gSettings.CPUUSE, 0);
    EXPECT_LE(gSettings.CPUUSE, 10);
    // A width of 5000 digits fits no integer. The test accepts the entry being kept or dropped.
    EXPECT_LE(gSettings.ResolutionCount, 1);
}

}  // namespace
}  // namespace tolvi
