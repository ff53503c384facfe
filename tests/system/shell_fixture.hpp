// A fresh process for the shell: every record at its start value, the
// headless back end reset (1024x768x32 screen, virtual clock at 0), and a
// program folder of its own so tolvi.ini and win.ini are read from there.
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
#include "tests/system/process_fixture.hpp"

namespace tolvi::shelltest {

using systest::ResetRecords;

class ShellTest : public systest::ProcessFixture {
protected:
    void SetUp() override {
        ProcessFixture::SetUp();
        if (HasFatalFailure()) return;
        plat::SetWinIniPath(dir_ + "/win.ini");
    }
    void TearDown() override {
        EndRun();  // whatever a test left set up is released
        systest::FreeCapture();
        ResetRecords();
        plat::headless::Reset();
        plat::SetWinIniPath("");
        ProcessFixture::TearDown();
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
};

}  // namespace tolvi::shelltest
