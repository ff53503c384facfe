/*
 * Exercises a software display device through its public calls: listing devices and modes, setting
 * and restoring a mode, and answering faults. The fixture makes one display per test on a
 * simulated 320 x 240, 32-bit desktop, and results are read both from return codes and from the
 * shared state behind Screen() and CurrentDepth(). A mode can be set only after
 * SetCooperativeLevel has asked for full screen, so tests that set modes make that call first.
 * Faults are switched on through InjectedFaults() and act on calls made afterwards.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <tuple>
#include <vector>

#include "gdi_support.hpp"
#include "platform/display/display.hpp"
#include "platform/display/faults.hpp"

namespace plat::testing {
namespace {

using dd::Result;

class DisplayTest : public GfxTest {
protected:
    void SetUp() override {
        GfxTest::SetUp();
        display = dd::CreateDisplay(-1);
        ASSERT_NE(display, nullptr);
    }
    void TearDown() override {
        // The display may be null here, either because creation failed or because a test released
        // it early and cleared the pointer.
        if (display) display->Release();
        GfxTest::TearDown();
    }
    // Answers true to each mode so that the enumeration runs to its end; a false answer would stop
    // it.
    std::vector<std::tuple<int, int, int>> Modes() {
        std::vector<std::tuple<int, int, int>> modes;
        EXPECT_EQ(display->EnumDisplayModes([&](const dd::DisplayMode& m) {
            modes.emplace_back(m.width, m.height, m.bitsPerPixel);
            return true;
        }),
                  Result::Ok);
        return modes;
    }
    dd::Display* display = nullptr;
};

TEST_F(DisplayTest, OneSoftwareDeviceIsOffered) {
    std::vector<int> indexes;
    EXPECT_TRUE(dd::EnumerateDevices([&](const dd::DeviceInfo& d) {
        indexes.push_back(d.index);
        EXPECT_FALSE(d.description.empty());
        return true;
    }));
    EXPECT_EQ(indexes, std::vector<int>{0});
    dd::Display* byIndex = dd::CreateDisplay(0);
    ASSERT_NE(byIndex, nullptr);
    byIndex->Release();
    EXPECT_EQ(dd::CreateDisplay(1), nullptr);
    // Creation with -1 already worked in SetUp, so the null result below can only come from this
    // fault.
    dd::InjectedFaults().refuseCreate = true;
    EXPECT_EQ(dd::CreateDisplay(-1), nullptr);
}

TEST_F(DisplayTest, TheModeListHoldsTheStandardSizesAndTheDesktopsInThreeDepths) {
    const auto modes = Modes();
    // Seven sizes in three depths give 7 x 3 = 21 entries.
    EXPECT_EQ(modes.size(), 21u);  // six standard sizes and the 320 x 240 desktop
    for (auto [w, h] : {std::pair{640, 480}, {800, 600}, {1024, 768}, {1280, 720}, {1280, 1024}, {1920, 1080}, {320, 240}})
        for (int depth : {16, 24, 32})
            EXPECT_NE(std::find(modes.begin(), modes.end(), std::tuple{w, h, depth}), modes.end()) << w << "x" << h;
    ASSERT_TRUE(ResetScreen(1024, 768, 32));
    // 1024 x 768 is already one of the six standard sizes, so 6 x 3 = 18 entries remain.
    EXPECT_EQ(Modes().size(), 18u);  // the desktop's size is listed once
    int seen = 0;
    // The callback answers true at counts 1, 2 and 3 and false at 4, so a fifth call would show
    // that the stop was ignored.
    display->EnumDisplayModes([&](const dd::DisplayMode&) { return ++seen < 4; });
    EXPECT_EQ(seen, 4);
}

struct ModeCase {
    int width, height, depth;
    Result expected;
};

class SetModeTest : public DisplayTest, public ::testing::WithParamInterface<ModeCase> {};

TEST_P(SetModeTest, OnlyOfferedModesAreSet) {
    const ModeCase& c = GetParam();
    ASSERT_EQ(display->SetCooperativeLevel(1, true), Result::Ok);
    EXPECT_EQ(display->SetDisplayMode(c.width, c.height, c.depth), c.expected);
    // A refused mode must leave the screen untouched, so modeSet follows the expected result and
    // the depth stays at the desktop's 32.
    EXPECT_EQ(Screen().modeSet, c.expected == Result::Ok);
    if (c.expected == Result::Ok) {
        EXPECT_EQ(Screen().modeWidth, c.width);
        EXPECT_EQ(Screen().modeHeight, c.height);
        EXPECT_EQ(CurrentDepth(), c.depth);
    } else {
        EXPECT_EQ(CurrentDepth(), 32);
    }
}

// The accepted cases include the desktop's own 320 x 240. The refused ones each miss the list in
// one way: depths 8 and 15, a width one pixel too large, a zero size and negative sides.
INSTANTIATE_TEST_SUITE_P(Modes, SetModeTest,
                         ::testing::Values(ModeCase{640, 480, 16, Result::Ok}, ModeCase{640, 480, 24, Result::Ok},
                                           ModeCase{1920, 1080, 32, Result::Ok}, ModeCase{320, 240, 16, Result::Ok},
                                           ModeCase{640, 480, 8, Result::NoMode}, ModeCase{640, 480, 15, Result::NoMode},
                                           ModeCase{641, 480, 16, Result::NoMode}, ModeCase{0, 0, 16, Result::NoMode},
                                           ModeCase{-640, -480, 32, Result::NoMode}));

TEST_F(DisplayTest, ModesNeedFullScreenAndCanBeRefusedByDepth) {
    EXPECT_EQ(display->SetDisplayMode(640, 480, 16), Result::Failed);  // no cooperative level yet
    ASSERT_EQ(display->SetCooperativeLevel(1, false), Result::Ok);
    EXPECT_EQ(display->SetDisplayMode(640, 480, 16), Result::Failed);  // a window cannot change the mode
    ASSERT_EQ(display->SetCooperativeLevel(1, true), Result::Ok);
    // The fault refuses a single depth: 800 x 600 fails at 32 bits but still succeeds at 24.
    dd::InjectedFaults().refuseDepth = 32;
    EXPECT_EQ(display->SetDisplayMode(800, 600, 32), Result::NoMode);
    EXPECT_EQ(display->SetDisplayMode(800, 600, 24), Result::Ok);
    EXPECT_EQ(CurrentDepth(), 24);
    EXPECT_EQ(display->RestoreDisplayMode(), Result::Ok);
    EXPECT_FALSE(Screen().modeSet);
    EXPECT_EQ(CurrentDepth(), 32);
}

TEST_F(DisplayTest, ReleasingTheDisplayGivesTheDesktopModeBack) {
    ASSERT_EQ(display->SetCooperativeLevel(1, true), Result::Ok);
    ASSERT_EQ(display->SetDisplayMode(640, 480, 16), Result::Ok);
    display->Release();
    // Cleared so that TearDown does not release the same display a second time.
    display = nullptr;
    EXPECT_FALSE(Screen().modeSet);
}

TEST_F(DisplayTest, FaultsOfTheDisplayObject) {
    dd::InjectedFaults().refuseCooperativeLevel = true;
    EXPECT_EQ(display->SetCooperativeLevel(1, true), Result::Failed);
    dd::Caps driver, emulation;
    EXPECT_EQ(display->GetCaps(&driver, &emulation), Result::Ok);
    EXPECT_TRUE(driver.bltStretch);
    EXPECT_TRUE(emulation.bltStretch);
    EXPECT_FALSE(driver.has3D);
    EXPECT_FALSE(driver.device3D);
    dd::InjectedFaults().noBltStretch = true;
    // The second argument may be null when only the driver's capabilities are wanted.
    EXPECT_EQ(display->GetCaps(&driver, nullptr), Result::Ok);
    EXPECT_FALSE(driver.bltStretch);
    EXPECT_EQ(display->WaitForVerticalBlank(), Result::Ok);
    dd::InjectedFaults().failVerticalBlank = true;
    EXPECT_EQ(display->WaitForVerticalBlank(), Result::Failed);
    EXPECT_EQ(display->FlipToGDISurface(), Result::Ok);
    dd::ResetFaults();
    EXPECT_EQ(display->SetCooperativeLevel(1, true), Result::Ok);
}

}  // namespace
}  // namespace plat::testing
