// A fresh process for the drawing library: records at their start values, a
// 1024x768x32 screen and a main window with no window back end behind them,
// the virtual clock, a program folder of its own and a small table of
// built-in pictures.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "draw/display.hpp"
#include "draw/object_table.hpp"
#include "draw/objects.hpp"
#include "draw/text.hpp"
#include "platform/gdi/screen.hpp"
#include "platform/window/window.hpp"
#include "platform/window/window_backend.hpp"
#include "shell/shell_state.hpp"
#include "tests/support/bmp.hpp"
#include "tests/system/process_fixture.hpp"

namespace tolvi::drawtest {

using testsupport::Bmp24;
using testsupport::SolidBmp24;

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

class DrawFixture : public systest::ProcessFixture {
protected:
    void SetUp() override {
        ProcessFixture::SetUp();
        if (HasFatalFailure()) return;
        // The library alone: windows without a back end behind them, no built-in pictures.
        plat::SetWindowBackend(nullptr);
        SetTime(10000);
        plat::gdi::SetBuiltinResources(kNoResources);
        resources_.clear();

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
        ProcessFixture::TearDown();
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

    // Replaces the built-in pictures with these (name, bytes) pairs.
    void SetResources(std::vector<std::pair<std::string, std::vector<unsigned char>>> entries) {
        resources_ = std::move(entries);
        table_.clear();
        for (const auto& [name, bytes] : resources_) table_.push_back({name.c_str(), bytes.data(), bytes.size()});
        table_.push_back({nullptr, nullptr, 0});
        plat::gdi::SetBuiltinResources(table_.data());
    }

private:
    static constexpr plat::gdi::BuiltinResource kNoResources[] = {{nullptr, nullptr, 0}};
    std::vector<std::pair<std::string, std::vector<unsigned char>>> resources_;
    std::vector<plat::gdi::BuiltinResource> table_;
};

}  // namespace tolvi::drawtest
