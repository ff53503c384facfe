// Shared by the GDI, display and text tests: a fixture that starts from a
// black desktop, no windows, no faults and nothing presented, and small
// helpers to make and read buffers.
#pragma once

#include <gtest/gtest.h>

#include "platform/display/faults.hpp"
#include "platform/gdi/faults.hpp"
#include "platform/gdi/gdi.hpp"
#include "platform/gdi/screen.hpp"
#include "platform/window/window.hpp"
#include "platform/window/window_backend.hpp"

namespace plat::testing {

inline intptr_t PlainProc(WindowId window, uint32_t message, uintptr_t wparam, intptr_t lparam) {
    return DefWindowProc(window, message, wparam, lparam);
}

class GfxTest : public ::testing::Test {
protected:
    void SetUp() override {
        wm::Reset();
        dd::ResetFaults();
        gdi::ResetGdiFaults();
        ASSERT_TRUE(ResetScreen(320, 240, 32));
        NotePresented(nullptr);
        WindowClass windowClass;
        windowClass.name = "GFXTEST";
        windowClass.proc = PlainProc;
        ASSERT_TRUE(RegisterWindowClass(windowClass));
    }
    void TearDown() override {
        NotePresented(nullptr);
        dd::ResetFaults();
        gdi::ResetGdiFaults();
        wm::Reset();
    }

    // A visible popup whose client area is exactly (x, y, x + w, y + h) on the screen.
    static WindowId Popup(int x, int y, int w, int h) {
        const WindowId id = CreateWindow("GFXTEST", "gfx", style::Popup, x, y, w, h);
        ShowWindow(id, ShowCommand::Show);
        return id;
    }
};

// A memory context holding a fresh DIB section of that layout.
struct MemoryCanvas {
    gdi::Dc* dc = nullptr;
    gdi::Bitmap* bitmap = nullptr;
    gdi::Bitmap* original = nullptr;
    MemoryCanvas(int w, int h, const PixelLayout& layout) {
        dc = gdi::CreateCompatibleDC(nullptr);
        bitmap = gdi::CreateDibSection(w, h, layout);
        original = gdi::SelectBitmap(dc, bitmap);
    }
    ~MemoryCanvas() {
        gdi::SelectBitmap(dc, original);
        gdi::DeleteBitmap(bitmap);
        gdi::DeleteDC(dc);
    }
    MemoryCanvas(const MemoryCanvas&) = delete;
    MemoryCanvas& operator=(const MemoryCanvas&) = delete;
    PixelBuffer& Pixels() { return *gdi::BitmapPixels(bitmap); }
};

}  // namespace plat::testing
