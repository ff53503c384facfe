// A fresh process for the drawing library: records at their start values, a
// headless screen and main window, a virtual clock, a program folder of its
// own and a small table of built-in pictures.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "draw/display.hpp"
#include "draw/object_table.hpp"
#include "draw/objects.hpp"
#include "draw/text.hpp"
#include "platform/display/faults.hpp"
#include "platform/gdi/screen.hpp"
#include "platform/headless/records.hpp"
#include "platform/headless/virtual_clock.hpp"
#include "platform/system/files.hpp"
#include "platform/window/window.hpp"
#include "platform/window/window_backend.hpp"
#include "shell/shell_state.hpp"

namespace tolvi::drawtest {

// A 24-bit bottom-up BMP of `pixels` (0x00BBGGRR, row by row from the top).
inline std::vector<unsigned char> MakeBmp(int width, int height, const std::vector<plat::Colour>& pixels) {
    const int rowBytes = (width * 3 + 3) & ~3;
    const uint32_t dataSize = static_cast<uint32_t>(rowBytes * height);
    std::vector<unsigned char> out(54 + dataSize, 0);
    auto put16 = [&](size_t at, uint32_t v) {
        out[at] = v & 0xFF;
        out[at + 1] = v >> 8 & 0xFF;
    };
    auto put32 = [&](size_t at, uint32_t v) {
        put16(at, v & 0xFFFF);
        put16(at + 2, v >> 16);
    };
    out[0] = 'B';
    out[1] = 'M';
    put32(2, static_cast<uint32_t>(out.size()));
    put32(10, 54);
    put32(14, 40);
    put32(18, static_cast<uint32_t>(width));
    put32(22, static_cast<uint32_t>(height));
    put16(26, 1);
    put16(28, 24);
    put32(34, dataSize);
    for (int y = 0; y < height; ++y) {
        unsigned char* row = out.data() + 54 + static_cast<size_t>(height - 1 - y) * rowBytes;
        for (int x = 0; x < width; ++x) {
            const plat::Colour c = pixels[static_cast<size_t>(y) * width + x];
            row[x * 3] = static_cast<unsigned char>(plat::BlueOf(c));
            row[x * 3 + 1] = static_cast<unsigned char>(plat::GreenOf(c));
            row[x * 3 + 2] = static_cast<unsigned char>(plat::RedOf(c));
        }
    }
    return out;
}

inline std::vector<unsigned char> SolidBmp(int width, int height, plat::Colour colour) {
    return MakeBmp(width, height, std::vector<plat::Colour>(static_cast<size_t>(width) * height, colour));
}

// Raw pixel access through a lock.
inline uint32_t RawPixel(plat::dd::Surface* surface, int x, int y) {
    plat::dd::LockInfo info;
    if (surface->Lock(&info, true) != plat::dd::Result::Ok) return 0xDEADBEEF;
    uint32_t value = 0;
    const uint8_t* p = info.bits + static_cast<size_t>(y) * info.pitch + static_cast<size_t>(x) * (info.bitsPerPixel / 8);
    std::memcpy(&value, p, info.bitsPerPixel / 8);
    surface->Unlock();
    return value;
}

inline void SetRawPixel(plat::dd::Surface* surface, int x, int y, uint32_t value) {
    plat::dd::LockInfo info;
    ASSERT_EQ(surface->Lock(&info, true), plat::dd::Result::Ok);
    uint8_t* p = info.bits + static_cast<size_t>(y) * info.pitch + static_cast<size_t>(x) * (info.bitsPerPixel / 8);
    std::memcpy(p, &value, info.bitsPerPixel / 8);
    surface->Unlock();
}

// Fills a surface with f(x, y).
template <typename F>
void Paint(plat::dd::Surface* surface, F f) {
    plat::dd::LockInfo info;
    ASSERT_EQ(surface->Lock(&info, true), plat::dd::Result::Ok);
    const int bytes = info.bitsPerPixel / 8;
    for (int y = 0; y < info.height; ++y)
        for (int x = 0; x < info.width; ++x) {
            const uint32_t v = f(x, y);
            std::memcpy(info.bits + static_cast<size_t>(y) * info.pitch + static_cast<size_t>(x) * bytes, &v, bytes);
        }
    surface->Unlock();
}

class DrawFixture : public ::testing::Test {
protected:
    void SetUp() override {
        plat::wm::Reset();
        plat::SetWindowBackend(nullptr);
        plat::headless::Recorded() = plat::headless::Records{};
        plat::dd::ResetFaults();
        ASSERT_TRUE(plat::ResetScreen(1024, 768, 32));
        plat::headless::VirtualClockInstance().Set(10000);
        plat::SetClock(&plat::headless::VirtualClockInstance());

        gDisplay = DisplayState{};
        gPixelFormat = PixelFormat{};
        for (DrawObject& entry : gObjects) entry = DrawObject{};
        gKeyColor = 0;
        gShell = ShellState{};
        gInput = InputState{};
        gText = TextState{};
        gFpsMeter = FpsMeter{};
        gCpuMeter = CpuMeter{};

        char pattern[] = "/tmp/tolvi_draw_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir_ = pattern;
        plat::OverrideModuleFileName(dir_ + "/tolvi05.scr");

        resources_.clear();
        plat::gdi::SetBuiltinResources(kNoResources);

        ASSERT_TRUE(plat::RegisterWindowClass(plat::WindowClass{"DEFAULT", plat::DefWindowProc, "", false}));
        gShell.MainWindow = plat::CreateWindow("DEFAULT", "tolvi", plat::style::Popup, 0, 0, 640, 480);
        ASSERT_NE(gShell.MainWindow, 0u);
        plat::ShowWindow(gShell.MainWindow, plat::ShowCommand::Show);
    }

    void TearDown() override {
        ShutdownDisplay();
        ReleaseSoundAndFont();
        gDisplay = DisplayState{};
        plat::gdi::SetBuiltinResources(kNoResources);
        plat::OverrideModuleFileName("");
        plat::SetClock(nullptr);
        plat::dd::ResetFaults();
        std::error_code ignored;
        std::filesystem::remove_all(dir_, ignored);
    }

    // What the exit path releases after ShutdownDisplay.
    static void ReleaseSoundAndFont() {
        if (gDisplay.primarySound) gDisplay.primarySound->Release();
        if (gDisplay.sound) gDisplay.sound->Release();
        delete gDisplay.fontRecord;
        gDisplay.primarySound = nullptr;
        gDisplay.sound = nullptr;
        gDisplay.fontRecord = nullptr;
    }

    // Windowed set-up on the 32-bit desktop unless a test changes it first.
    void Windowed(int width = 640, int height = 480, int placement = 2) {
        gDisplay.FullScreen = false;
        ASSERT_EQ(voDraw::Screen(width, height, placement), 1);
    }

    void WriteFile(const std::string& name, const std::vector<unsigned char>& bytes) {
        std::ofstream out(dir_ + "/" + name, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }

    // Replaces the built-in pictures with these (name, bytes) pairs.
    void SetResources(std::vector<std::pair<std::string, std::vector<unsigned char>>> entries) {
        resources_ = std::move(entries);
        table_.clear();
        for (const auto& [name, bytes] : resources_) table_.push_back({name.c_str(), bytes.data(), bytes.size()});
        table_.push_back({nullptr, nullptr, 0});
        plat::gdi::SetBuiltinResources(table_.data());
    }

    const std::vector<plat::headless::BoxRecord>& Boxes() { return plat::headless::Recorded().boxes; }

    std::string dir_;

private:
    static constexpr plat::gdi::BuiltinResource kNoResources[] = {{nullptr, nullptr, 0}};
    std::vector<std::pair<std::string, std::vector<unsigned char>>> resources_;
    std::vector<plat::gdi::BuiltinResource> table_;
};

}  // namespace tolvi::drawtest
