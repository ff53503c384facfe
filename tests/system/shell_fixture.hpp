// A fresh process for the shell: every record at its start value, the
// headless back end reset (1024x768x32 screen, virtual clock at 0), and a
// program folder of its own so tolvi.ini is read from there.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "draw/display.hpp"
#include "draw/display_state.hpp"
#include "movie/movie.hpp"
#include "platform/gdi/faults.hpp"
#include "platform/headless/headless.hpp"
#include "platform/system/files.hpp"
#include "platform/system/profile.hpp"
#include "platform/window/window.hpp"
#include "platform/window/window_backend.hpp"
#include "scene/overlay_state.hpp"
#include "scene/scene.hpp"
#include "settings/dialog.hpp"
#include "settings/settings.hpp"
#include "shell/preview.hpp"
#include "shell/shell.hpp"

namespace tolvi::shelltest {

class ShellTest : public ::testing::Test {
protected:
    void SetUp() override {
        plat::headless::Reset();
        plat::gdi::ResetGdiFaults();
        ResetRecords();
        char name[] = "/tmp/tolvi-shell-XXXXXX";
        dir_ = ::mkdtemp(name);
        plat::OverrideModuleFileName(dir_ + "/tolvi05.scr");
        plat::SetWinIniPath(dir_ + "/win.ini");
    }
    void TearDown() override {
        EndRun();  // whatever a test left set up is released
        FreeCapture();
        ResetRecords();
        plat::headless::Reset();
        plat::gdi::ResetGdiFaults();
        plat::OverrideModuleFileName("");
        plat::SetWinIniPath("");
        std::system(("rm -rf '" + dir_ + "'").c_str());
    }

    static void ResetRecords() {
        gShell = ShellState{};
        gInput = InputState{};
        gDisplay = DisplayState{};
        gSettings = Settings{};
        gOverlay = OverlayState{};
        gMovie = MovieState{};
        gFrameRoutines[0] = nullptr;
        gFrameRoutines[1] = SceneFrame;
        gFrameRoutines[2] = DialogFrame;
        gFrameRoutines[3] = PreviewFrame;
    }

    static void FreeCapture() {
        if (gCapture.dc != nullptr) {
            plat::gdi::SelectBitmap(gCapture.dc, gCapture.previousBitmap);
            plat::gdi::DeleteDC(gCapture.dc);
        }
        if (gCapture.bitmap != nullptr) plat::gdi::DeleteBitmap(gCapture.bitmap);
        gCapture = DesktopCapture{};
    }

    // The main window as the entry makes it for a saver run.
    plat::WindowId MakeMainWindow() {
        plat::RegisterWindowClass({"DEFAULT", WindowProcedure, "MAIN", true});
        gShell.MainWindow = plat::CreateWindow("DEFAULT", "tolvi", plat::style::Popup | plat::style::SysMenu, 0, 0,
                                               1024, 768);
        EXPECT_NE(gShell.MainWindow, 0u);
        return gShell.MainWindow;
    }

    // Takes every queued message.
    static std::vector<plat::Message> Drain() {
        std::vector<plat::Message> out;
        plat::Message m;
        while (plat::PeekMessage(m)) out.push_back(m);
        return out;
    }

    static int CountOf(const std::vector<plat::Message>& messages, uint32_t message) {
        int n = 0;
        for (const plat::Message& m : messages) n += m.message == message ? 1 : 0;
        return n;
    }

    void WriteIni(const std::string& text) const {
        std::ofstream out(dir_ + "/tolvi.ini", std::ios::binary | std::ios::trunc);
        out << text;
    }

    std::string dir_;
};

}  // namespace tolvi::shelltest
