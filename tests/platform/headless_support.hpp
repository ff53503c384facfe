// Shared by the window and headless tests: a window class whose procedure
// logs every message, and a fixture that starts each test from a reset
// headless back end.
#pragma once

#include <gtest/gtest.h>

#include <vector>

#include "platform/headless/headless.hpp"
#include "platform/window/window.hpp"

namespace plat::testing {

struct Logged {
    WindowId window = 0;
    uint32_t message = 0;
    uintptr_t wparam = 0;
    intptr_t lparam = 0;
    bool operator==(const Logged&) const = default;
};

inline std::vector<Logged>& Log() {
    static std::vector<Logged> log;
    return log;
}

inline intptr_t LoggingProc(WindowId window, uint32_t message, uintptr_t wparam, intptr_t lparam) {
    Log().push_back({window, message, wparam, lparam});
    return DefWindowProc(window, message, wparam, lparam);
}

inline WindowClass ClassOf(const char* name, WindowProc proc) {
    WindowClass windowClass;
    windowClass.name = name;
    windowClass.proc = proc;
    return windowClass;
}

inline std::vector<uint32_t> LoggedMessages(WindowId window) {
    std::vector<uint32_t> out;
    for (const Logged& entry : Log()) {
        if (entry.window == window) out.push_back(entry.message);
    }
    return out;
}

// Takes every queued message (bounded, so a fault cannot hang the test).
inline std::vector<Message> Drain() {
    std::vector<Message> out;
    Message m;
    while (out.size() < 10000 && PeekMessage(m)) out.push_back(m);
    return out;
}

inline std::vector<uint32_t> Kinds(const std::vector<Message>& messages) {
    std::vector<uint32_t> out;
    for (const Message& m : messages) out.push_back(m.message);
    return out;
}

class HeadlessTest : public ::testing::Test {
protected:
    void SetUp() override {
        headless::Reset();
        Log().clear();
        ASSERT_TRUE(RegisterWindowClass(ClassOf("TEST", LoggingProc)));
    }
    void TearDown() override { headless::Reset(); }

    static WindowId Popup(int x = 0, int y = 0, int w = 1024, int h = 768) {
        return CreateWindow("TEST", "popup", style::Popup | style::SysMenu, x, y, w, h);
    }
    static WindowId Captioned(int x, int y, int w, int h, const char* title = "captioned") {
        return CreateWindow("TEST", title, style::Caption | style::SysMenu | style::MinimizeBox, x, y, w, h);
    }
};

}  // namespace plat::testing
