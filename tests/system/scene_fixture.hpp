// A fresh saver process for the snow scene: every record at its start value,
// a headless desktop of a chosen picture, a main window, the virtual clock, a
// program folder of its own and the program's built-in pictures.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "draw/display.hpp"
#include "draw/display_state.hpp"
#include "draw/object_table.hpp"
#include "draw/objects.hpp"
#include "draw/text.hpp"
#include "effects/effects.hpp"
#include "movie/movie.hpp"
#include "platform/display/faults.hpp"
#include "platform/gdi/screen.hpp"
#include "platform/headless/headless.hpp"
#include "platform/headless/records.hpp"
#include "platform/headless/virtual_clock.hpp"
#include "platform/system/clock.hpp"
#include "platform/system/files.hpp"
#include "platform/system/priority.hpp"
#include "platform/window/window.hpp"
#include "platform/window/window_backend.hpp"
#include "platform/window/window_manager.hpp"
#include "resources/builtin.hpp"
#include "scene/flake_field.hpp"
#include "scene/flake_sheets.hpp"
#include "scene/overlay_state.hpp"
#include "scene/pacing.hpp"
#include "scene/scene.hpp"
#include "scene/scene_objects.hpp"
#include "settings/settings.hpp"
#include "shell/shell.hpp"
#include "shell/shell_state.hpp"
#include "tests/support/bmp.hpp"
#include "tests/system/process_fixture.hpp"

namespace tolvi::scenetest {

using testsupport::Bmp24;

// Pixels of a surface through one lock.
struct SurfacePixels {
    int width = 0;
    int height = 0;
    int bytes = 0;
    std::vector<uint8_t> data;  // rows packed, width * bytes each

    uint32_t Raw(int x, int y) const {
        uint32_t v = 0;
        std::memcpy(&v, data.data() + (static_cast<size_t>(y) * width + x) * bytes, bytes);
        return v;
    }
    bool operator==(const SurfacePixels&) const = default;
};

inline SurfacePixels ReadSurface(plat::dd::Surface* surface) {
    SurfacePixels out;
    plat::dd::LockInfo info;
    if (surface == nullptr || surface->Lock(&info, true) != plat::dd::Result::Ok) return out;
    out.width = info.width;
    out.height = info.height;
    out.bytes = info.bitsPerPixel >= 24 ? 4 : 2;
    out.data.resize(static_cast<size_t>(out.width) * out.height * out.bytes);
    for (int y = 0; y < info.height; ++y)
        std::memcpy(out.data.data() + static_cast<size_t>(y) * out.width * out.bytes,
                    info.bits + static_cast<size_t>(y) * info.pitch, static_cast<size_t>(out.width) * out.bytes);
    surface->Unlock();
    return out;
}

inline void SetSurfacePixel(plat::dd::Surface* surface, int x, int y, uint32_t value) {
    plat::dd::LockInfo info;
    ASSERT_EQ(surface->Lock(&info, true), plat::dd::Result::Ok);
    const int bytes = info.bitsPerPixel >= 24 ? 4 : 2;
    std::memcpy(info.bits + static_cast<size_t>(y) * info.pitch + static_cast<size_t>(x) * bytes, &value, bytes);
    surface->Unlock();
}

// Fills the whole surface with f(x, y).
inline void Paint(plat::dd::Surface* surface, const std::function<uint32_t(int, int)>& f) {
    plat::dd::LockInfo info;
    ASSERT_EQ(surface->Lock(&info, true), plat::dd::Result::Ok);
    const int bytes = info.bitsPerPixel >= 24 ? 4 : 2;
    for (int y = 0; y < info.height; ++y)
        for (int x = 0; x < info.width; ++x) {
            const uint32_t v = f(x, y);
            std::memcpy(info.bits + static_cast<size_t>(y) * info.pitch + static_cast<size_t>(x) * bytes, &v, bytes);
        }
    surface->Unlock();
}
inline void Paint(plat::dd::Surface* surface, uint32_t value) {
    Paint(surface, [value](int, int) { return value; });
}

inline SurfacePixels ReadObject(ObjectId id) { return ReadSurface(gObjects[id].surface); }

// 8-bit channels of a 32-bit X8R8G8B8 pixel as (red, green, blue).
inline plat::Colour Rgb32(uint32_t raw) { return plat::Rgb(raw >> 16 & 0xFF, raw >> 8 & 0xFF, raw & 0xFF); }

// A clock that stands still but for sleeps, and charges a frame's work: the
// first reading taken while the process runs at high priority (the frame's
// work start) sees the time before the work, every later one the time after.
class WorkClock final : public plat::Clock {
public:
    uint32_t Now() override { return static_cast<uint32_t>(NowMicros() / 1000); }
    uint64_t NowMicros() override {
        const bool high = plat::GetProcessPriority() == plat::PriorityClass::High;
        if (!high) {
            charged_ = false;
            return now_;
        }
        if (charged_) return now_;
        charged_ = true;
        const uint64_t before = now_;
        now_ += uint64_t{nextWork_()} * unit_;
        return before;
    }
    void Sleep(uint32_t ms) override {
        sleeps.push_back(ms);
        now_ += uint64_t{ms} * 1000;
    }
    void Set(uint32_t now) { now_ = uint64_t{now} * 1000; }
    uint32_t now() const { return static_cast<uint32_t>(now_ / 1000); }
    // The work time of each following frame, in milliseconds (or microseconds).
    void WorkTimes(std::function<uint32_t()> next, bool micros = false) {
        nextWork_ = std::move(next);
        unit_ = micros ? 1 : 1000;
    }
    std::vector<uint32_t> sleeps;

private:
    uint64_t now_ = 0;  // microseconds
    uint32_t unit_ = 1000;
    bool charged_ = false;
    std::function<uint32_t()> nextWork_ = [] { return 0u; };
};

class SceneFixture : public systest::ProcessFixture {
protected:
    void SetUp() override {
        ProcessFixture::SetUp();
        if (HasFatalFailure()) return;
        SetTime(100000);
        std::srand(7);

        // Quiet defaults for tests: 32 bits, no softening (so colours stay exact), no frame.
        gSettings.COLORBIT = 32;
        gSettings.SHADE = 0;
        gSettings.FRAME = 0;
        gSettings.FPSLIMITER = 0;
    }

    void TearDown() override {
        if (gDisplay.TargetSurface != gDisplay.back && gScene.SavedTarget != nullptr)
            gDisplay.TargetSurface = gScene.SavedTarget;
        ShutdownDisplay();
        ReleaseSound();
        delete gDisplay.fontRecord;
        gDisplay = DisplayState{};
        ProcessFixture::TearDown();
    }

    // The desktop: its size, depth and picture.
    void Desktop(int width, int height, int depth, const std::function<plat::Colour(int, int)>& picture) {
        ASSERT_TRUE(plat::ResetScreen(width, height, depth));
        plat::PixelBuffer& desktop = plat::Screen().desktop;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) desktop.SetColour(x, y, picture(x, y));
    }
    void Desktop(int width, int height, int depth, plat::Colour colour) {
        Desktop(width, height, depth, [colour](int, int) { return colour; });
    }

    // The start of a run as the process entry leaves it, then the scene's start-up.
    void Start(RunMode mode = RunMode::SaverRun) {
        gShell.runMode = mode;
        gDisplay.FullScreen = mode == RunMode::SaverRun;
        ASSERT_TRUE(plat::RegisterWindowClass(plat::WindowClass{"DEFAULT", plat::DefWindowProc, "", false}));
        const plat::Rect desktop = plat::GetWindowRect(plat::DesktopWindow());
        if (mode == RunMode::SaverRun) {
            gShell.MainWindow =
                plat::CreateWindow("DEFAULT", "tolvi", plat::style::Popup, 0, 0, desktop.right, desktop.bottom);
        } else {
            if (mode == RunMode::PreviewRun && gShell.HostWindow == 0)
                gShell.HostWindow = plat::wm::AddForeignWindow("", "", {0, 0, gSettings.WIDTH, gSettings.HEIGHT});
            gShell.ClientWidth = gSettings.WIDTH;
            gShell.ClientHeight = gSettings.HEIGHT;
            gShell.WindowFlags = 7;
            gShell.MainWindow = plat::CreateWindow("DEFAULT", "tolvi", plat::style::Caption, 0, 0,
                                                   gSettings.WIDTH + 16, gSettings.HEIGHT + 40);
        }
        ASSERT_NE(gShell.MainWindow, 0u);
        plat::ShowWindow(gShell.MainWindow, plat::ShowCommand::Show);
        gCapture.DesktopRect = desktop;
        if (gSettings.USEDESKTOP == 1 && gSettings.WALLPAPERONLY != 1) systest::CaptureDesktop();
        StartScene();
    }

    // The first frame of the saver scene as the main loop runs it.
    void FirstFrame() {
        gShell.FirstFrame = true;
        SceneFrame();
        gShell.FirstFrame = false;
    }

    plat::dd::Surface* Work() { return gObjects[gScene.WorkBuffer].surface; }
};

}  // namespace tolvi::scenetest
