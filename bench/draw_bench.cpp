// Copies and the presentation of the drawing library, each beside a plain
// memcpy of the same number of bytes measured in the same run.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "draw/blit.hpp"
#include "draw/display.hpp"
#include "draw/object_table.hpp"
#include "draw/objects.hpp"
#include "platform/gdi/screen.hpp"
#include "platform/window/window.hpp"
#include "platform/window/window_backend.hpp"
#include "shell/shell_state.hpp"

namespace tolvi {
namespace {

// Times the drawing library on a full-screen display set up through the real entry points, and
// plain memory copies of the same size to judge it by. The display benchmarks first open a
// BenchDisplay, which fills the global shell, display and object state; the copy ones then make a
// source object and fill it with Pattern, and only the copies or presents run inside the timed
// loop. The state is global, so one BenchDisplay must be gone before the next is made, which its
// scope in the benchmark function ensures. Throughput is reported in bytes, so the figures can be
// read against the memcpy rows.
constexpr int kSprites = 1000;
constexpr int kSpriteSide = 9;

// A full-screen display of the given mode with its main window.
class BenchDisplay {
public:
    // The order matters: the window needs its class registered, and Screen needs the main window
    // and a cleared display state and object table. Without the reset, surfaces recorded by an
    // earlier benchmark would still be in the table.
    BenchDisplay(int width, int height, int depth) {
        plat::wm::Reset();
        plat::ResetScreen(1920, 1080, 32);
        plat::RegisterWindowClass(plat::WindowClass{"DEFAULT", plat::DefWindowProc, "", false});
        gShell.MainWindow = plat::CreateWindow("DEFAULT", "tolvi", plat::style::Popup, 0, 0, width, height);
        gDisplay = DisplayState{};
        gDisplay.FullScreen = true;
        gDisplay.DisplayDepth = depth;
        gDisplay.WaitVBlank = false;
        for (DrawObject& entry : gObjects) entry = DrawObject{};
        ok_ = voDraw::Screen(width, height, 1) == 1;
        // Set again after Screen, so that Present is timed with the flag off whatever the call
        // left in it.
        gDisplay.WaitVBlank = false;
    }
    // The sounds and the font record are freed before gDisplay is overwritten, since it holds the
    // only pointers used here to reach them. Likewise the window goes before gShell, which holds
    // its id.
    ~BenchDisplay() {
        ShutdownDisplay();
        if (gDisplay.primarySound) gDisplay.primarySound->Release();
        if (gDisplay.sound) gDisplay.sound->Release();
        delete gDisplay.fontRecord;
        gDisplay = DisplayState{};
        plat::DestroyWindow(gShell.MainWindow);
        gShell = ShellState{};
    }
    bool ok() const { return ok_; }

private:
    bool ok_ = false;
};

// Fills an object with a pattern in which one pixel in eight is the key (black).
void Pattern(ObjectId id) {
    plat::dd::Surface* surface = gObjects[id].surface;
    plat::dd::LockInfo info;
    // If the lock fails the object keeps its old contents and the benchmark still runs.
    if (surface->Lock(&info, true) != plat::dd::Result::Ok) return;
    for (int y = 0; y < info.height; ++y) {
        // Pitch is in bytes and may exceed width * 4, so each row is found through it. Pixels are
        // written as 32 bits, which fits because both callers open a 32-bit display.
        auto* row = reinterpret_cast<uint32_t*>(info.bits + static_cast<size_t>(y) * info.pitch);
        for (int x = 0; x < info.width; ++x) row[x] = (x + y) % 8 == 0 ? 0 : 0x00404040u + static_cast<uint32_t>(x ^ y);
    }
    surface->Unlock();
}

// A fixed seed gives the keyed, opaque and memcpy runs the same places in the same order.
std::vector<plat::Point> SpritePositions(int width, int height) {
    std::vector<plat::Point> points;
    uint32_t seed = 12345;
    for (int i = 0; i < kSprites; ++i) {
        seed = seed * 1103515245u + 12345u;
        // The shift leaves 24 bits, so the cast can't go negative, and the remainder keeps the
        // whole sprite on screen. For a width of 1920 the first x is 13884438 % 1911 = 1023, and
        // the largest possible is 1910, whose last column is 1918.
        const int x = static_cast<int>(seed >> 8) % (width - kSpriteSide);
        seed = seed * 1103515245u + 12345u;
        const int y = static_cast<int>(seed >> 8) % (height - kSpriteSide);
        points.push_back({x, y});
    }
    return points;
}

void FullScreenCopy(benchmark::State& state, bool keyed) {
    BenchDisplay display(1920, 1080, 32);
    if (!display.ok()) return state.SkipWithError("no display");
    const ObjectId id = voDraw::CreateObject(1920, 1079, 1);
    Pattern(id);
    // The display, the object and its pattern are ready by now, so only the copy is timed.
    for (auto _ : state) {
        if (keyed)
            CopyKeyed(0, 0, id, 0, 0, 1920, 1080);
        else
            CopyOpaque(0, 0, id, 0, 0, 1920, 1080);
        benchmark::ClobberMemory();
    }
    // The cast comes first so that the product is made in 64 bits. One pass counts 1920 * 1080 * 4
    // = 8294400 bytes, keyed pixels included.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * 1920 * 1080 * 4);
}

void CopyOpaque1920x1080x32(benchmark::State& state) { FullScreenCopy(state, false); }
void CopyKeyed1920x1080x32(benchmark::State& state) { FullScreenCopy(state, true); }

void SpriteCopies(benchmark::State& state, bool keyed) {
    BenchDisplay display(1920, 1080, 32);
    if (!display.ok()) return state.SkipWithError("no display");
    const ObjectId id = voDraw::CreateObject(kSpriteSide, kSpriteSide - 1, 1);
    Pattern(id);
    const std::vector<plat::Point> points = SpritePositions(1920, 1080);
    for (auto _ : state) {
        // One iteration is the whole batch of 1000 sprites, 1000 * 9 * 9 * 4 = 324000 bytes.
        for (const plat::Point& p : points) {
            if (keyed)
                CopyKeyed(p.x, p.y, id, 0, 0, kSpriteSide, kSpriteSide);
            else
                CopyOpaque(p.x, p.y, id, 0, 0, kSpriteSide, kSpriteSide);
        }
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kSprites * kSpriteSide * kSpriteSide * 4);
}

void CopyOpaque1000Sprites9x9(benchmark::State& state) { SpriteCopies(state, false); }
void CopyKeyed1000Sprites9x9(benchmark::State& state) { SpriteCopies(state, true); }

void PresentMode(benchmark::State& state, int width, int height, int depth) {
    BenchDisplay display(width, height, depth);
    if (!display.ok()) return state.SkipWithError("no display");
    for (auto _ : state) {
        // Nothing is drawn between calls, so the figure is the presentation alone.
        Present();
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * width * height * (depth / 8));
}

void Present640x480x16(benchmark::State& state) { PresentMode(state, 640, 480, 16); }
void Present1920x1080x32(benchmark::State& state) { PresentMode(state, 1920, 1080, 32); }

// The yardsticks: one memcpy of the same bytes, and for the sprites the same
// rows copied one by one to the same places.
void Memcpy(benchmark::State& state) {
    const size_t bytes = static_cast<size_t>(state.range(0));
    // Both buffers are written here, so their first page faults fall outside the timed loop.
    std::vector<uint8_t> from(bytes, 0x5A), to(bytes);
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), bytes);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bytes));
}

void MemcpySpriteRows(benchmark::State& state) {
    const int pitch = 1920 * 4;
    std::vector<uint8_t> target(static_cast<size_t>(pitch) * 1080);
    std::vector<uint8_t> sprite(kSpriteSide * kSpriteSide * 4, 0x5A);
    const std::vector<plat::Point> points = SpritePositions(1920, 1080);
    for (auto _ : state) {
        // The highest place is x 1910, y 1070: its last row is 1078 and ends at byte 7676 of 7680,
        // inside the target.
        for (const plat::Point& p : points)
            for (int row = 0; row < kSpriteSide; ++row)
                std::memcpy(target.data() + static_cast<size_t>(p.y + row) * pitch + p.x * 4u,
                            sprite.data() + row * kSpriteSide * 4, kSpriteSide * 4);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kSprites * kSpriteSide * kSpriteSide * 4);
}

// Each memcpy is registered after the copies it is compared with, and its Arg must equal the bytes
// those report per iteration.
BENCHMARK(CopyOpaque1920x1080x32)->Unit(benchmark::kMicrosecond);
BENCHMARK(CopyKeyed1920x1080x32)->Unit(benchmark::kMicrosecond);
BENCHMARK(Memcpy)->Name("Memcpy/1920x1080x32")->Arg(1920 * 1080 * 4)->Unit(benchmark::kMicrosecond);
BENCHMARK(CopyOpaque1000Sprites9x9)->Unit(benchmark::kMicrosecond);
BENCHMARK(CopyKeyed1000Sprites9x9)->Unit(benchmark::kMicrosecond);
BENCHMARK(Memcpy)->Name("Memcpy/1000x9x9x32")->Arg(kSprites * kSpriteSide * kSpriteSide * 4)->Unit(benchmark::kMicrosecond);
BENCHMARK(MemcpySpriteRows)->Unit(benchmark::kMicrosecond);
BENCHMARK(Present640x480x16)->Unit(benchmark::kMicrosecond);
BENCHMARK(Memcpy)->Name("Memcpy/640x480x16")->Arg(640 * 480 * 2)->Unit(benchmark::kMicrosecond);
BENCHMARK(Present1920x1080x32)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace tolvi
