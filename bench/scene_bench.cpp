// The snow scene's cost: a whole saver frame (restore, move, draw, present)
// unthrottled on the headless back end, a memcpy of one frame's bytes for
// scale, and the one-time preparation of the background and the sheets.
//
//   build/tolvi_bench --benchmark_filter='Scene|Present|FrameMemcpy'
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "draw/blit.hpp"
#include "draw/display.hpp"
#include "draw/display_state.hpp"
#include "platform/gdi/screen.hpp"
#include "platform/system/clock.hpp"
#include "platform/system/files.hpp"
#include "platform/window/window.hpp"
#include "scene/pacing.hpp"
#include "scene/scene.hpp"
#include "settings/settings.hpp"
#include "shell/shell.hpp"
#include "shell/shell_state.hpp"
#include "tests/system/fresh_process.hpp"

namespace tolvi {
namespace {

struct RunShape {
    int width, height, depth, flakeUnit;
    int frame;  // FRAME: 1 light, -1 dark, 0 none
    bool allFilters;
};

// A saver run up to the end of StartScene, on a desktop with some detail.
void StartRun(const RunShape& shape) {
    systest::FreshProcess();
    plat::OverrideModuleFileName("/nonexistent/tolvi05.scr");  // no pictures or settings beside it
    plat::ResetScreen(shape.width, shape.height, 32);
    plat::PixelBuffer& desktop = plat::Screen().desktop;
    for (int y = 0; y < shape.height; ++y)
        for (int x = 0; x < shape.width; ++x)
            desktop.SetColour(x, y, plat::Rgb(x * 255 / shape.width, y * 255 / shape.height, (x ^ y) & 0xFF));

    gSettings.FORCESIZE = 0;
    gSettings.COLORBIT = shape.depth;
    gSettings.SNOWNUM = shape.flakeUnit;
    gSettings.CPUUSE = 10;
    gSettings.FPSLIMITER = 0;
    gSettings.FRAME = shape.frame;
    gSettings.SHADE = shape.allFilters ? 1 : 0;
    gSettings.GRAYSCALE = shape.allFilters ? 1 : 0;

    gShell.runMode = RunMode::SaverRun;
    gDisplay.FullScreen = true;
    plat::RegisterWindowClass(plat::WindowClass{"DEFAULT", plat::DefWindowProc, "", false});
    gShell.MainWindow = plat::CreateWindow("DEFAULT", "tolvi", plat::style::Popup, 0, 0, shape.width, shape.height);
    plat::ShowWindow(gShell.MainWindow, plat::ShowCommand::Show);
    systest::CaptureDesktop();

    StartScene();
}

void EndRunQuietly() {
    if (gScene.SavedTarget != nullptr) gDisplay.TargetSurface = gScene.SavedTarget;
    EndRun();
    plat::SetClock(nullptr);
}

// Frames back to back as the main loop runs them, CPUUSE 10 and no limiter.
// The real clock lets the calibration measure the paths; the measured frames
// start once the fade-in is over.
void SceneFrameBench(benchmark::State& state) {
    const RunShape shape{static_cast<int>(state.range(0)), static_cast<int>(state.range(1)),
                         static_cast<int>(state.range(2)), static_cast<int>(state.range(3)), 1, false};
    StartRun(shape);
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

    for (auto _ : state) SceneFrame();

    const int bytes = shape.depth >= 24 ? 4 : 2;
    state.counters["frame_bytes"] = static_cast<double>(shape.width) * shape.height * bytes;
    state.counters["copy_path"] = gPacing.CopyPath;
    state.counters["back_by_rects"] = gPacing.BackByRects;
    state.counters["work_by_rects"] = gPacing.WorkByRects;
    state.counters["fade_left"] = gSheets.FadeCount;
    EndRunQuietly();
}

// The presentation alone (the work buffer blitted to the display), to tell the
// scene's own share of a frame from the display's.
void PresentBench(benchmark::State& state) {
    const RunShape shape{static_cast<int>(state.range(0)), static_cast<int>(state.range(1)),
                         static_cast<int>(state.range(2)), 5, 0, false};
    StartRun(shape);
    if (gDisplay.back == nullptr) {
        state.SkipWithError("no display");
        return;
    }
    for (auto _ : state) Present();
    EndRunQuietly();
}

// One frame's bytes moved by memcpy, the yardstick for a frame.
void FrameMemcpyBench(benchmark::State& state) {
    const size_t bytes = static_cast<size_t>(state.range(0)) * state.range(1) * (state.range(2) >= 24 ? 4 : 2);
    std::vector<uint8_t> from(bytes, 0x5A), to(bytes);
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), bytes);
        benchmark::DoNotOptimize(to.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bytes));
}

// PrepareScene with softening, gray and the frame on. Its six pauses of
// 10 ms pass on the virtual clock and are not in the figure.
void PrepareSceneBench(benchmark::State& state) {
    const RunShape shape{1920, 1080, 32, 5, static_cast<int>(state.range(0)), true};
    for (auto _ : state) {
        state.PauseTiming();
        StartRun(shape);
        state.ResumeTiming();
        PrepareScene();
        state.PauseTiming();
        EndRunQuietly();
        state.ResumeTiming();
    }
}

BENCHMARK(SceneFrameBench)
    ->Name("SceneFrame")
    ->ArgNames({"w", "h", "bits", "N"})
    ->Args({640, 480, 16, 5})
    ->Args({1920, 1080, 32, 5})
    ->Args({1920, 1080, 32, 100})
    ->Unit(benchmark::kMillisecond)
    ->MinTime(2.0);
BENCHMARK(PresentBench)
    ->Name("Present")
    ->ArgNames({"w", "h", "bits"})
    ->Args({640, 480, 16})
    ->Args({1920, 1080, 32})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(FrameMemcpyBench)
    ->Name("FrameMemcpy")
    ->ArgNames({"w", "h", "bits"})
    ->Args({640, 480, 16})
    ->Args({1920, 1080, 32})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(PrepareSceneBench)
    ->Name("PrepareScene")
    ->ArgNames({"frame"})
    ->Arg(1)
    ->Arg(-1)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);

}  // namespace
}  // namespace tolvi
