// What the mascot overlay adds to a saver frame (shown translucent, shown
// keyed, or not shown), and the cost of a preview frame in a small host
// window without its rest.
//
//   build/tolvi_bench --benchmark_filter='Overlay|PreviewFrame'
#include <benchmark/benchmark.h>

#include "draw/blit.hpp"
#include "draw/display.hpp"
#include "draw/display_state.hpp"
#include "platform/gdi/gdi.hpp"
#include "platform/gdi/screen.hpp"
#include "platform/system/clock.hpp"
#include "platform/system/files.hpp"
#include "platform/window/window.hpp"
#include "platform/window/window_manager.hpp"
#include "scene/overlay.hpp"
#include "scene/overlay_state.hpp"
#include "scene/pacing.hpp"
#include "scene/scene.hpp"
#include "settings/settings.hpp"
#include "shell/preview.hpp"
#include "shell/shell.hpp"
#include "shell/shell_state.hpp"
#include "tests/system/fresh_process.hpp"

namespace tolvi {
namespace {

void DesktopWithDetail(int width, int height) {
    plat::ResetScreen(width, height, 32);
    plat::PixelBuffer& desktop = plat::Screen().desktop;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            desktop.SetColour(x, y, plat::Rgb(x * 255 / width, y * 255 / height, (x ^ y) & 0xFF));
}

void CommonSettings() {
    gSettings.FORCESIZE = 0;
    gSettings.CPUUSE = 10;
    gSettings.FPSLIMITER = 0;
}

// shown: 0 not shown, 1 translucent (the first and last frames), 2 keyed;
// copy: the presentation path, 1 the copy path, 0 the direct one.
void OverlayFrameBench(benchmark::State& state) {
    const int width = static_cast<int>(state.range(0));
    const int height = static_cast<int>(state.range(1));
    const int shown = static_cast<int>(state.range(3));
    systest::FreshProcess();
    plat::OverrideModuleFileName("/nonexistent/tolvi05.scr");
    DesktopWithDetail(width, height);
    CommonSettings();
    gSettings.COLORBIT = static_cast<int>(state.range(2));
    gSettings.CHECKMOUSE = 0;
    gShell.runMode = RunMode::SaverRun;
    gDisplay.FullScreen = true;
    plat::RegisterWindowClass(plat::WindowClass{"DEFAULT", plat::DefWindowProc, "", false});
    gShell.MainWindow = plat::CreateWindow("DEFAULT", "tolvi", plat::style::Popup, 0, 0, width, height);
    plat::ShowWindow(gShell.MainWindow, plat::ShowCommand::Show);
    systest::CaptureDesktop();
    StartScene();
    if (gDisplay.back == nullptr) {
        state.SkipWithError("no display");
        return;
    }
    plat::SetClock(nullptr);
    gShell.FirstFrame = true;
    SceneFrame();
    gShell.FirstFrame = false;
    const uint32_t warmUpEnd = plat::TimeMs() + 5000;
    while ((gSheets.FadeCount > 0 || gPacing.CalibCount < 6) && plat::TimeMs() < warmUpEnd) SceneFrame();

    // One path and one way of restoring for all three, so that they differ
    // by the overlay alone.
    gPacing.CopyPath = state.range(4) != 0;
    gPacing.WorkByRects = true;
    gPacing.BackByRects = true;
    gPacing.CalibTimes[2] = gPacing.CalibTimes[4];
    const int count = shown == 1 ? 10 : shown == 2 ? 5 : 0;
    gOverlay.OverlayX = width / 2;
    gOverlay.OverlayY = height / 2;
    for (auto _ : state) {
        gOverlay.OverlayCount = count;  // each shown frame counts it down
        SceneFrame();
    }
    if (gScene.SavedTarget != nullptr) gDisplay.TargetSurface = gScene.SavedTarget;
    EndRun();
}

// The overlay's own work in a frame: its two shadows, its three pictures
// and the erase of its box from the background.
void OverlayDrawBench(benchmark::State& state) {
    const bool translucent = state.range(1) != 0;
    systest::FreshProcess();
    plat::OverrideModuleFileName("/nonexistent/tolvi05.scr");
    DesktopWithDetail(640, 480);
    CommonSettings();
    gSettings.COLORBIT = static_cast<int>(state.range(0));
    gSettings.CHECKMOUSE = 0;
    gShell.runMode = RunMode::SaverRun;
    gDisplay.FullScreen = true;
    plat::RegisterWindowClass(plat::WindowClass{"DEFAULT", plat::DefWindowProc, "", false});
    gShell.MainWindow = plat::CreateWindow("DEFAULT", "tolvi", plat::style::Popup, 0, 0, 640, 480);
    plat::ShowWindow(gShell.MainWindow, plat::ShowCommand::Show);
    systest::CaptureDesktop();
    StartScene();
    if (gDisplay.back == nullptr) {
        state.SkipWithError("no display");
        return;
    }
    gShell.FirstFrame = true;
    SceneFrame();
    gShell.FirstFrame = false;
    gDisplay.TargetSurface = gObjects[gScene.WorkBuffer].surface;
    gOverlay.OverlayX = 300;
    gOverlay.OverlayY = 200;
    for (auto _ : state) {
        gOverlay.OverlayCount = translucent ? 10 : 5;
        DrawOverlay();
        const plat::Rect box = OverlayBox();
        CopyOpaque(box.left, box.top, gScene.SceneBackground, box.left, box.top, box.right, box.bottom);
    }
    gDisplay.TargetSurface = gScene.SavedTarget;
    EndRun();
}

// A preview's frame in a host of w x h: the snow step and the copy into the
// host window. Its rest passes on the virtual clock and is not in the figure.
void PreviewFrameBench(benchmark::State& state) {
    const int width = static_cast<int>(state.range(0));
    const int height = static_cast<int>(state.range(1));
    systest::FreshProcess();
    plat::OverrideModuleFileName("/nonexistent/tolvi05.scr");
    DesktopWithDetail(1024, 768);
    CommonSettings();
    constexpr plat::WindowId kHost = 77;
    plat::wm::AddForeignWindow("", "", {0, 0, width, height}, kHost);
    plat::SetWindowPixels(kHost, width, height);
    gShell.runMode = RunMode::PreviewRun;
    gShell.HostWindow = kHost;
    gShell.HostDC = plat::gdi::GetWindowDC(kHost);
    gShell.ClientWidth = width;
    gShell.ClientHeight = height;
    gShell.WindowFlags = 7;
    gDisplay.FullScreen = false;
    gSettings.WIDTH = width;
    gSettings.HEIGHT = height;
    gSettings.FORCESIZE = 1;
    gSettings.FORCECOLORBIT = 0;
    plat::RegisterWindowClass(plat::WindowClass{"DEFAULT", plat::DefWindowProc, "", false});
    gShell.MainWindow = plat::CreateWindow("DEFAULT", "tolvi", plat::style::Caption, 0, 0, width + 16, height + 40);
    systest::CaptureDesktop();
    StartScene();
    gShell.FirstFrame = true;
    PreviewFrame();
    gShell.FirstFrame = false;
    if (gDisplay.back == nullptr) {
        state.SkipWithError("no display");
        return;
    }
    for (int i = 0; i < 20; ++i) PreviewFrame();  // past the fade-in

    for (auto _ : state) PreviewFrame();

    plat::gdi::ReleaseWindowDC(kHost, gShell.HostDC);
    gShell.HostDC = nullptr;
    EndRun();
    plat::DropWindowPixels(kHost);
}

BENCHMARK(OverlayFrameBench)
    ->Name("OverlayFrame")
    ->ArgNames({"w", "h", "bits", "shown", "copy"})
    ->ArgsProduct({{640}, {480}, {16}, {0, 1, 2}, {0, 1}})
    ->ArgsProduct({{1920}, {1080}, {32}, {0, 1, 2}, {0, 1}})
    ->Unit(benchmark::kMicrosecond)
    ->MinTime(1.0);
BENCHMARK(OverlayDrawBench)
    ->Name("OverlayDraw")
    ->ArgNames({"bits", "translucent"})
    ->ArgsProduct({{16, 32}, {0, 1}})
    ->Unit(benchmark::kMicrosecond)
    ->MinTime(0.5);
BENCHMARK(PreviewFrameBench)
    ->Name("PreviewFrame")
    ->ArgNames({"w", "h"})
    ->Args({200, 150})
    ->Unit(benchmark::kMicrosecond)
    ->MinTime(1.0);

}  // namespace
}  // namespace tolvi
