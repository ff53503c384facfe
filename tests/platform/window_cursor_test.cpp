/*
 * Checks the cursor's display count, its clamped position and the record of cursor calls, all
 * against the 1024x768 screen of the headless back end. A move is limited by the screen and by the
 * clip in force, so tests set a clip first and then ask for positions outside it. The record holds
 * what was asked for; the trace holds what a user would have seen.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/window/window_backend.hpp"
#include "tests/platform/headless_support.hpp"

namespace plat::testing {
namespace {

using headless::CursorCall;
using headless::CursorCallKind;
using ::testing::ElementsAre;

class CursorTest : public HeadlessTest {};

TEST_F(CursorTest, ShowCursorMovesTheDisplayCountAndReturnsIt) {
    EXPECT_EQ(ShowCursor(false), -1);
    EXPECT_EQ(ShowCursor(false), -2);
    EXPECT_EQ(ShowCursor(true), -1);
    EXPECT_EQ(ShowCursor(true), 0);
    EXPECT_EQ(ShowCursor(true), 1);
    EXPECT_EQ(headless::Recorded().cursorCalls.size(), 5u);
    // Index 1 is the second hide: each entry stores the count after its own call.
    EXPECT_EQ(headless::Recorded().cursorCalls[1], (CursorCall{CursorCallKind::Hide, -2}));
    EXPECT_EQ(headless::Recorded().cursorCalls[4], (CursorCall{CursorCallKind::Show, 1}));
}

// Half of 1024x768.
TEST_F(CursorTest, TheCursorStartsInTheMiddleOfTheScreen) { EXPECT_EQ(GetCursorPos(), (Point{512, 384})); }

struct ClampCase {
    Point asked;
    Point got;
};

TEST_F(CursorTest, SetCursorPosKeepsTheCursorOnTheScreenAndInsideTheClip) {
    // The right and bottom edges lie outside the screen, so x = 1024 becomes 1023 while x = 1023
    // would be kept.
    const ClampCase free[] = {{{10, 20}, {10, 20}}, {{-5, -5}, {0, 0}}, {{5000, 5000}, {1023, 767}}, {{1024, 0}, {1023, 0}}};
    for (const ClampCase& c : free) {
        EXPECT_TRUE(SetCursorPos(c.asked.x, c.asked.y));
        EXPECT_EQ(GetCursorPos(), c.got);
    }
    const Rect clip{100, 200, 300, 400};
    ASSERT_TRUE(ClipCursor(&clip));
    // The clip is half-open as well: from 100 to 300 across, the last column allowed is 299. Each
    // axis is clamped alone, so (299, 199) changes only in y.
    const ClampCase clipped[] = {{{150, 250}, {150, 250}}, {{0, 0}, {100, 200}}, {{300, 400}, {299, 399}},
                                 {{299, 199}, {299, 200}}, {{-1000, 1000}, {100, 399}}};
    for (const ClampCase& c : clipped) {
        SetCursorPos(c.asked.x, c.asked.y);
        EXPECT_EQ(GetCursorPos(), c.got);
    }
    EXPECT_TRUE(ClipCursor(nullptr));
    SetCursorPos(0, 0);
    EXPECT_EQ(GetCursorPos(), (Point{0, 0}));
}

TEST_F(CursorTest, ClippingPullsTheCursorInsideAndStopsAtTheScreenEdge) {
    SetCursorPos(10, 10);
    // The clip reaches past the screen, so the limits become the part they share: 500 to 1023
    // across and 500 to 767 down.
    const Rect clip{500, 500, 2000, 2000};
    ASSERT_TRUE(ClipCursor(&clip));
    EXPECT_EQ(GetCursorPos(), (Point{500, 500}));
    SetCursorPos(5000, 5000);
    EXPECT_EQ(GetCursorPos(), (Point{1023, 767}));
    // This one shares no pixel with the screen and the next has no width; a clip that would leave
    // the cursor nowhere to be is refused.
    const Rect offScreen{2000, 2000, 3000, 3000};
    EXPECT_FALSE(ClipCursor(&offScreen));
    const Rect empty{600, 600, 600, 700};
    EXPECT_FALSE(ClipCursor(&empty));
    SetCursorPos(0, 0);
    EXPECT_EQ(GetCursorPos(), (Point{500, 500})) << "a refused clip leaves the old one";
}

TEST_F(CursorTest, OutsideMovesAreClampedLikeTheProgramsOwn) {
    const Rect clip{10, 10, 20, 20};
    ClipCursor(&clip);
    // The returned point is the clamped one, not the one asked for.
    EXPECT_EQ(wm::MoveCursorFromOutside(100, 0), (Point{19, 10}));
    EXPECT_EQ(GetCursorPos(), (Point{19, 10}));
}

TEST_F(CursorTest, CursorCallsAreRecordedAndTheVisibleOnesTraced) {
    const Rect clip{0, 0, 640, 480};
    ClipCursor(&clip);
    ClipCursor(&clip);  // the same clip again: nothing a user would notice
    SetCursorPos(700, 10);
    HideCursorShape();
    ClipCursor(nullptr);
    ClipCursor(nullptr);
    // The repeated clip, the repeated unclip and the shape change are all recorded, and SetPos
    // keeps the 700 that was asked for.
    EXPECT_THAT(headless::Recorded().cursorCalls,
                ElementsAre(CursorCall{CursorCallKind::Clip, 0, {}, clip}, CursorCall{CursorCallKind::Clip, 0, {}, clip},
                            CursorCall{CursorCallKind::SetPos, 0, {700, 10}}, CursorCall{CursorCallKind::HideShape},
                            CursorCall{CursorCallKind::Unclip}, CursorCall{CursorCallKind::Unclip}));
    // Six calls leave three lines: repeats and the hidden shape are not traced, and the position
    // is shown after clamping, 639 in place of 700.
    EXPECT_THAT(headless::TraceLines(),
                ElementsAre("0 cursor clip 0 0 640 480", "0 cursor pos 639 10", "0 cursor unclip"));
}

}  // namespace
}  // namespace plat::testing
