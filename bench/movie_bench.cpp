// What recording costs a frame: AddMovieFrame (capture of the work buffer and
// the compressor's work, with the file written to /tmp) per compressor, and
// the capture alone, at 640 x 480 and 1920 x 1080, 32 bits, snow moving.
// Compare with SceneFrame (scene_bench.cpp), the saver's own frame cost, and
// with RecordingFrame, whole frames while recording.
//
//   build/tolvi_bench --benchmark_filter='AddMovieFrame|CaptureFrame|RecordingFrame'
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "draw/display_state.hpp"
#include "movie/movie.hpp"
#include "platform/gdi/screen.hpp"
#include "platform/system/files.hpp"
#include "platform/window/window.hpp"
#include "scene/flake_sheets.hpp"
#include "scene/scene.hpp"
#include "scene/scene_objects.hpp"
#include "settings/settings.hpp"
#include "shell/shell.hpp"
#include "shell/shell_state.hpp"
#include "tests/system/fresh_process.hpp"

namespace tolvi {
namespace {

// Measures what recording adds to a saver run, by compressor and by screen size. StartRecordingRun
// brings up a full-screen saver scene in a temporary folder, each benchmark then starts a movie in
// its own way and times its loop, and EndRecordingRun closes the movie, ends the run and removes
// the folder. All of it works on the global settings, shell, scene and movie state, so a run must
// be ended before the next begins. The list's order gives the codec argument its meaning.
const char* const kCompressors[] = {"uncompressed", "utvideo", "huffyuv", "ffv1", "mjpeg", "msmpeg4"};

// A saver run with snow, prepared, its target the work buffer; the program
// (and so the movie) in a folder of its own.
std::string StartRecordingRun(int width, int height, bool prepare = true) {
    systest::FreshProcess();
    // A char array and not a pointer to a literal, since mkdtemp writes the chosen name over the
    // X's.
    char pattern[] = "/tmp/tolvi_bench_XXXXXX";
    const std::string dir = mkdtemp(pattern) != nullptr ? pattern : "/tmp";
    // The movie is created beside the program's file, so this places tolvi.avi where the size is
    // read later.
    plat::OverrideModuleFileName(dir + "/tolvi05.scr");
    plat::ResetScreen(width, height, 32);
    // Painted before CaptureDesktop below, which needs the finished picture. The gradients and the
    // x ^ y pattern give the compressors detail to work on, unlike a flat colour.
    plat::PixelBuffer& desktop = plat::Screen().desktop;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            desktop.SetColour(x, y, plat::Rgb(x * 255 / width, y * 255 / height, (x ^ y) & 0xFF));
    // The settings must be in place before StartScene.
    gSettings.FORCESIZE = 0;
    gSettings.COLORBIT = 32;
    gSettings.SNOWNUM = 5;
    gShell.runMode = RunMode::SaverRun;
    gDisplay.FullScreen = true;
    plat::RegisterWindowClass(plat::WindowClass{"DEFAULT", plat::DefWindowProc, "", false});
    gShell.MainWindow = plat::CreateWindow("DEFAULT", "tolvi", plat::style::Popup, 0, 0, width, height);
    plat::ShowWindow(gShell.MainWindow, plat::ShowCommand::Show);
    systest::CaptureDesktop();
    StartScene();
    // RecordingFrameBench stops here and lets its own first SceneFrame carry on from this point.
    if (!prepare) return dir;
    PrepareScene();
    gSheets.FadeCount = 0;
    // Possible only after PrepareScene, when the work buffer exists; the snow is then drawn to the
    // surface the movie captures.
    gDisplay.TargetSurface = gObjects[gScene.WorkBuffer].surface;
    return dir;
}

void EndRecordingRun(const std::string& dir) {
    // The movie is closed before its folder is removed.
    EndMovie();
    // Puts the real target back before EndRun, in place of the work buffer set at the start.
    if (gScene.SavedTarget != nullptr) gDisplay.TargetSurface = gScene.SavedTarget;
    EndRun();
    plat::OverrideModuleFileName("");
    // With an error code remove_all reports a failure instead of throwing, and it is ignored.
    std::error_code ignored;
    std::filesystem::remove_all(dir, ignored);
}

void AddMovieFrameBench(benchmark::State& state) {
    const int width = static_cast<int>(state.range(0)), height = static_cast<int>(state.range(1));
    const char* compressor = kCompressors[state.range(2)];
    state.SetLabel(compressor);
    const std::string dir = StartRecordingRun(width, height);
    // Set before StartMovie, so that the choice is there when the movie starts.
    setenv("TOLVI_COMPRESSOR", compressor, 1);
    if (gDisplay.TargetSurface == nullptr || StartMovie("tolvi.avi", gMovie.RecordRect, 1, 30) != 1) {
        state.SkipWithError("no movie");
        EndRecordingRun(dir);
        return;
    }
    for (auto _ : state) {
        // The snow moves between frames so that the compressor gets a changed picture each time,
        // but its cost is kept out of the figure.
        state.PauseTiming();
        SnowStep();
        state.ResumeTiming();
        if (AddMovieFrame(gMovie.RecordRect) != 1) state.SkipWithError("frame not written");
    }
    // Frames over processor time, as these benchmarks don't ask for real time.
    state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    // Read while the movie is still open, so it counts what has reached the file so far, headers
    // included.
    const auto bytes = std::filesystem::file_size(dir + "/tolvi.avi");
    // The max keeps the division valid when no frame was counted.
    state.counters["bytes_per_frame"] = static_cast<double>(bytes) / static_cast<double>(std::max<int>(gMovie.frameIndex, 1));
    EndRecordingRun(dir);
    unsetenv("TOLVI_COMPRESSOR");
}

void CaptureFrameBench(benchmark::State& state) {
    const int width = static_cast<int>(state.range(0)), height = static_cast<int>(state.range(1));
    const std::string dir = StartRecordingRun(width, height);
    if (StartMovie("tolvi.avi", gMovie.RecordRect, 0, 30) != 1) {
        state.SkipWithError("no movie");
        EndRecordingRun(dir);
        return;
    }
    for (auto _ : state) {
        // Starts each capture at the beginning of the buffer again, as no frame is passed on to a
        // compressor here.
        gMovie.writeOffset = 0;
        CaptureFrame(gMovie.RecordRect.left, gMovie.RecordRect.top, gMovie.RecordRect.right, gMovie.RecordRect.bottom);
        benchmark::DoNotOptimize(gMovie.buffer.data());
    }
    EndRecordingRun(dir);
}

// Whole saver frames while recording (snow, the movie, the notice, the
// presentation), unthrottled: what the 30 frames per second must fit in.
void RecordingFrameBench(benchmark::State& state) {
    const int width = static_cast<int>(state.range(0)), height = static_cast<int>(state.range(1));
    const char* compressor = kCompressors[state.range(2)];
    state.SetLabel(compressor);
    const std::string dir = StartRecordingRun(width, height, false);
    gSettings.SAVEAVI = 1;
    gSettings.CPUUSE = 10;
    gSettings.FPSLIMITER = 0;
    setenv("TOLVI_COMPRESSOR", compressor, 1);
    // The first frame runs untimed with the flag set, so its one-time work stays out of the loop;
    // recording must be on after it.
    gShell.FirstFrame = true;
    SceneFrame();
    gShell.FirstFrame = false;
    if (!gMovie.recording) {
        state.SkipWithError("no movie");
        EndRecordingRun(dir);
        return;
    }
    for (auto _ : state) SceneFrame();
    state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    EndRecordingRun(dir);
    unsetenv("TOLVI_COMPRESSOR");
}

// Two sizes for each of the six compressors make 12 runs. The index comes from the array's size,
// so a new entry is picked up by itself.
void Shapes(benchmark::internal::Benchmark* b) {
    for (int codec = 0; codec < static_cast<int>(std::size(kCompressors)); ++codec) {
        b->Args({640, 480, codec});
        b->Args({1920, 1080, codec});
    }
}

BENCHMARK(AddMovieFrameBench)
    ->Name("AddMovieFrame")
    ->ArgNames({"w", "h", "codec"})
    ->Apply(Shapes)
    ->Unit(benchmark::kMillisecond)
    ->MinTime(1.0);
BENCHMARK(RecordingFrameBench)
    ->Name("RecordingFrame")
    ->ArgNames({"w", "h", "codec"})
    ->Apply(Shapes)
    ->Unit(benchmark::kMillisecond)
    ->MinTime(1.0);
// Takes only a size, since no compressor is chosen and range(2) is not read.
BENCHMARK(CaptureFrameBench)
    ->Name("CaptureFrame")
    ->ArgNames({"w", "h"})
    ->Args({640, 480})
    ->Args({1920, 1080})
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tolvi
