// The preview in another program's window, run from the command line as the
// control panel starts it: half the snow, the picture copied into the host
// every frame, the still notice on a 24-bit display, the rests, and the ends
// of a preview (the host gone, no host at all, another window of the program).
#include <gtest/gtest.h>

#include <functional>

#include "platform/gdi/screen.hpp"
#include "platform/headless/records.hpp"
#include "platform/headless/virtual_clock.hpp"
#include "platform/window/window_manager.hpp"
#include "scene/flake_field.hpp"
#include "scene/scene_objects.hpp"
#include "tests/system/shell_fixture.hpp"

namespace tolvi::shelltest {
namespace {

// Starts the saver through ProcessEntry with a preview command line and a made-up host window,
// then judges it by the pixels that reach the host and the state left behind. CountedPreview wraps
// the real frame routine, counts the frame and calls gAfterFrame, which is where a test looks at
// the picture or ends the run while ProcessEntry is still busy. A host closed in the hook of frame
// N is noticed in the next frame, so the count ends at N + 1. The counter and the hook are shared
// by the tests and reset in SetUp.
constexpr plat::WindowId kHost = 77;
constexpr int kHostW = 160;
constexpr int kHostH = 120;

int gFrames = 0;
std::function<void(int)> gAfterFrame;

void CountedPreview() {
    PreviewFrame();
    ++gFrames;
    // The frame that notices the end is counted but gets no hook call, so hooks see only frames
    // after which the preview goes on.
    if (gAfterFrame && gInput.ExitStage == 0) gAfterFrame(gFrames);
}

void CloseHost() {
    plat::wm::RemoveForeignWindow(kHost);
    plat::DropWindowPixels(kHost);
}

// Row by row, so pixel (x, y) is at y * width + x. Empty once the host's pixels are dropped.
std::vector<plat::Colour> HostPicture() {
    std::vector<plat::Colour> out;
    const plat::PixelBuffer* pixels = plat::WindowPixels(kHost);
    if (pixels == nullptr) return out;
    for (int y = 0; y < pixels->height; ++y)
        for (int x = 0; x < pixels->width; ++x) out.push_back(pixels->ColourAt(x, y));
    return out;
}

// Reads the host-sized upper left part in the same order as HostPicture, so the two can be
// compared directly. Empty for a null surface or when no DC is given.
std::vector<plat::Colour> SurfacePicture(plat::dd::Surface* surface) {
    std::vector<plat::Colour> out;
    plat::gdi::Dc* dc = nullptr;
    if (surface == nullptr || surface->GetDC(&dc) != plat::dd::Result::Ok) return out;
    for (int y = 0; y < kHostH; ++y)
        for (int x = 0; x < kHostW; ++x) out.push_back(plat::gdi::GetPixel(dc, x, y));
    surface->ReleaseDC(dc);
    return out;
}

class PreviewTest : public ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        gFrames = 0;
        gAfterFrame = nullptr;
        gFrameRoutines[3] = CountedPreview;
    }
    void TearDown() override {
        // The hook may hold references to locals of the test that has just ended.
        gAfterFrame = nullptr;
        plat::DropWindowPixels(kHost);
        ShellTest::TearDown();
    }
    // The screen (one colour) and the host window with pixels of its own.
    void Screen(int depth, plat::Colour colour) {
        ASSERT_TRUE(plat::ResetScreen(640, 480, depth));
        plat::PixelBuffer& desktop = plat::Screen().desktop;
        for (int y = 0; y < 480; ++y)
            for (int x = 0; x < 640; ++x) desktop.SetColour(x, y, colour);
        // The number has to be the one in "/p 77", by which the preview finds its host.
        ASSERT_EQ(plat::wm::AddForeignWindow("", "", {0, 0, kHostW, kHostH}, kHost), kHost);
        ASSERT_TRUE(plat::SetWindowPixels(kHost, kHostW, kHostH));
    }
    // A preview run that the host ends after `frames` frames (0: the test's hook decides).
    int Run(const char* line, int frames) {
        // A hook that is already set wins and `frames` is then ignored, so such a hook has to end
        // the run itself unless the preview ends on its own.
        if (frames > 0 && !gAfterFrame) gAfterFrame = [frames](int n) {
            if (n == frames) CloseHost();
        };
        return ProcessEntry(nullptr, nullptr, line, 1);
    }
    static int HidesOfMain() {
        int n = 0;
        for (const auto& s : plat::headless::Recorded().shows)
            n += s.window == gShell.MainWindow && s.command == plat::ShowCommand::Hide;
        return n;
    }
};

// The preview count is SNOWNUM times SNOWNUMMULTI, halved and rounded down, but at least 1 unless
// it was 0: 5 gives 2, 1 stays 1, and 3 x 3 = 9 gives 4.
TEST_F(PreviewTest, ThePreviewShowsHalfTheSnowOnce) {
    const struct {
        int snowNum, multi, preview;
    } cases[] = {{5, 1, 2}, {1, 1, 1}, {0, 1, 0}, {3, 3, 4}, {1, 2, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.snowNum << " x " << c.multi);
        TearDown();
        SetUp();
        Screen(32, plat::Rgb(90, 90, 90));
        WriteIni("[tolvi]\r\nSNOWNUM=" + std::to_string(c.snowNum) + "\r\nSNOWNUMMULTI=" + std::to_string(c.multi) +
                 "\r\n");
        EXPECT_EQ(Run("/p 77", 3), 0);
        EXPECT_EQ(gFrames, 4);
        // A second halving would show here: 9 would end as 2 instead of 4.
        EXPECT_EQ(gSettings.SNOWNUM, c.preview) << "halved on the first frame only";
        // The halving stays in memory and the settings file keeps the user's number. The default
        // of -1 would reveal a missing key.
        EXPECT_EQ(plat::GetPrivateProfileInt("tolvi", "SNOWNUM", -1, dir_ + "/tolvi.ini"), c.snowNum);
    }
}

// Every frame moves the snow on the back surface and copies it whole into the
// host; the program's own window is hidden every frame.
TEST_F(PreviewTest, EveryFrameCopiesTheMovingSnowIntoTheHost) {
    Screen(32, plat::Rgb(90, 90, 90));
    WriteIni("[Snow]\r\nFRAME=0\r\n");
    constexpr int kFrames = 24;  // past the snow's fade-in
    std::vector<std::vector<plat::Colour>> shown;
    int differing = 0;
    gAfterFrame = [&](int n) {
        shown.push_back(HostPicture());
        EXPECT_EQ(shown.back(), SurfacePicture(gDisplay.back)) << "frame " << n;
        const std::vector<plat::Colour> background = SurfacePicture(gObjects[gScene.SceneBackground].surface);
        // Counts the pixels that differ from the bare background, on the last frame only, when the
        // snow has faded in.
        if (n == kFrames)
            for (size_t i = 0; i < background.size(); ++i) differing += shown.back()[i] != background[i];
        if (n == kFrames) CloseHost();
    };
    Run("/p 77", 0);
    ASSERT_EQ(shown.size(), static_cast<size_t>(kFrames));
    EXPECT_GT(differing, 50) << "snow lies on the background";
    EXPECT_NE(shown[kFrames - 2], shown[kFrames - 1]) << "the snow moves";
    EXPECT_EQ(gPreview.PreviewDepth, 32);
    // The 25th frame finds the host gone and adds no hide, hence 24 + 1.
    EXPECT_EQ(HidesOfMain(), kFrames + 1) << "the start-up's hide and one per frame";
    EXPECT_EQ(gShell.SceneState, 3);
}

// Below 10, CPUUSE adds 10 - CPUUSE short sleeps of as many milliseconds before the fixed rest of
// 20. So 7 gives three sleeps of 3, 0 gives ten of 10, and 10 gives none.
TEST_F(PreviewTest, TheRestFollowsTheProcessorShare) {
    const struct {
        int cpu;
        std::vector<uint32_t> sleeps;
    } cases[] = {
        {10, {20}},
        {0, {10, 10, 10, 10, 10, 10, 10, 10, 10, 10, 20}},
        {7, {3, 3, 3, 20}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.cpu);
        TearDown();
        SetUp();
        Screen(32, plat::Rgb(90, 90, 90));
        WriteIni("[tolvi]\r\nCPUUSE=" + std::to_string(c.cpu) + "\r\n");
        std::vector<uint32_t> second;
        gAfterFrame = [&](int n) {
            // Drops the sleeps of the start-up and the first frame, so that the list read at frame
            // 2 holds one frame's rest.
            if (n == 1) plat::headless::VirtualClockInstance().ClearSleeps();
            if (n == 2) second = plat::headless::VirtualClockInstance().Sleeps();
            if (n == 2) CloseHost();
        };
        Run("/p 77", 0);
        EXPECT_EQ(second, c.sleeps);
    }
}

// A 24-bit display: the desktop as it is, the two-line notice centred on it,
// white with a black outline, and nothing moves.
TEST_F(PreviewTest, ATwentyFourBitDisplayShowsTheStillNotice) {
    const plat::Colour grey = plat::Rgb(100, 110, 120);
    Screen(24, grey);
    std::vector<std::vector<plat::Colour>> shown;
    gAfterFrame = [&](int n) {
        shown.push_back(HostPicture());
        if (n == 4) CloseHost();
    };
    Run("/p 77", 0);
    ASSERT_EQ(shown.size(), 4u);
    EXPECT_EQ(gPreview.PreviewDepth, 24);
    EXPECT_EQ(shown[1], shown[0]);
    EXPECT_EQ(shown[3], shown[0]);

    const std::vector<plat::Colour>& p = shown[0];
    // The box starts inside out, so the first white pixel sets its four edges. Only white counts
    // for it; the black outline does not widen it.
    int left = kHostW, right = -1, top = kHostH, bottom = -1, white = 0, black = 0, other = 0;
    for (int y = 0; y < kHostH; ++y)
        for (int x = 0; x < kHostW; ++x) {
            const plat::Colour c = p[static_cast<size_t>(y * kHostW + x)];
            if (c == grey) continue;
            if (c == plat::Rgb(255, 255, 255)) {
                ++white;
                left = std::min(left, x), right = std::max(right, x);
                top = std::min(top, y), bottom = std::max(bottom, y);
            } else if (c == plat::Rgb(0, 0, 0)) {
                ++black;
            } else {
                ++other;
            }
        }
    // Without white pixels the box would still have its centre at 79.5 and 59.5, near enough to
    // pass the centring checks, so the count is tested by itself.
    EXPECT_GT(white, 40);
    EXPECT_GT(black, white / 2) << "the outline";
    EXPECT_NEAR((left + right) / 2.0, kHostW / 2.0, 3.0);
    EXPECT_NEAR((top + bottom) / 2.0, kHostH / 2.0, 3.0);
    EXPECT_GT(bottom - top, 16) << "two lines";
    EXPECT_LT(other, white) << "what is not the notice is the untreated desktop";
    EXPECT_EQ(p[0], grey);
    EXPECT_EQ(p[static_cast<size_t>(kHostH * kHostW - 1)], grey);
}

// Besides a lost host, a window with the saver's class and title ends the preview, whatever the
// case of the letters.
TEST_F(PreviewTest, ThePreviewEndsWhenItsHostOrAnotherWindowOfTheProgramAppears) {
    enum class End { HostCloses, NoNumber, SaverAppears, SaverAppearsInOtherCase };
    for (const End end : {End::HostCloses, End::NoNumber, End::SaverAppears, End::SaverAppearsInOtherCase}) {
        SCOPED_TRACE(static_cast<int>(end));
        TearDown();
        SetUp();
        Screen(32, plat::Rgb(90, 90, 90));
        gAfterFrame = [end](int n) {
            // Acting after frame 2 makes frame 3 the one that notices. With no host number the
            // first frame already ends the run, so this hook is not called.
            if (n != 2) return;
            if (end == End::HostCloses) CloseHost();
            if (end == End::SaverAppears) plat::wm::AddForeignWindow("DEFAULT", "tolvi", {0, 0, 9, 9});
            if (end == End::SaverAppearsInOtherCase) plat::wm::AddForeignWindow("default", "TOLVI", {0, 0, 9, 9});
        };
        EXPECT_EQ(Run(end == End::NoNumber ? "/p" : "/p 77", 0), 0);
        EXPECT_EQ(gFrames, end == End::NoNumber ? 1 : 3);
        EXPECT_EQ(gInput.ExitStage, 2);
        // However the preview ended, the host's DC and the display must be given up by the time
        // ProcessEntry returns.
        EXPECT_EQ(gShell.HostDC, nullptr);
        EXPECT_EQ(gDisplay.display, nullptr);
    }
}

}  // namespace
}  // namespace tolvi::shelltest
