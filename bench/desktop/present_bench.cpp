// The desktop back end's presentation on its own: a full-screen window, a
// display mode, and frames that change a band of 16 rows (`band`, the
// default) or every pixel (`whole`) of the picture each time, copied to the
// primary surface and presented as the main loop presents them. Prints the
// wall time and the processor time (this process, and the X server when its
// pid is given, else 0) per frame.
//
//   desktop_present_bench WIDTH HEIGHT BITS FRAMES [XSERVER_PID [band|whole]]
//
// TOLVI_NO_SHM=1 and TOLVI_NO_RENDER=1 take the plain paths.
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "platform/desktop/desktop.hpp"
#include "platform/desktop/presenter.hpp"
#include "platform/desktop/x11.hpp"
#include "platform/display/display.hpp"
#include "platform/headless/config.hpp"
#include "platform/window/window.hpp"

namespace {

intptr_t Proc(plat::WindowId window, uint32_t message, uintptr_t wparam, intptr_t lparam) {
    return plat::DefWindowProc(window, message, wparam, lparam);
}

double OwnCpuMs() {
    rusage use{};
    getrusage(RUSAGE_SELF, &use);
    return (use.ru_utime.tv_sec + use.ru_stime.tv_sec) * 1e3 + (use.ru_utime.tv_usec + use.ru_stime.tv_usec) / 1e3;
}

// utime + stime of a process, from /proc (clock ticks), in ms.
double ProcessCpuMs(long pid) {
    if (pid <= 0) return 0;
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    const size_t close = text.rfind(')');
    if (close == std::string::npos) return 0;
    unsigned long utime = 0, stime = 0;
    // Fields after the name: state is the 3rd; utime and stime the 14th and 15th.
    std::sscanf(text.c_str() + close + 2, "%*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %lu %lu", &utime, &stime);
    return (utime + stime) * 1000.0 / sysconf(_SC_CLK_TCK);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 5) {
        std::fprintf(stderr, "usage: %s WIDTH HEIGHT BITS FRAMES [XSERVER_PID]\n", argv[0]);
        return 2;
    }
    const int width = std::atoi(argv[1]), height = std::atoi(argv[2]), bits = std::atoi(argv[3]);
    const int frames = std::atoi(argv[4]);
    const long server = argc > 5 ? std::atol(argv[5]) : 0;
    const bool whole = argc > 6 && std::string(argv[6]) == "whole";
    std::string error;
    if (!plat::desktop::Start(plat::headless::ProcessEnvironment(), error)) {
        std::fprintf(stderr, "desktop_present_bench: %s\n", error.c_str());
        return 1;
    }
    using namespace plat;
    RegisterWindowClass({"BENCH", Proc, "", false});
    const WindowId window = CreateWindow("BENCH", "bench", style::Popup, 0, 0, GetSystemMetrics(Metric::CxScreen),
                                         GetSystemMetrics(Metric::CyScreen));
    ShowWindow(window, ShowCommand::Show);
    dd::Display* display = dd::CreateDisplay(-1);
    dd::Surface* primary = nullptr;
    dd::SurfaceDesc desc;
    desc.primary = true;
    if (!display || display->SetCooperativeLevel(window, true) != dd::Result::Ok ||
        display->SetDisplayMode(width, height, bits) != dd::Result::Ok ||
        display->CreateSurface(desc, &primary) != dd::Result::Ok) {
        std::fprintf(stderr, "desktop_present_bench: no %dx%dx%d display\n", width, height, bits);
        return 1;
    }
    dd::Surface* back = nullptr;
    dd::SurfaceDesc backDesc;
    backDesc.width = width;
    backDesc.height = height;
    if (display->CreateSurface(backDesc, &back) != dd::Result::Ok) return 1;
    // As the saver does: the frame is drawn behind, copied to the primary, presented.
    auto frame = [&](int i) {
        const int top = (i * 7) % (height - 16);
        const Rect band = whole ? Rect{0, 0, width, height} : Rect{0, top, width, top + 16};
        back->ColorFill(&band, static_cast<uint32_t>(i * 2654435761u), 0);
        primary->BltFast(0, 0, back, nullptr, 0);
        NoteFramePass();
    };
    for (int i = 0; i < 30; ++i) frame(i);
    XSync(desktop::X().x, False);
    const auto start = std::chrono::steady_clock::now();
    const double own0 = OwnCpuMs(), server0 = ProcessCpuMs(server);
    for (int i = 0; i < frames; ++i) frame(i);
    XSync(desktop::X().x, False);
    const double wall = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    const double own = OwnCpuMs() - own0, serverCpu = ProcessCpuMs(server) - server0;
    const desktop::ShownWindow* shown = desktop::FullScreenWindow();
    const bool shm = shown && shown->presenter && shown->presenter->UsedShm();
    const bool render = shown && shown->presenter && shown->presenter->UsedRender();
    std::printf("%dx%dx%d on %dx%d, %s, %s, %s changing: %.3f ms a frame (%.0f frames a second), "
                "cpu %.3f ms + X server %.3f ms a frame\n",
                width, height, bits, desktop::X().rootWidth, desktop::X().rootHeight, shm ? "MIT-SHM" : "XPutImage",
                width == desktop::X().rootWidth && height == desktop::X().rootHeight ? "unscaled"
                : render                                                             ? "scaled by XRender"
                                                                                     : "scaled in software",
                whole ? "every pixel" : "a band of 16 rows", wall / frames, frames * 1000.0 / wall, own / frames,
                serverCpu / frames);
    back->Release();
    primary->Release();
    display->Release();
    DestroyWindow(window);
    desktop::Finish(0);
    return 0;
}
