// Dialogs from templates: the controls' state and messages, the user's
// clicks and drags, the keys a dialog takes, and the dialog's life with its
// owner. Also the headless back end's dialog actions.
#include <cstring>
#include <string>
#include <vector>

#include "platform/headless/dialog_script.hpp"
#include "platform/window/dialog.hpp"
#include "tests/platform/headless_support.hpp"

namespace plat::testing {
namespace {

// One control of each kind the tests use. The order matters: a test finds the three-state box by
// its index 3 in the dialog's last state. Control 12 starts hidden so that input to it can be
// shown to be refused, and the text has -1 because no test looks it up.
constexpr DialogItem kItems[] = {
    {1, ControlKind::DefaultPushButton, "OK", 10, 80, 30, 14, 0},
    {2, ControlKind::PushButton, "Cancel", 50, 80, 30, 14, 0},
    {10, ControlKind::CheckBox, "two", 4, 4, 40, 10, 0},
    {11, ControlKind::ThreeStateCheckBox, "three", 4, 16, 40, 10, 0},
    {12, ControlKind::CheckBox, "hidden", 4, 28, 40, 10, item::Hidden},
    {20, ControlKind::Slider, "", 4, 40, 60, 20, item::AutoTicks},
    {21, ControlKind::ProgressBar, "", 4, 36, 60, 4, 0},
    {30, ControlKind::DropDownList, "", 4, 60, 60, 40, 0},
    {-1, ControlKind::Text, "label", 70, 4, 20, 8, 0},
};
// The item count is computed from the array, so a control added above is also expected by the
// tests that compare against itemCount.
constexpr DialogTemplate kTemplate = {7, "test", "face", 9, 100, 100, dialogstyle::Caption | dialogstyle::Center,
                                      kItems, sizeof kItems / sizeof kItems[0]};
// The null entry ends the table, which is handed over without a length.
const DialogTemplate* const kTable[] = {&kTemplate, nullptr};

// Global because the dialog procedure is a plain function and has no fixture to write to; SetUp
// must clear it or entries of an earlier test would remain.
std::vector<Logged> gDialogLog;
// Logs every message before answering 1 and never acts on a command, so pressing OK or Cancel
// leaves the dialog open for further checks.
intptr_t DialogLogProc(WindowId dialog, uint32_t message, uintptr_t wparam, intptr_t lparam) {
    gDialogLog.push_back({dialog, message, wparam, lparam});
    return 1;
}

// Gives each test a visible dialog made from template 7, with an owner and an empty message log.
class DialogModelTest : public HeadlessTest {
protected:
    void SetUp() override {
        HeadlessTest::SetUp();
        // The templates must be in place before CreateDialogParam looks for number 7.
        SetDialogTemplates(kTable);
        gDialogLog.clear();
        owner_ = Popup();
        dialog_ = CreateDialogParam(7, owner_, DialogLogProc, 42);
        ASSERT_NE(dialog_, 0u);
        ShowWindow(dialog_, ShowCommand::Show);
        // Cleared a second time to drop what creation and showing sent, so that a test's first
        // entry comes from its own action.
        gDialogLog.clear();
    }
    void TearDown() override {
        // Withdraws this file's templates so that later tests in the same process do not find
        // them.
        SetDialogTemplates(nullptr);
        HeadlessTest::TearDown();
    }
    WindowId Item(int id) const { return GetDlgItem(dialog_, id); }
    intptr_t Send(int id, uint32_t message, uintptr_t wparam = 0, intptr_t lparam = 0) const {
        return SendDlgItemMessage(dialog_, id, message, wparam, lparam);
    }
    // Reads the control's state directly instead of through a message. The check inside is an
    // EXPECT because ASSERT cannot be used in a function that returns a value; on failure the
    // default view is returned.
    ControlView View(int id) const {
        ControlView v;
        EXPECT_TRUE(ViewControl(Item(id), v));
        return v;
    }
    WindowId owner_ = 0;
    WindowId dialog_ = 0;
};

TEST_F(DialogModelTest, TheDialogIsMadeFromItsTemplate) {
    EXPECT_EQ(CreateDialogParam(8, owner_, DialogLogProc, 0), 0u) << "no such template";
    EXPECT_EQ(GetWindowText(dialog_), "test");
    EXPECT_EQ(DialogControls(dialog_).size(), kTemplate.itemCount);
    EXPECT_EQ(View(12).visible, false);
    EXPECT_EQ(GetDlgCtrlID(Item(20)), 20);
    const Rect outer = GetWindowRect(dialog_);
    // For a centred dialog the left and right edges add up to the screen's width. The tolerance of
    // 1 allows for an odd remainder: a width of 201 would start at 411 and end at 612, which adds
    // up to 1023.
    EXPECT_NEAR(outer.left + outer.right, 1024, 1) << "centred across";
    EXPECT_NEAR(outer.top + outer.bottom, 768, 1) << "centred down";
    // InitDialog is the first message and carries the parameter.
    gDialogLog.clear();
    // A second dialog is made from the same template because SetUp has already thrown away the
    // first one's messages. The 99 must come back as lparam of the very first entry.
    const WindowId second = CreateDialogParam(7, owner_, DialogLogProc, 99);
    ASSERT_FALSE(gDialogLog.empty());
    EXPECT_EQ(gDialogLog[0], (Logged{second, msg::InitDialog, 0, 99}));
}

TEST_F(DialogModelTest, RangedControlsKeepTheirPositionInsideTheRange) {
    const struct {
        // A position outside the range is pulled to the nearer end: 20 in 0 to 10 becomes 10, and
        // -3 in 1 to 4 becomes 1. The progress bar follows the same rule as the slider.
        int id, low, high, set, kept;
    } cases[] = {{20, 0, 10, 7, 7}, {20, 0, 10, 20, 10}, {20, 1, 4, -3, 1}, {21, 0, 10, 11, 10}, {21, 1, 4, 9, 4}};
    for (const auto& c : cases) {
        Send(c.id, ctl::SetRange, 0, MakeLParam(static_cast<uint32_t>(c.low), static_cast<uint32_t>(c.high)));
        // The cast turns -3 into a huge unsigned number, so the control has to read it back as
        // signed to end up at the low end and not the high one.
        Send(c.id, ctl::SetPos, static_cast<uintptr_t>(c.set));
        EXPECT_EQ(Send(c.id, ctl::GetPos), c.kept) << c.id << " set " << c.set;
    }
    EXPECT_TRUE(gDialogLog.empty()) << "the program's own changes notify nobody";
}

TEST_F(DialogModelTest, ChecksAcceptOnlyTheirStatesAndClicksCycleThem) {
    // The refused state leaves the box as it was, unchecked, and the same request to the
    // three-state box is accepted.
    Send(10, ctl::SetCheck, 2);
    EXPECT_EQ(Send(10, ctl::GetCheck), 0) << "a two-state box has no third state";
    Send(11, ctl::SetCheck, 2);
    EXPECT_EQ(Send(11, ctl::GetCheck), 2);

    std::vector<int> two, three;
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(user::Click(Item(10)));
        ASSERT_TRUE(user::Click(Item(11)));
        two.push_back(View(10).check);
        three.push_back(View(11).check);
    }
    // The two-state box starts at 0 and toggles. The three-state box starts at the 2 set above, so
    // its first click wraps round to 0.
    EXPECT_EQ(two, (std::vector<int>{1, 0, 1}));
    EXPECT_EQ(three, (std::vector<int>{0, 1, 2}));
    // Three rounds of two clicks make six commands; the SetCheck messages before them added none.
    ASSERT_EQ(gDialogLog.size(), 6u);
    // A click arrives as Command with the control's id in wparam and its window in lparam.
    EXPECT_EQ(gDialogLog[0], (Logged{dialog_, msg::Command, 10, static_cast<intptr_t>(Item(10))}));
    EXPECT_FALSE(user::SetCheck(Item(10), 2));
}

TEST_F(DialogModelTest, ADraggedSliderTellsTheDialogItsPosition) {
    Send(20, ctl::SetRange, 0, MakeLParam(0, 10));
    // With true the drag is still going on and only ThumbTrack is sent. The next call ends the
    // drag, which sends ThumbPosition and then EndScroll.
    ASSERT_TRUE(user::MoveSlider(Item(20), 4, true));
    ASSERT_TRUE(user::MoveSlider(Item(20), 15));
    EXPECT_EQ(View(20).pos, 10);
    const intptr_t slider = static_cast<intptr_t>(Item(20));
    // The position travels in the high word of wparam (the shift binds tighter than the |). The 15
    // is limited to 10 before the dialog hears of it, and EndScroll carries no position.
    EXPECT_EQ(gDialogLog, (std::vector<Logged>{{dialog_, msg::HScroll, scroll::ThumbTrack | 4 << 16, slider},
                                               {dialog_, msg::HScroll, scroll::ThumbPosition | 10 << 16, slider},
                                               {dialog_, msg::HScroll, scroll::EndScroll, slider}}));
}

TEST_F(DialogModelTest, ListsAddSelectAndCopyTextsSafely) {
    // The answer is the new item's index, counted from 0.
    EXPECT_EQ(Send(30, ctl::AddString, 0, reinterpret_cast<intptr_t>("first")), 0);
    EXPECT_EQ(Send(30, ctl::AddString, 0, reinterpret_cast<intptr_t>("second item")), 1);
    EXPECT_EQ(Send(30, ctl::GetCurSel), -1);
    // There is no item 5, so the call answers -1 and the list keeps having no selection.
    EXPECT_EQ(Send(30, ctl::SetCurSel, 5), -1);
    EXPECT_EQ(Send(30, ctl::GetCurSel), -1);
    // Seven bytes hold "second" and its terminating zero. The answer is still 11, the full length
    // of "second item", which lets a caller notice the cut.
    char small[7];
    TextBuffer buffer{small, sizeof small};
    EXPECT_EQ(Send(30, ctl::GetItemText, 1, reinterpret_cast<intptr_t>(&buffer)), 11);
    EXPECT_STREQ(small, "second") << "cut to the buffer";
    EXPECT_EQ(Send(30, ctl::GetItemText, 2, reinterpret_cast<intptr_t>(&buffer)), -1);

    ASSERT_TRUE(user::Select(Item(30), 1));
    EXPECT_EQ(Send(30, ctl::GetCurSel), 1);
    EXPECT_FALSE(user::Select(Item(30), 2));
    // Only the user's successful choice notifies the dialog. The program's own SetCurSel and the
    // refused Select leave no entry.
    ASSERT_EQ(gDialogLog.size(), 1u);
    // The low word is the control's id and the high word says what happened to it.
    EXPECT_EQ(gDialogLog[0].wparam, 30u | notify::SelChange << 16);
    // Emptying the list must also drop the selection, or it would point at an item that no longer
    // exists.
    Send(30, ctl::ResetContent);
    EXPECT_EQ(Send(30, ctl::GetCount), 0);
    EXPECT_EQ(Send(30, ctl::GetCurSel), -1);
}

TEST_F(DialogModelTest, HiddenOrDisabledControlsAndHiddenDialogsTakeNoInput) {
    EXPECT_FALSE(user::Click(Item(12)));
    // Disabling blocks the same click that succeeds once the control is enabled again.
    EnableWindow(Item(10), false);
    EXPECT_FALSE(user::Click(Item(10)));
    EXPECT_FALSE(IsWindowEnabled(Item(10)));
    EXPECT_TRUE(EnableWindow(Item(10), true)) << "answers that it was disabled";
    EXPECT_TRUE(user::Click(Item(10)));
    ShowWindow(Item(20), ShowCommand::Hide);
    EXPECT_FALSE(user::MoveSlider(Item(20), 3));
    // Control 1 is itself visible and enabled; hiding the dialog around it is enough to refuse the
    // click.
    ShowWindow(dialog_, ShowCommand::Hide);
    EXPECT_FALSE(user::Click(Item(1)));
    // The one entry is the click that got through. Neither the refused input nor the enabling and
    // hiding sent the dialog anything.
    EXPECT_EQ(gDialogLog.size(), 1u);
}

TEST_F(DialogModelTest, EnterAndEscapePressTheStandardButtons) {
    // A window of 0 stands for the dialog and anything else for the owner, because the real ids
    // are known only at run time. A command of 0 means that the key presses no button.
    const struct {
        WindowId window;
        uint32_t key;
        bool taken;
        uintptr_t command;
    } cases[] = {
        {0, vk::Return, true, kIdOk}, {0, vk::Escape, true, kIdCancel}, {0, 'A', true, 0}, {1, vk::Return, false, 0},
    };
    for (const auto& c : cases) {
        gDialogLog.clear();
        const Message m{c.window == 0 ? dialog_ : owner_, msg::KeyDown, c.key, 1};
        EXPECT_EQ(IsDialogMessage(dialog_, m), c.taken) << c.key;
        bool commanded = false;
        for (const Logged& l : gDialogLog) commanded = commanded || (l.message == msg::Command && l.wparam == c.command);
        EXPECT_EQ(commanded, c.command != 0) << c.key;
    }
    // Enter goes through the OK button's own state and does not send its command regardless.
    EnableWindow(Item(1), false);
    gDialogLog.clear();
    IsDialogMessage(dialog_, Message{dialog_, msg::KeyDown, vk::Return, 1});
    EXPECT_TRUE(gDialogLog.empty()) << "a disabled OK is not pressed by Enter";
}

TEST_F(DialogModelTest, DestroyingTheOwnerTakesTheDialogAndKeepsItsLastState) {
    Send(11, ctl::SetCheck, 2);
    // The id is fetched now because the dialog can no longer be asked for its controls once it is
    // gone.
    const WindowId check = Item(11);
    DestroyWindow(owner_);
    EXPECT_FALSE(IsWindow(dialog_));
    EXPECT_FALSE(IsWindow(check));
    EXPECT_TRUE(Dialogs().empty());
    // The controls' last state outlives the dialog, in template order, and includes the check set
    // just before the owner was destroyed.
    const std::vector<ControlView> last = LastDialogControls();
    ASSERT_EQ(last.size(), kTemplate.itemCount);
    EXPECT_EQ(last[3].id, 11);
    EXPECT_EQ(last[3].check, 2);
    bool ncDestroy = false;
    // The dialog went down with its owner, yet its procedure was still told so.
    for (const Logged& l : gDialogLog) ncDestroy = ncDestroy || l.message == msg::NcDestroy;
    EXPECT_TRUE(ncDestroy);
}

TEST_F(DialogModelTest, DialogActionsApplyAndBadLinesAreReportedByNumber) {
    std::vector<std::string> complaints;
    const auto actions = headless::ParseDialogScript(
        "# comment\ncheck 10 1\nslider 20 x\nselect 30 second item\nkey Tab\npress 1\nclose now\nwiggle\n", complaints);
    EXPECT_EQ(complaints, (std::vector<std::string>{
                              "TOLVI_DIALOG line 3: expected slider ID POS; skipped",
                              "TOLVI_DIALOG line 5: expected key Escape|Return; skipped",
                              "TOLVI_DIALOG line 7: expected close alone; skipped",
                              "TOLVI_DIALOG line 8: unknown action 'wiggle'; skipped",
                          }));
    ASSERT_EQ(actions.size(), 3u);
    // The text is the rest of the line, spaces included.
    EXPECT_EQ(actions[1].text, "second item");

    // The item has to be in the list before the action that selects it is applied.
    Send(30, ctl::AddString, 0, reinterpret_cast<intptr_t>("second item"));
    // An empty answer means that the action was applied.
    for (const auto& a : actions) EXPECT_EQ(headless::ApplyDialogAction(a, dialog_), "");
    EXPECT_EQ(View(10).check, 1);
    EXPECT_EQ(View(30).selected, 0);

    // These lines are well formed, so all three parse; what is wrong with them shows only when
    // they meet this dialog's controls and list items. The line numbers begin again at 1 for each
    // script.
    const auto wrong = headless::ParseDialogScript("check 99 1\nslider 10 3\nselect 30 nothing\n", complaints);
    ASSERT_EQ(wrong.size(), 3u);
    EXPECT_EQ(headless::ApplyDialogAction(wrong[0], dialog_), "TOLVI_DIALOG line 1: the dialog has no control 99");
    EXPECT_EQ(headless::ApplyDialogAction(wrong[1], dialog_), "TOLVI_DIALOG line 2: control 10 is not a slider");
    EXPECT_EQ(headless::ApplyDialogAction(wrong[2], dialog_), "TOLVI_DIALOG line 3: list 30 has no item 'nothing'");
}

}  // namespace
}  // namespace plat::testing
