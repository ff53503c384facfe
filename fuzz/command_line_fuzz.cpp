// The program's entry on any command line, on the headless back end: the run
// mode comes from the character after the switch, and a preview's window
// number is "/" + one character + a decimal number that fits (anything else
// names no window). Each run ends at its first frame.

#include <cctype>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include "fuzz/scratch_folder.hpp"
#include "platform/system/files.hpp"
#include "platform/system/profile.hpp"
#include "platform/window/window_backend.hpp"
#include "tests/system/fresh_process.hpp"

namespace {

std::string gFolder;

void EndAtFirstFrame() {
    if (tolvi::gShell.HostDC != nullptr) {
        plat::gdi::ReleaseWindowDC(tolvi::gShell.HostWindow, tolvi::gShell.HostDC);
        tolvi::gShell.HostDC = nullptr;
    }
    tolvi::EndRun();
}

tolvi::RunMode ExpectedMode(const std::string& line) {
    if (line.empty()) return tolvi::RunMode::SettingsRun;
    if (line.size() >= 2 && (line[1] == 'c' || line[1] == 'C')) return tolvi::RunMode::SettingsRun;
    if (line.size() >= 2 && (line[1] == 'p' || line[1] == 'P')) return tolvi::RunMode::PreviewRun;
    return tolvi::RunMode::SaverRun;
}

// "/", any one character, blanks, an optional sign, digits: the number when
// it is 1..INT_MAX, else no window.
uint64_t ExpectedHost(const std::string& line) {
    if (line.size() < 2 || line[0] != '/') return 0;
    size_t i = 2;
    while (i < line.size() && std::isspace(static_cast<unsigned char>(line[i]))) ++i;
    bool negative = false;
    if (i < line.size() && (line[i] == '+' || line[i] == '-')) negative = line[i++] == '-';
    uint64_t value = 0;
    bool digits = false;
    for (; i < line.size() && line[i] >= '0' && line[i] <= '9'; ++i) {
        digits = true;
        value = value * 10 + static_cast<uint64_t>(line[i] - '0');
        if (value > INT_MAX) return 0;
    }
    return digits && !negative ? value : 0;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    const std::string folder = fuzzing::ScratchFolder("entry");
    gFolder = folder;
    // Small screens keep each run short.
    std::ofstream(gFolder + "/tolvi.ini") << "[tolvi]\r\nWIDTH=32\r\nHEIGHT=24\r\nSNOWNUM=1\r\n";
    plat::OverrideModuleFileName(gFolder + "/tolvi05.scr");
    plat::SetWinIniPath(gFolder + "/win.ini");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 64) return 0;
    const std::string line(reinterpret_cast<const char*>(data), strnlen(reinterpret_cast<const char*>(data), size));

    // A fresh process, as the system tests start one, on a small screen.
    plat::headless::Reset(48, 32, 32);
    plat::dd::ResetFaults();
    plat::gdi::ResetGdiFaults();
    plat::gdi::SetBuiltinResources(tolvi::kBuiltinBitmaps);
    std::srand(1);
    tolvi::systest::ResetRecords();
    for (tolvi::FrameRoutine& routine : tolvi::gFrameRoutines) routine = EndAtFirstFrame;
    const uint64_t host = ExpectedHost(line);
    plat::wm::AddForeignWindow("", "", {0, 0, 20, 16}, 1234);
    if (host != 0 && host != 1234) plat::wm::AddForeignWindow("", "", {0, 0, 20, 16}, static_cast<plat::WindowId>(host));

    if (tolvi::ProcessEntry(nullptr, nullptr, line.c_str(), 1) != 0) std::abort();

    const tolvi::RunMode mode = ExpectedMode(line);
    if (tolvi::DecideRunMode(line.c_str()) != mode || tolvi::gShell.runMode != mode) {
        std::fprintf(stderr, "'%s' ran mode %d\n", line.c_str(), static_cast<int>(tolvi::gShell.runMode));
        std::abort();
    }
    if (mode == tolvi::RunMode::PreviewRun && tolvi::gShell.HostWindow != host) {
        std::fprintf(stderr, "'%s' took window %llu, not %llu\n", line.c_str(),
                     static_cast<unsigned long long>(tolvi::gShell.HostWindow), static_cast<unsigned long long>(host));
        std::abort();
    }

    tolvi::EndRun();
    tolvi::systest::FreeCapture();
    tolvi::systest::ResetRecords();
    plat::headless::Reset(48, 32, 32);
    return 0;
}
