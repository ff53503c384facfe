// The settings dialog: what it shows of tolvi.ini, what OK writes back, what
// Cancel and the close button leave alone, and how the main loop runs it.
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/system/user_store.hpp"
#include "platform/window/dialog.hpp"
#include "resources/dialogs.hpp"
#include "tests/support/files.hpp"
#include "tests/system/shell_fixture.hpp"

namespace tolvi::shelltest {
namespace {

using testsupport::GetFile;

// Opens the settings dialog from a written tolvi.ini, works its controls as a user would, and
// checks gSettings, the controls and the file afterwards. OpenSettings loads the file and lets
// StartScene show the dialog; Press(1) is OK and Press(2) is Cancel. Clicks and drags act on the
// controls at once, while greying and swapping wait for DialogFrame. Reread loads the file into
// cleared settings, so it shows what was saved and not what is still in memory. The last tests run
// the whole program through ProcessEntry with scripted actions instead.
class DialogTest : public ShellTest {
protected:
    // The settings run as the entry and the scene start-up leave it: the
    // settings read, the 1 x 1 main window, the dialog open.
    void OpenSettings(const std::string& ini) {
        WriteIni(ini);
        // Loading comes before StartScene because the dialog fills its controls from gSettings. A
        // key missing from the file keeps its default, which several tests rely on.
        LoadSettings("tolvi.ini");
        gShell.runMode = RunMode::SettingsRun;
        gDisplay.FullScreen = false;
        // The class must be registered before CreateWindow can use its name.
        plat::RegisterWindowClass({"DEFAULT", WindowProcedure, "MAIN", true});
        gShell.MainWindow = plat::CreateWindow("DEFAULT", "tolvi", plat::style::Caption | plat::style::SysMenu, 0, 0, 9, 9);
        // The ASSERTs leave only this helper, so a test goes on after a failed opening and will
        // report further failures from its control checks.
        ASSERT_NE(gShell.MainWindow, 0u);
        StartScene();
        ASSERT_TRUE(gShell.DialogOpen);
        ASSERT_TRUE(plat::IsWindowVisible(gShell.DialogWindow));
    }

    static plat::WindowId Control(int id) { return plat::GetDlgItem(gShell.DialogWindow, id); }
    static plat::ControlView View(int id) {
        plat::ControlView view;
        // If the control cannot be read the failure is recorded and an untouched view is returned,
        // so the first failure naming a control is the one to look at.
        EXPECT_TRUE(plat::ViewControl(Control(id), view)) << "control " << id;
        return view;
    }
    static std::string Selected(int id) {
        const plat::ControlView v = View(id);
        // A list without a selection reports -1, which must not be used as an index.
        return v.selected >= 0 ? v.items[static_cast<size_t>(v.selected)] : std::string("(none)");
    }
    static void Press(int id) { ASSERT_TRUE(plat::user::Click(Control(id))); }
    static void Slide(int id, int pos) { ASSERT_TRUE(plat::user::MoveSlider(Control(id), pos)); }
    static void Choose(int id, const std::string& text) {
        // The item is looked up by its text, so tests do not depend on positions, which shift when
        // modes are left out. A missing text is recorded as a failure and nothing is selected.
        const plat::ControlView v = View(id);
        for (size_t i = 0; i < v.items.size(); ++i) {
            if (v.items[i] == text) {
                ASSERT_TRUE(plat::user::Select(Control(id), static_cast<int>(i)));
                return;
            }
        }
        ADD_FAILURE() << "no item " << text;
    }

    std::string Ini() const { return GetFile(dir_ + "/tolvi.ini"); }
    // The settings as a fresh process reads them back from the file.
    Settings Reread() const {
        // LoadSettings works on the global gSettings, so the open settings are put aside and
        // restored afterwards. Clearing first matters: a key that OK failed to write would
        // otherwise seem saved, because its old value would still be there.
        const Settings open = gSettings;
        gSettings = Settings{};
        LoadSettings("tolvi.ini");
        const Settings read = gSettings;
        gSettings = open;
        return read;
    }
};

constexpr const char* kThreeModes =
    "[tolvi]\nFORCESIZE=1\nFORCECOLORBIT=1\nWIDTH=800\nHEIGHT=600\nCOLORBIT=16\n"
    "[tolvi res]\nRES00=640x480,16bit\nRES01=640x480,24bit\nRES02=800x600,16bit\n";

TEST_F(DialogTest, TheResolutionBoxLeavesOut24BitModesAndSelectsTheMatch) {
    OpenSettings(kThreeModes);
    const plat::ControlView box = View(1000);
    EXPECT_EQ(box.items, (std::vector<std::string>{"デスクトップに合わせる", "640x480,16bit", "800x600,16bit"}));
    // Position 0 is the desktop item and 640x480 is 1. RES01 has 24 bits and is left out, so RES02
    // sits at 2; positions in the box do not follow the RES numbers.
    EXPECT_EQ(box.selected, 2);
    EXPECT_EQ(gSettings.FORCESIZE, 1);
    EXPECT_EQ(gSettings.FORCECOLORBIT, 1);
}

TEST_F(DialogTest, TheMatchRulesOfTheResolutionBox) {
    // The two switches are compared right after opening, without OK: filling the box already
    // changes gSettings. When the desktop item is selected, both FORCESIZE and FORCECOLORBIT
    // become 0 in memory.
    const struct {
        const char* settings;
        const char* list;
        const char* selected;
        int forceSize, forceColorBit;
    } cases[] = {
        // A size that is not in the list: the desktop item, both switches off.
        {"FORCESIZE=1\nFORCECOLORBIT=1\nWIDTH=1024\nHEIGHT=768\nCOLORBIT=16\n", "RES00=640x480,16bit\n",
         "デスクトップに合わせる", 0, 0},
        // The depth does not count without FORCECOLORBIT: the last entry of the size wins.
        {"FORCESIZE=1\nFORCECOLORBIT=0\nWIDTH=800\nHEIGHT=600\nCOLORBIT=16\n",
         "RES00=800x600,16bit\nRES01=800x600,32bit\nRES02=1024x768,16bit\n", "800x600,32bit", 1, 0},
        // With FORCECOLORBIT the depth must match as well.
        {"FORCESIZE=1\nFORCECOLORBIT=1\nWIDTH=800\nHEIGHT=600\nCOLORBIT=32\n",
         "RES00=800x600,16bit\nRES01=800x600,32bit\nRES02=800x600,16bit\n", "800x600,32bit", 1, 1},
        // The size alone matches when FORCECOLORBIT is 2 (not 1).
        {"FORCESIZE=1\nFORCECOLORBIT=2\nWIDTH=640\nHEIGHT=480\nCOLORBIT=32\n", "RES00=640x480,16bit\n",
         "640x480,16bit", 1, 2},
        // FORCESIZE 0: the desktop item, even when an entry fits.
        {"FORCESIZE=0\nFORCECOLORBIT=1\nWIDTH=640\nHEIGHT=480\nCOLORBIT=16\n", "RES00=640x480,16bit\n",
         "デスクトップに合わせる", 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.settings);
        OpenSettings(std::string("[tolvi]\n") + c.settings + "[tolvi res]\n" + c.list);
        EXPECT_EQ(Selected(1000), c.selected);
        EXPECT_EQ(gSettings.FORCESIZE, c.forceSize);
        EXPECT_EQ(gSettings.FORCECOLORBIT, c.forceColorBit);
        // Nothing was pressed, so the run is ended by hand before the window goes and the next
        // case starts from a fresh process. The win.ini path is then set again for that case.
        EndRun();
        plat::DestroyWindow(gShell.MainWindow);
        systest::FreshProcess();
        plat::SetWinIniPath(dir_ + "/win.ini");
    }
}

TEST_F(DialogTest, OkWritesTheChosenResolution) {
    // Choosing a mode writes its size and depth and turns both switches on. Choosing the desktop
    // item only turns the switches off, and the old 800, 600 and 16 stay in the file.
    const struct {
        const char* item;
        int width, height, bits, forceSize, forceColorBit;
    } cases[] = {
        {"640x480,16bit", 640, 480, 16, 1, 1},
        {"デスクトップに合わせる", 800, 600, 16, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.item);
        OpenSettings(kThreeModes);
        Choose(1000, c.item);
        Press(1);
        const Settings read = Reread();
        EXPECT_EQ(read.WIDTH, c.width);
        EXPECT_EQ(read.HEIGHT, c.height);
        EXPECT_EQ(read.COLORBIT, c.bits);
        EXPECT_EQ(read.FORCESIZE, c.forceSize);
        EXPECT_EQ(read.FORCECOLORBIT, c.forceColorBit);
        plat::DestroyWindow(gShell.MainWindow);
        systest::FreshProcess();
        plat::SetWinIniPath(dir_ + "/win.ini");
    }
}

TEST_F(DialogTest, TheAmountSliderMovesItsBarAndLabelAndOkKeepsTheProduct) {
    OpenSettings("[tolvi]\nSNOWNUM=4\nSNOWNUMMULTI=2\n");
    EXPECT_EQ(View(1010).pos, 4);
    // The label shows slider x multiplier x 100: 4 x 2 x 100 = 800, and after the drag 7 x 2 x 100
    // = 1400.
    EXPECT_EQ(View(1024).text, "800");
    EXPECT_EQ(Selected(1014), "x2");
    EXPECT_EQ(View(1014).items.size(), 10u);

    Slide(1010, 7);
    EXPECT_EQ(View(1009).pos, 7);
    EXPECT_EQ(View(1024).text, "1400");
    Choose(1014, "x3");
    Press(1);
    // In memory SNOWNUM is the product, 7 x 3 = 21, but the file holds the factors 7 and 3.
    // Loading multiplies them again, so writing 21 to the file would come back as 63.
    EXPECT_EQ(gSettings.SNOWNUM, 21);
    EXPECT_EQ(gSettings.SNOWNUMMULTI, 3);
    const Settings read = Reread();
    EXPECT_EQ(read.SNOWNUM, 21);
    EXPECT_NE(Ini().find("SNOWNUM=7\nSNOWNUMMULTI=3\n"), std::string::npos) << Ini();
}

TEST_F(DialogTest, TheProcessorSliderChangesCpuUseAtOnceAndCancelWritesNothing) {
    // The comment line and the CRLF endings are there so that any rewriting of the file, even with
    // the same values, would show in the comparison below.
    const std::string ini = "; mine\r\n[tolvi]\r\nCPUUSE=8\r\n";
    OpenSettings(ini);
    EXPECT_EQ(View(1005).pos, 8);
    Slide(1005, 3);
    // CPUUSE follows the slider without OK. The amount slider moved next does not: SNOWNUM keeps
    // its default of 5 although the slider stands at 9.
    EXPECT_EQ(gSettings.CPUUSE, 3);
    EXPECT_EQ(View(1004).pos, 3);
    Slide(1010, 9);
    EXPECT_EQ(gSettings.SNOWNUM, 5) << "the other sliders are only read by OK";
    Press(2);
    EXPECT_EQ(Ini(), ini);
    EXPECT_EQ(gInput.ExitStage, 2) << "Cancel ends the run";
}

TEST_F(DialogTest, ValuesOutsideASlidersRangeShowAtItsEndsAndAreWrittenSo) {
    OpenSettings("[tolvi]\nSNOWSIZE=9\n[Snow]\nMOVESPEED=20\nFALLSPEED=0\n[MarineSnow]\nMOVESPEED=11\nFALLSPEED=10\n");
    // The pairs run through snow size and the two speeds of each section. Too large a value shows
    // at the upper end, 9 as 4 and 20 or 11 as 10, while 0 and 10 are the ends themselves and
    // stay.
    const struct {
        int slider, bar, shown;
    } cases[] = {{1026, 1025, 4}, {1016, 1015, 10}, {1018, 1017, 0}, {1020, 1019, 10}, {1022, 1021, 10}};
    for (const auto& c : cases) {
        EXPECT_EQ(View(c.slider).pos, c.shown) << c.slider;
        EXPECT_EQ(View(c.bar).pos, c.shown) << c.bar;
    }
    EXPECT_EQ(View(1026).rangeMin, 1);
    EXPECT_EQ(View(1026).rangeMax, 4);
    // OK reads the sliders and not the loaded values, so opening and confirming is enough to bring
    // 9 down to 4 in the file. Index 0 is [Snow] and 1 is [MarineSnow].
    Press(1);
    const Settings read = Reread();
    EXPECT_EQ(read.SNOWSIZE, 4);
    EXPECT_EQ(read.SectionMOVESPEED[0], 10);
    EXPECT_EQ(read.SectionFALLSPEED[0], 0);
    EXPECT_EQ(read.SectionMOVESPEED[1], 10);
}

TEST_F(DialogTest, EachSpeedSliderMovesTheBarAboveIt) {
    OpenSettings("[tolvi]\nMARINE=1\n");
    // One frame must pass before the sliders of the marine set are shown and those of the other
    // set hidden.
    DialogFrame();
    for (int slider : {1026, 1016, 1018, 1020, 1022}) {
        // A hidden slider refuses to be moved, and Slide would report that as a failure.
        if (!View(slider).visible) continue;
        Slide(slider, 3);
        EXPECT_EQ(View(slider - 1).pos, 3) << slider;
    }
    // Guards the loop above against passing by skipping: at least one marine slider must have been
    // visible and moved its bar.
    EXPECT_TRUE(View(1020).visible);
    EXPECT_EQ(View(1019).pos, 3);
}

TEST_F(DialogTest, TheFrameGreysAndSwapsDependentControlsWithinOneFrame) {
    OpenSettings("[tolvi]\nUSEDESKTOP=1\nGRAYSCALE=0\nSHADE=1\nWALLPAPERONLY=2\n");
    // The file has GRAYSCALE=0, so the 1 read back at the end can only come from this box.
    ASSERT_TRUE(plat::user::SetCheck(Control(1008), 1));
    DialogFrame();
    for (int id : {1002, 1003, 1008}) EXPECT_TRUE(View(id).enabled) << id;
    for (int id : {1015, 1016, 1017, 1018}) EXPECT_TRUE(View(id).visible) << id;
    for (int id : {1019, 1020, 1021, 1022}) EXPECT_FALSE(View(id).visible) << id;

    // These boxes turn USEDESKTOP off and MARINE on. The clicks change only the boxes; the
    // controls that depend on them follow in the next DialogFrame.
    ASSERT_TRUE(plat::user::Click(Control(1001)));
    ASSERT_TRUE(plat::user::Click(Control(1011)));
    DialogFrame();
    for (int id : {1002, 1003, 1008}) EXPECT_FALSE(View(id).enabled) << id;
    for (int id : {1015, 1016, 1017, 1018}) EXPECT_FALSE(View(id).visible) << id;
    for (int id : {1019, 1020, 1021, 1022}) EXPECT_TRUE(View(id).visible) << id;
    EXPECT_FALSE(plat::user::Click(Control(1003))) << "a greyed box takes no click";
    EXPECT_FALSE(plat::user::MoveSlider(Control(1016), 9)) << "a hidden slider takes no drag";

    Press(1);
    const Settings read = Reread();
    EXPECT_EQ(read.USEDESKTOP, 0);
    // Greying only blocks clicks. OK still saves the state of the box, so a choice is not lost
    // while the desktop is switched off.
    EXPECT_EQ(read.GRAYSCALE, 1) << "greyed boxes are still read";
    EXPECT_EQ(read.SHADE, 1);
    EXPECT_EQ(read.WALLPAPERONLY, 2);
    EXPECT_EQ(read.MARINE, 1);
    // The refused drag to 9 left the hidden slider at the default 5, and OK saved that.
    EXPECT_EQ(read.SectionMOVESPEED[0], 5);
}

TEST_F(DialogTest, TheThreeStateBoxCyclesThroughTheWallpaperChoices) {
    OpenSettings("[tolvi]\nWALLPAPERONLY=1\n");
    EXPECT_EQ(View(1002).check, 1);
    // The order is 1, 2, 0 and round again, so the two clicks that follow state 0 lead through 1
    // back to 2, which is what OK must write.
    ASSERT_TRUE(plat::user::Click(Control(1002)));
    EXPECT_EQ(View(1002).check, 2);
    ASSERT_TRUE(plat::user::Click(Control(1002)));
    EXPECT_EQ(View(1002).check, 0);
    ASSERT_TRUE(plat::user::Click(Control(1002)));
    ASSERT_TRUE(plat::user::Click(Control(1002)));
    Press(1);
    EXPECT_EQ(Reread().WALLPAPERONLY, 2);
}

TEST_F(DialogTest, OkWritesTheWholeModeListOfTheDisplay) {
    // The file has no [tolvi res] section, so the list must come from the display that start-up
    // makes for it.
    OpenSettings("[tolvi]\nFORCESIZE=1\nWIDTH=800\nHEIGHT=600\nCOLORBIT=32\n");
    ASSERT_NE(gDisplay.display, nullptr) << "the settings run made a display to list the modes";
    EXPECT_FALSE(plat::IsWindowVisible(gShell.MainWindow));

    std::vector<plat::dd::DisplayMode> modes;
    gDisplay.display->EnumDisplayModes([&modes](const plat::dd::DisplayMode& m) {
        modes.push_back(m);
        // Returning true keeps the enumeration going; false would end it after the first mode.
        return true;
    });
    std::vector<std::string> shown{"デスクトップに合わせる"};
    std::string written;
    int k = 0;
    for (const plat::dd::DisplayMode& m : modes) {
        const std::string text = std::to_string(m.width) + "x" + std::to_string(m.height) + "," +
                                 std::to_string(m.bitsPerPixel) + "bit";
        // The box leaves out 24-bit modes, but the file keeps them and the key number counts them
        // too. That is why two lists are built, and why the counter runs on for modes that are not
        // shown.
        if (m.bitsPerPixel != 24) shown.push_back(text);
        char key[16];
        std::snprintf(key, sizeof key, "res%02d", k++);
        written += std::string(key) + "=" + text + "\n";
    }
    // Without at least two modes besides the desktop item the comparisons below would prove
    // little.
    ASSERT_GT(shown.size(), 2u);
    EXPECT_EQ(View(1000).items, shown);
    EXPECT_EQ(Selected(1000), "800x600,32bit");

    Press(1);
    EXPECT_NE(Ini().find("[tolvi res]\n" + written), std::string::npos) << Ini();
    // The keys are written as "res00" while other tests supply "RES00", and this count shows that
    // the lower-case form is read back as well.
    EXPECT_EQ(Reread().ResolutionCount, static_cast<int>(modes.size()));
}

TEST_F(DialogTest, WithoutAnyModeListTheBoxStaysEmptyAndOkKeepsTheDisplaySettings) {
    // The fault must be set before the dialog opens, since the modes are asked for during
    // start-up.
    plat::dd::InjectedFaults().failEnumModes = true;
    OpenSettings("[tolvi]\nFORCESIZE=1\nFORCECOLORBIT=0\nWIDTH=720\nHEIGHT=400\nCOLORBIT=32\n");
    EXPECT_TRUE(View(1000).items.empty());
    // Even the desktop item is missing here, so nothing is selected. OK must then leave size,
    // depth and both switches as loaded; taking "no selection" for the desktop item would clear
    // FORCESIZE.
    EXPECT_EQ(View(1000).selected, -1);
    Press(1);
    const Settings read = Reread();
    EXPECT_EQ(read.FORCESIZE, 1);
    EXPECT_EQ(read.FORCECOLORBIT, 0);
    EXPECT_EQ(read.WIDTH, 720);
    EXPECT_EQ(read.HEIGHT, 400);
    EXPECT_EQ(read.COLORBIT, 32);
    EXPECT_EQ(read.ResolutionCount, 0);
}

TEST_F(DialogTest, OkWritesTheSettingsTheDialogDoesNotShowUnchanged) {
    OpenSettings(
        "[tolvi]\nWALLPAPERBLEND=75%\nFPSLIMITFRAME=24\nSAVEAVI=1\nCHECKMOUSE=0\nCHECKKEYBOARD=0\nSHOWCAUTION=0\n"
        "FPSLIMITER=1\nWAITVB=1\nSHOWFPS=1\n"
        "[Snow]\nSEPIA=0\nFRAME=0\nBLOWUP=0\nDIAMONDDUST=-1\n[MarineSnow]\nBLUE=0\nFRAME=1\nBLOWUP=1\nDIAMONDDUST=1\n");
    // The caption is built from FPSLIMITFRAME, so the box shows a number that the dialog offers no
    // way to change.
    EXPECT_EQ(View(1013).text, "24fpsに抑える");
    EXPECT_EQ(View(1013).check, 1);
    EXPECT_EQ(View(1007).check, 1);
    EXPECT_EQ(View(1023).check, 1);
    // One box is changed so that the test also proves that OK wrote the file; otherwise an
    // untouched file would pass every check below.
    ASSERT_TRUE(plat::user::Click(Control(1023)));
    Press(1);
    const Settings r = Reread();
    // The file holds a percentage and memory a fraction: 75% is read as 0.75 and has to survive
    // being written and read again.
    EXPECT_FLOAT_EQ(r.WALLPAPERBLEND, 0.75f);
    EXPECT_EQ(r.FPSLIMITFRAME, 24);
    EXPECT_EQ(r.SAVEAVI, 1);
    EXPECT_EQ(r.CHECKMOUSE, 0);
    EXPECT_EQ(r.CHECKKEYBOARD, 0);
    EXPECT_EQ(r.SHOWCAUTION, 0);
    EXPECT_EQ(r.SEPIA, 0);
    EXPECT_EQ(r.BLUE, 0);
    EXPECT_EQ(r.SectionFRAME[0], 0);
    EXPECT_EQ(r.SectionFRAME[1], 1);
    EXPECT_EQ(r.SectionBLOWUP[0], 0);
    EXPECT_EQ(r.SectionBLOWUP[1], 1);
    EXPECT_EQ(r.SectionDIAMONDDUST[0], -1);
    EXPECT_EQ(r.SectionDIAMONDDUST[1], 1);
    EXPECT_EQ(r.FPSLIMITER, 1);
    EXPECT_EQ(r.WAITVB, 1);
    EXPECT_EQ(r.SHOWFPS, 0) << "the one box clicked";
}

TEST_F(DialogTest, OkOnAnUnwritableFileSaysSoAndLeavesTheOldFile) {
    // The program's folder refuses the file and there is no home to keep a
    // user's copy in either.
    testsupport::PutFile(dir_ + "/nohome", "x");
    // HOME names a plain file, so no folder can be made beneath it. XDG_CONFIG_HOME is removed as
    // well, since it would offer another place for a user's copy.
    testsupport::ScopedEnv home("HOME", (dir_ + "/nohome").c_str());
    testsupport::ScopedEnv xdg("XDG_CONFIG_HOME", nullptr);
    const std::string ini = "[tolvi]\nSNOWNUM=2\n";
    OpenSettings(ini);
    Slide(1010, 9);
    // Set only now because OpenSettings has to write the ini first. Probing is switched back on
    // right after OK, before the ASSERT below could leave the test and keep the folder read-only
    // for later ones.
    plat::OverrideProgramFolderAccess(plat::ProgramFolderAccess::ReadOnly);
    Press(1);
    plat::OverrideProgramFolderAccess(plat::ProgramFolderAccess::Probe);
    EXPECT_EQ(Ini(), ini);
    ASSERT_EQ(Boxes().size(), 1u);
    EXPECT_EQ(Boxes()[0].text, "設定を保存できませんでした\r\n");
    EXPECT_EQ(Boxes()[0].title, "メッセージ");
    EXPECT_EQ(gInput.ExitStage, 2) << "the run ends after the box";
}

// Whole settings runs through the entry and the main loop, driven by the
// dialog actions the headless back end applies one per frame.
class DialogRunTest : public DialogTest {
protected:
    int Run(const std::string& ini, const std::string& actions) {
        WriteIni(ini);
        // SetDialogScript returns an empty result when it accepts the script, so a misspelt action
        // fails here and not as a puzzling result later.
        EXPECT_TRUE(plat::headless::SetDialogScript(actions).empty());
        // "/c" selects the settings run. The call returns only when the main loop has ended, so
        // the script must contain an action that closes the dialog.
        return ProcessEntry(nullptr, nullptr, "/c", 1);
    }
};

TEST_F(DialogRunTest, OkEnterCancelEscapeAndTheCloseButtonEndTheRun) {
    const std::string ini = "[tolvi]\nCPUUSE=8\n[tolvi res]\nRES00=640x480,16bit\n";
    // Each script moves the processor slider from 8 to 2 first, so the value in the file tells
    // whether the way out saved: OK and Return do, while Cancel, Escape and the close button do
    // not.
    const struct {
        const char* actions;
        bool saved;
    } cases[] = {
        {"slider 1005 2\npress 1\n", true},       {"slider 1005 2\nkey Return\n", true},
        {"slider 1005 2\npress 2\n", false},      {"slider 1005 2\nkey Escape\n", false},
        {"slider 1005 2\nclose\n", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.actions);
        EXPECT_EQ(Run(ini, c.actions), 0);
        EXPECT_TRUE(plat::headless::DialogScriptEnded());
        EXPECT_FALSE(gShell.DialogOpen);
        EXPECT_FALSE(plat::IsWindow(gShell.DialogWindow));
        EXPECT_FALSE(plat::IsWindow(gShell.MainWindow));
        // The file and the recorded frames are read before FreshProcess starts the next case from
        // a clean state.
        EXPECT_EQ(Reread().CPUUSE, c.saved ? 2 : 8);
        EXPECT_LT(plat::headless::Recorded().framePasses, 20) << "the run ends within a few frames";
        systest::FreshProcess();
        plat::SetWinIniPath(dir_ + "/win.ini");
    }
}

TEST_F(DialogRunTest, TheImeIsOnWhileTheDialogIsOpenAndTheCloseButtonTurnsItBack) {
    Run("", "close\n");
    // Off at the start of the run, on when the dialog opens and off again when it is closed; the
    // exact list also excludes repeated calls.
    EXPECT_EQ(plat::headless::Recorded().imeCalls, (std::vector<bool>{false, true, false}));
}

TEST_F(DialogRunTest, ActivatingTheProgramDoesNotCloseTheDialog) {
    WriteIni("");
    plat::headless::SetInputScript("0 activate 0\n0 activate 1\n");
    // Entry 2 belongs to the settings run, whose SceneState is 2. The replacement still calls
    // DialogFrame, so the dialog works as usual, and adds a check once the activation messages
    // have been delivered.
    gFrameRoutines[2] = [] {
        DialogFrame();
        if (plat::headless::InputEnded() && gShell.DialogOpen && !gShell.DialogCloseRequest) {
            plat::headless::TraceLine("still open");
            // No button is ever pressed in this run, so the routine has to end it. If activation
            // had closed the dialog, the trace line would never be written and the search below
            // would fail.
            EndRun();
        }
    };
    EXPECT_EQ(ProcessEntry(nullptr, nullptr, "/c", 1), 0);
    const auto& lines = plat::headless::TraceLines();
    EXPECT_NE(std::find_if(lines.begin(), lines.end(),
                           [](const std::string& l) { return l.find("still open") != std::string::npos; }),
              lines.end());
}

TEST_F(DialogRunTest, TheTraceHasALinePerControlAtTheEnd) {
    Run("[tolvi]\nWALLPAPERONLY=2\n[tolvi res]\nRES00=640x480,16bit\n", "slider 1010 7\nselect 1014 x3\npress 1\n");
    // Finish adds the lines about the controls to the trace, so it must come before the trace is
    // read.
    plat::headless::Finish(0);
    std::vector<std::string> controls;
    for (const std::string& line : plat::headless::TraceLines()) {
        const size_t at = line.find(" control ");
        // Cuts off whatever precedes the word "control", so the lines can be compared whole.
        if (at != std::string::npos) controls.push_back(line.substr(at + 1));
    }
    for (const char* wanted : {"control 1010 position 7", "control 1014 selected x3", "control 1002 checked 2",
                               "control 1000 selected 640x480,16bit", "control 1005 position 10"}) {
        // Three of these lines come from the script or the ini. The processor slider at 10 and the
        // selected mode come from default settings, since the ini sets neither CPUUSE nor a size.
        EXPECT_NE(std::find(controls.begin(), controls.end(), wanted), controls.end()) << wanted;
    }
    // The count is 11 + 7 + 2 = 20. Bars, labels and buttons get no line, so a control added to
    // the dialog may change this number.
    EXPECT_EQ(controls.size(), 20u) << "11 check boxes, 7 sliders and 2 lists";
}

}  // namespace
}  // namespace tolvi::shelltest
