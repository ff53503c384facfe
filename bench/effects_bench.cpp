// The pixel effects at full-screen size, scalar and packed side by side:
// flake sprites drawn in one lock bracket (time per sprite), and whole-screen
// passes reported as a multiple of a memcpy of the same bytes in this run.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <ctime>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "draw/display_state.hpp"
#include "draw/object_table.hpp"
#include "effects/effects.hpp"
#include "platform/display/display.hpp"
#include "platform/gdi/screen.hpp"

namespace tolvi {
namespace {

// Measures the additive sprite drawing and the whole-screen effects at two colour depths, once by
// the scalar path and once by the packed one. Setup builds the surfaces and sprite places on first
// use and keeps them for the life of the process. Use then points the global pixel format, tables,
// path flags, target and object slots at the wanted depth, and must run before an effect is
// called. The benchmarks are registered by the initialiser of kRegistered, before main starts.
constexpr int kW = 1920, kH = 1080;
// Slots of the object table that Use fills with the sheet and the picture of the current depth.
constexpr ObjectId kSheet = 20, kPicture = 21;
// Masks, bit positions and largest channel values come first: 0xF800 >> 11 is 31. Both formats
// must agree with the layouts Setup gives its surfaces, or the effects would read the wrong bits.
constexpr PixelFormat kFormat565{0xF800, 0x07E0, 0x001F, 11, 5, 0, 31, 63, 31, 11, 6, 0};
constexpr PixelFormat kFormat8888{0x00FF0000, 0x0000FF00, 0x000000FF, 16, 8, 0, 255, 255, 255, 16, 8, 0};

// One target, one sprite sheet and one screen-sized picture per layout.
struct LayoutSet {
    plat::dd::Surface* target = nullptr;
    plat::dd::Surface* sheet = nullptr;
    plat::dd::Surface* picture = nullptr;
};

struct Bench {
    plat::dd::Display* display = nullptr;
    LayoutSet sets[2];  // 16, 32 bits
    // Index of the set whose depth the screen was last reset to; -1 until the first Use.
    int current = -1;
    std::vector<plat::Point> spots;     // spread over the whole screen
    std::vector<plat::Point> hotSpots;  // within 128 x 128: the target stays in cache
};

void FillSurface(plat::dd::Surface* s, bool sprites, std::mt19937& random) {
    plat::dd::LockInfo info;
    if (s->Lock(&info, true) != plat::dd::Result::Ok) return;
    const int bytes = info.bitsPerPixel / 8;
    std::uniform_int_distribution<uint32_t> any(1, 0xFFFFFF);
    for (int y = 0; y < info.height; ++y)
        for (int x = 0; x < info.width; ++x) {
            uint32_t v = any(random);
            if (sprites) {
                // Round flakes of 9 x 9 and 5 x 5 in the sheet's corner: corners keyed.
                const int cx = x < 9 ? 4 : 11, r2 = x < 9 ? 20 : 6;
                // The left flake has its centre at (4, 4), the right one at (11, 2), relative to
                // which the distance is taken.
                const int dx = x - cx, dy = y - (x < 9 ? 4 : 2);
                // Pixel (0, 0) is 16 + 16 = 32 from the centre, above 20, so it becomes the key 0;
                // (0, 2) is 16 + 4 = 20 and is kept. Kept channels lie between 0x40 and 0x7F, so a
                // kept pixel is not 0, even when cut to 16 bits.
                v = (dx * dx + dy * dy <= r2) ? 0x00404040 + (v & 0x3F3F3F) : 0;
            }
            if (bytes == 2) v &= 0xFFFF;
            // Copies the low bytes of the value on a little-endian machine, two or four of them by
            // depth.
            std::memcpy(info.bits + static_cast<size_t>(y) * info.pitch + static_cast<size_t>(x) * bytes, &v, bytes);
        }
    s->Unlock();
}

Bench& Setup() {
    static Bench bench;
    if (bench.display != nullptr) return bench;
    bench.display = plat::dd::CreateDisplay(-1);
    bench.display->SetCooperativeLevel(0, false);
    // The fixed seed repeats the same pictures and places from run to run.
    std::mt19937 random(7);
    for (int k = 0; k < 2; ++k) {
        // Index 0 is 16 bits and 1 is 32, the same order that Use relies on.
        const plat::PixelLayout layout = k == 0 ? plat::kLayout565 : plat::kLayoutX8R8G8B8;
        const auto make = [&](int w, int h) {
            plat::dd::SurfaceDesc desc;
            desc.width = w;
            desc.height = h;
            desc.layout = layout;
            plat::dd::Surface* s = nullptr;
            bench.display->CreateSurface(desc, &s);
            return s;
        };
        LayoutSet& set = bench.sets[k];
        set.target = make(kW, kH);
        // Wide enough for both flakes side by side: 9 + 5 = 14 columns of 16.
        set.sheet = make(16, 16);
        set.picture = make(kW, kH);
        FillSurface(set.target, false, random);
        FillSurface(set.sheet, true, random);
        FillSurface(set.picture, false, random);
    }
    // Places reach past the edges so that clipping is measured too: at x = -4, or at 1915, a
    // 9-wide sprite shows 5 columns.
    std::uniform_int_distribution<int> xs(-4, kW - 5), ys(-4, kH - 5);
    // The largest start is 419, so a 9-wide sprite ends at 427, the last column of the 128 from
    // 300.
    std::uniform_int_distribution<int> near(300, 300 + 128 - 9);
    // SpriteRun indexes these lists without a check, so they must hold at least the largest
    // registered count, 20000.
    for (int i = 0; i < 20000; ++i) {
        bench.spots.push_back({xs(random), ys(random)});
        bench.hotSpots.push_back({near(random), near(random)});
    }
    return bench;
}

void Use(int depth, bool packed) {
    Bench& bench = Setup();
    const int k = depth == 16 ? 0 : 1;
    if (bench.current != k) {
        // The screen is reset only when the depth changes; the surfaces in the sets are kept.
        plat::ResetScreen(kW, kH, depth);
        bench.current = k;
    }
    gPixelFormat = depth == 16 ? kFormat565 : kFormat8888;
    // The general tables are built once, while the 16-bit ones are rebuilt from the format just
    // set, so that line must stay above.
    if (!gEffectFlags.TablesReady) BuildPixelTables();
    BuildPixelTables16(gPixelFormat);
    // The path under test is forced here by setting both flags, instead of being left to a choice
    // made elsewhere.
    gEffectFlags.ProcessorChecked = true;
    gEffectFlags.PackedPath = packed;
    gDisplay.TargetSurface = bench.sets[k].target;
    gDisplay.ClipRect = plat::Rect{0, 0, kW, kH};
    gObjects[kSheet].surface = bench.sets[k].sheet;
    gObjects[kPicture].surface = bench.sets[k].picture;
}

void SpriteRun(benchmark::State& state, int depth, bool packed, int size, int count, bool hot) {
    Use(depth, packed);
    const std::vector<plat::Point>& spots = hot ? Setup().hotSpots : Setup().spots;
    // The 5 x 5 flake starts at column 9 of the sheet, so its source rectangle is 9 to 14 by 0 to
    // 5.
    const int left = size == 9 ? 0 : 9;
    for (auto _ : state) {
        // The lock is taken once for the batch, so its cost is spread over count sprites.
        if (BeginAddObject(kSheet) != 1) {
            state.SkipWithError("lock failed");
            break;
        }
        for (int i = 0; i < count; ++i) AddObjectLocked(spots[i].x, spots[i].y, kSheet, left, 0, left + size, size);
        EndAddObject(kSheet);
    }
    // Gives seconds per sprite: the count is multiplied by the iterations, divided by the time and
    // inverted. A batch of 1000 taking 50 us shows as 50 ns.
    state.counters["per_sprite"] = benchmark::Counter(static_cast<double>(count),
                                                      benchmark::Counter::kIsIterationInvariantRate |
                                                          benchmark::Counter::kInvert);
}

// <chrono> cannot be built with the system's CP932 literals.
double NowNanos() {
    std::timespec t{};
    std::timespec_get(&t, TIME_UTC);
    // Nanoseconds since 1970 are about 1.7e18, where a double moves in steps of 256. That is small
    // beside copies of megabytes, but too coarse for short ones.
    return static_cast<double>(t.tv_sec) * 1e9 + static_cast<double>(t.tv_nsec);
}

// Best of several copies of the screen's bytes, measured once per size.
double MemcpyNanos(size_t bytes) {
    static std::map<size_t, double> measured;
    if (auto it = measured.find(bytes); it != measured.end()) return it->second;
    std::vector<uint8_t> from(bytes, 1), to(bytes, 0);
    double best = 1e30;
    for (int round = 0; round < 30; ++round) {
        const double start = NowNanos();
        std::memcpy(to.data(), from.data(), bytes);
        benchmark::ClobberMemory();
        // The minimum drops rounds slowed by other work or by cold caches.
        best = std::min(best, NowNanos() - start);
    }
    benchmark::DoNotOptimize(to.data());
    return measured[bytes] = best;
}

using Pass = int (*)(int depth);
// Lambdas without captures convert to the plain pointer. Only ShadeRect picks its function by
// depth; the others are called alike for both, after Use has set the format and target.
const std::pair<const char*, Pass> kPasses[] = {
    {"ShadeRect", [](int depth) { return depth == 16 ? ShadeRect16(0, 0, kW, kH) : ShadeRect(0, 0, kW, kH); }},
    {"GrayObject", [](int) { return GrayObject(0, 0, kPicture, 0, 0, kW, kH); }},
    {"ScaleObjectRGB", [](int) { return ScaleObjectRGB(0, 0, 0.6f, 0.7f, 0.8f, kPicture, 0, 0, kW, kH); }},
    {"AddObject", [](int) { return AddObject(0, 0, kPicture, 0, 0, kW, kH); }},
    {"SubObject", [](int) { return SubObject(0, 0, kPicture, 0, 0, kW, kH); }},
    {"BlendObject", [](int) { return BlendObject(0, 0, 0.5f, kPicture, 0, 0, kW, kH); }},
};

void ScreenPass(benchmark::State& state, int depth, bool packed, Pass pass) {
    Use(depth, packed);
    // With a copy of 2 ms and a pass of 4 ms, x_memcpy below comes out as 2.
    const double copy = MemcpyNanos(static_cast<size_t>(kW) * kH * (depth / 8));
    // The target is not refilled between iterations or benchmarks.
    for (auto _ : state) benchmark::DoNotOptimize(pass(depth));
    // Time per pass divided by the copy's time.
    state.counters["x_memcpy"] = benchmark::Counter(copy * 1e-9, benchmark::Counter::kIsIterationInvariantRate |
                                                                     benchmark::Counter::kInvert);
    state.counters["memcpy_us"] = copy / 1000.0;
}

void Memcpy(benchmark::State& state, int depth) {
    const size_t bytes = static_cast<size_t>(kW) * kH * (depth / 8);
    std::vector<uint8_t> from(bytes, 1), to(bytes, 0);
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), bytes);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bytes));
}

// The constant exists only for the side effect of its initialiser.
[[maybe_unused]] const bool kRegistered = [] {
    for (int depth : {32, 16})
        for (int size : {9, 5})
            for (int count : {1000, 20000})
                for (bool packed : {false, true}) {
                    const std::string name = "AddObjectLocked/" + std::to_string(depth) + "bit/" + std::to_string(size) +
                                             "x" + std::to_string(size) + "/" + std::to_string(count) +
                                             (packed ? "/packed" : "/scalar");
                    // Captured by value, because the benchmark runs long after these loop
                    // variables are gone.
                    benchmark::RegisterBenchmark(name.c_str(), [=](benchmark::State& s) {
                        SpriteRun(s, depth, packed, size, count, false);
                    })->Unit(benchmark::kMicrosecond)->UseRealTime();
                }
    // The kernels alone, with every sprite inside a small square of the target.
    for (int depth : {32, 16})
        for (int size : {9, 5})
            for (bool packed : {false, true}) {
                const std::string name = "AddObjectLocked/" + std::to_string(depth) + "bit/" + std::to_string(size) + "x" +
                                         std::to_string(size) + "/1000/cached" + (packed ? "/packed" : "/scalar");
                benchmark::RegisterBenchmark(name.c_str(), [=](benchmark::State& s) {
                    // Same work as the 1000-sprite runs above, so the difference between them is
                    // the cost of reaching scattered memory and of clipping.
                    SpriteRun(s, depth, packed, size, 1000, true);
                })->Unit(benchmark::kMicrosecond)->UseRealTime();
            }
    for (int depth : {32, 16}) {
        benchmark::RegisterBenchmark(("Screen/" + std::to_string(depth) + "bit/memcpy").c_str(),
                                     [=](benchmark::State& s) { Memcpy(s, depth); })
            ->Unit(benchmark::kMicrosecond);
        // The name is joined at once, and only depth, packed and the function pointer are used
        // later.
        for (const auto& [name, pass] : kPasses)
            for (bool packed : {false, true})
                benchmark::RegisterBenchmark(
                    ("Screen/" + std::to_string(depth) + "bit/" + name + (packed ? "/packed" : "/scalar")).c_str(),
                    [=](benchmark::State& s) { ScreenPass(s, depth, packed, pass); })
                    ->Unit(benchmark::kMicrosecond)
                    ->UseRealTime();
    }
    return true;
}();

}  // namespace
}  // namespace tolvi
