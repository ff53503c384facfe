/*
 * Checks how message boxes, beeps, input-method switches and frame passes are answered and
 * recorded without a real screen. Each test makes its calls through the window service, then reads
 * headless::Recorded() or the trace lines, so the answer and the record are checked together.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "tests/platform/headless_support.hpp"

namespace plat::testing {
namespace {

using ::testing::ElementsAre;

class BoxesTest : public HeadlessTest {};

TEST_F(BoxesTest, MessageBoxesAreRecordedTracedAndAnsweredWithOk) {
    const WindowId owner = Popup();
    headless::VirtualClockInstance().Set(250);
    // "メッセージ" and "エラー発生" as the program passes them: CP932 bytes.
    const char* title = "\x83\x81\x83\x62\x83\x5A\x81\x5B\x83\x57";
    const char* text = "voDraw::Screen : \x83\x47\x83\x89\x81\x5B\x94\xAD\x90\xB6\r\n";
    const uint32_t style = mb::SystemModal | mb::IconWarning;
    EXPECT_EQ(MessageBox(owner, text, title, style), mb::IdOk);
    EXPECT_EQ(MessageBox(0, "", "", mb::Ok), mb::IdOk);

    const auto& boxes = headless::Recorded().boxes;
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0].owner, owner);
    EXPECT_EQ(boxes[0].text, text);
    EXPECT_EQ(boxes[0].title, title);
    EXPECT_EQ(boxes[0].style, style);
    EXPECT_EQ(boxes[0].timeMs, 250u);
    EXPECT_EQ(boxes[1].owner, 0u);
    // The record keeps the program's CP932 bytes, while the trace shows the text decoded and with
    // \r\n escaped. Both lines start with the virtual clock's 250, and the empty box leaves just
    // the separator.
    EXPECT_THAT(headless::TraceLines(),
                ElementsAre("250 box メッセージ | voDraw::Screen : エラー発生\\r\\n", "250 box  | "));
}

TEST_F(BoxesTest, TraceEscapesKeepEveryBoxOnOneLine) {
    // The literal is split before "e" because a hex escape takes every hex digit after it, so
    // \x7Fe would be read as one number.
    EXPECT_EQ(headless::EscapeForTrace("a\r\nb\tc\\d\x01\x7F" "e"), "a\\r\\nb\\tc\\\\d\\x01\\x7Fe");
    EXPECT_EQ(headless::EscapeForTrace("日本"), "日本");
}

TEST_F(BoxesTest, BeepsAreRecorded) {
    EXPECT_TRUE(MessageBeep(mb::IconWarning));
    EXPECT_TRUE(MessageBeep(0));
    EXPECT_THAT(headless::Recorded().beeps, ElementsAre(mb::IconWarning, 0u));
}

TEST_F(BoxesTest, EnableImeAnswersThePreviousState) {
    EXPECT_EQ(EnableIme(false), 1) << "the input method starts on";
    EXPECT_EQ(EnableIme(false), 0);
    EXPECT_EQ(EnableIme(true), 0);
    EXPECT_EQ(EnableIme(true), 1);
    // A call that changes nothing is recorded too.
    EXPECT_THAT(headless::Recorded().imeCalls, ElementsAre(false, false, true, true));
}

TEST_F(BoxesTest, FramePassesAreCounted) {
    NoteFramePass();
    NoteFramePass();
    EXPECT_EQ(headless::Recorded().framePasses, 2);
}

}  // namespace
}  // namespace plat::testing
