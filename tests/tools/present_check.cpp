// Checks the desktop back end's presentation of changed blocks only: frames
// in which small blocks of the picture change (as flakes do), a frame without
// change and one that changes everything, shown frame by frame on a
// full-screen window; then the window is read back and compared with what a
// presentation of the whole last picture leaves there.
//
//   present_check WIDTH HEIGHT BITS FRAMES
//
// Exit code 0: the same pixels; 1: they differ (said on standard error);
// 2: the set-up failed. TOLVI_NO_SHM=1 and TOLVI_NO_RENDER=1 take the plain
// paths.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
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

uint32_t gState = 12345;
// The fixed seed makes every run draw the same blocks and colours. The product wraps at 32 bits,
// and the shift drops the low bits, which repeat soonest in such a generator. What remains is 24
// bits, enough for a colour.
uint32_t Next() {
    gState = gState * 1664525u + 1013904223u;
    return gState >> 8;
}

// XSync waits until the server has handled every request sent so far, so the image includes the
// last presentation. The area is the root window's size, which the full-screen window covers. The
// result can be null; otherwise the caller destroys it.
XImage* ReadBack(Window window) {
    XSync(plat::desktop::X().x, False);
    return XGetImage(plat::desktop::X().x, window, 0, 0, plat::desktop::X().rootWidth,
                     plat::desktop::X().rootHeight, AllPlanes, ZPixmap);
}

}  // namespace

// The same final picture is read from the window twice: once as the frame-by-frame updates left
// it, once after a forced full presentation. A block that was skipped or misplaced on the way
// shows up as a difference between the two.
int main(int argc, char** argv) {
    if (argc < 5) {
        std::fprintf(stderr, "usage: %s WIDTH HEIGHT BITS FRAMES\n", argv[0]);
        return 2;
    }
    const int width = std::atoi(argv[1]), height = std::atoi(argv[2]), bits = std::atoi(argv[3]);
    const int frames = std::atoi(argv[4]);
    std::string error;
    if (!plat::desktop::Start(plat::headless::ProcessEnvironment(), error)) {
        std::fprintf(stderr, "present_check: %s\n", error.c_str());
        return 2;
    }
    using namespace plat;
    RegisterWindowClass({"CHECK", Proc, "", false});
    const WindowId window = CreateWindow("CHECK", "check", style::Popup, 0, 0, GetSystemMetrics(Metric::CxScreen),
                                         GetSystemMetrics(Metric::CyScreen));
    ShowWindow(window, ShowCommand::Show);
    dd::Display* display = dd::CreateDisplay(-1);
    dd::Surface* primary = nullptr;
    dd::Surface* back = nullptr;
    dd::SurfaceDesc desc;
    desc.primary = true;
    // The back surface has the size of the requested mode, which may differ from the screen's; the
    // presenter then has to scale.
    dd::SurfaceDesc backDesc;
    backDesc.width = width;
    backDesc.height = height;
    // The order matters: the mode is set once the window holds the display exclusively, and the
    // surfaces are created in that mode. The chain stops at the first failure.
    if (!display || display->SetCooperativeLevel(window, true) != dd::Result::Ok ||
        display->SetDisplayMode(width, height, bits) != dd::Result::Ok ||
        display->CreateSurface(desc, &primary) != dd::Result::Ok ||
        display->CreateSurface(backDesc, &back) != dd::Result::Ok) {
        std::fprintf(stderr, "present_check: no %dx%dx%d display\n", width, height, bits);
        return 2;
    }
    // Shows the back surface as one frame, then empties the message queue before the next one is
    // drawn.
    auto show = [&] {
        primary->BltFast(0, 0, back, nullptr, 0);
        NoteFramePass();
        Message message;
        while (PeekMessage(message)) DispatchMessage(message);  // completion events come in
    };
    const Rect all{0, 0, width, height};
    // Gives every pixel a known colour first. The back surface is never cleared afterwards, so the
    // blocks pile up and an update lost early can still be seen at the end.
    back->ColorFill(&all, 0x123456, 0);
    show();
    for (int i = 0; i < frames; ++i) {
        // With 30 frames, frame 10 changes nothing and frame 15 changes everything. With 1 or 3
        // frames both fall on the same index and this branch takes it, so at least 4 are needed,
        // or 2, to get both.
        if (i == frames / 3) {
            show();  // nothing changed
            continue;
        }
        if (i == frames / 2) {
            back->ColorFill(&all, Next(), 0);  // everything changed
            show();
            continue;
        }
        for (int n = 0; n < 12; ++n) {
            const int w = 1 + static_cast<int>(Next() % 40), h = 1 + static_cast<int>(Next() % 40);
            // Keeps the block inside the picture: at width 640 and w = 40, x runs from 0 to 600.
            // Blocks are up to 40 pixels a side, so the picture must be at least 40 x 40 for the
            // divisor to stay positive.
            const int x = static_cast<int>(Next() % static_cast<uint32_t>(width - w + 1));
            const int y = static_cast<int>(Next() % static_cast<uint32_t>(height - h + 1));
            const Rect block{x, y, x + w, y + h};
            back->ColorFill(&block, Next(), 0);
        }
        show();
    }
    desktop::ShownWindow* shown = desktop::FullScreenWindow();
    if (!shown || !shown->presenter) {
        std::fprintf(stderr, "present_check: no full-screen window\n");
        return 2;
    }
    // Must be read before Invalidate and PresentNow, which paint over the result under test.
    XImage* frameByFrame = ReadBack(shown->xid);
    shown->presenter->Invalidate();
    // No new frame was drawn since the last show, so the request to present is raised by hand.
    desktop::X().presentWanted = true;
    desktop::PresentNow();
    XImage* whole = ReadBack(shown->xid);
    if (!frameByFrame || !whole) {
        std::fprintf(stderr, "present_check: the window cannot be read back\n");
        return 2;
    }
    // Counts every differing screen pixel but keeps the place of the first only, topmost and then
    // leftmost. Both images have the root window's size, so one pair of loops fits both.
    long differing = 0;
    int firstX = -1, firstY = -1;
    for (int y = 0; y < whole->height; ++y)
        for (int x = 0; x < whole->width; ++x)
            if (XGetPixel(frameByFrame, x, y) != XGetPixel(whole, x, y) && differing++ == 0) {
                firstX = x;
                firstY = y;
            }
    // Names the transfer and scaling paths actually used, as a match says nothing about the
    // others.
    std::printf("%dx%dx%d on %dx%d, %s, %s: %ld pixels differ", width, height, bits, desktop::X().rootWidth,
                desktop::X().rootHeight, shown->presenter->UsedShm() ? "MIT-SHM" : "XPutImage",
                shown->presenter->UsedRender() ? "scaled by XRender" : "not scaled by XRender", differing);
    if (differing) std::printf(", the first at (%d, %d)", firstX, firstY);
    std::printf("\n");
    // Frees the pixel data along with the image.
    XDestroyImage(frameByFrame);
    XDestroyImage(whole);
    back->Release();
    primary->Release();
    display->Release();
    DestroyWindow(window);
    desktop::Finish(0);
    return differing == 0 ? 0 : 1;
}
