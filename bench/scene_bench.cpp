// The snow scene's cost: a whole saver frame (restore, move, draw, present)
// unthrottled on the headless back end, a memcpy of one frame's bytes for
// scale, and the one-time preparation of the background and the sheets.
//
//   build/tolvi_bench --benchmark_filter='SceneFrame'   (ratios to a cold and a warm memcpy in one run)
//   build/tolvi_bench --benchmark_filter='Scene|Present|FrameMemcpy'
#include <benchmark/benchmark.h>

#include <time.h>

#include <algorithm>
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

// A memcpy of one frame's bytes, per copy in microseconds: warm, between the
// same two buffers again and again (they stay in the caches), and cold,
// around a ring of buffers far larger than the caches, so that each copy
// reads and writes main memory.
double NowUs() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<double>(t.tv_sec) * 1e6 + static_cast<double>(t.tv_nsec) / 1e3;
}

struct MemcpyFigures {
    double warmUs = 0;
    double coldUs = 0;
};
double MicrosPerCopy(const std::vector<std::vector<uint8_t>>& ring, size_t bytes, int copies, bool sameBuffers) {
    auto& buffers = const_cast<std::vector<std::vector<uint8_t>>&>(ring);
    const double start = NowUs();
    for (int i = 0; i < copies; ++i) {
        const size_t from = sameBuffers ? 0 : static_cast<size_t>(i) % buffers.size();
        const size_t to = sameBuffers ? 1 : (from + 1) % buffers.size();
        std::memcpy(buffers[to].data(), buffers[from].data(), bytes);
        benchmark::DoNotOptimize(buffers[to].data());
        benchmark::ClobberMemory();
    }
    return (NowUs() - start) / copies;
}
MemcpyFigures MeasureMemcpy(size_t bytes) {
    constexpr size_t kRingBytes = size_t{256} << 20;
    const size_t count = std::max<size_t>(4, kRingBytes / bytes);
    std::vector<std::vector<uint8_t>> ring(count, std::vector<uint8_t>(bytes, 0x5A));
    const int warmCopies = static_cast<int>(std::max<size_t>(50, (size_t{2} << 30) / bytes / 8));
    // The best of a few rounds: the machine may be busy with other work.
    MemcpyFigures best{1e30, 1e30};
    for (int round = 0; round < 5; ++round) {
        best.warmUs = std::min(best.warmUs, MicrosPerCopy(ring, bytes, warmCopies, true));
        best.coldUs = std::min(best.coldUs, MicrosPerCopy(ring, bytes, static_cast<int>(count), false));
    }
    return best;
}

// Frames back to back as the main loop runs them, CPUUSE 10 and no limiter.
// The real clock lets the calibration measure the paths; the measured frames
// start once the fade-in and the calibration are over, on the path it chose.
// Beside them, in the same run, a cold and a warm memcpy of one frame.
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

    const double start = NowUs();
    for (auto _ : state) SceneFrame();
    const double frameUs =
        (NowUs() - start) / static_cast<double>(std::max<benchmark::IterationCount>(1, state.iterations()));

    const int bytes = shape.depth >= 24 ? 4 : 2;
    const size_t frameBytes = static_cast<size_t>(shape.width) * shape.height * bytes;
    const MemcpyFigures memcpyUs = MeasureMemcpy(frameBytes);
    state.counters["frame_us"] = frameUs;
    state.counters["cold_memcpy_us"] = memcpyUs.coldUs;
    state.counters["warm_memcpy_us"] = memcpyUs.warmUs;
    state.counters["x_cold"] = frameUs / memcpyUs.coldUs;
    state.counters["x_warm"] = frameUs / memcpyUs.warmUs;
    state.counters["frame_bytes"] = static_cast<double>(frameBytes);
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
