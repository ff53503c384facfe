// Dialog 101, the settings dialog: every control with its id, kind, text and
// place in dialog units. The two pairs of speed sliders (1015/1016 over
// 1019/1020, 1017/1018 over 1021/1022) share their places; the dialog frame
// shows one pair at a time.
#include "resources/dialogs.hpp"

namespace tolvi {
namespace {

using plat::ControlKind;
namespace item = plat::item;

// Labels and group boxes share the id -1, so an id look-up cannot tell them apart; a control the
// program has to reach needs an id of its own. Each progress bar sits directly above its slider:
// 1004 covers y 48 to 56 and 1005 starts at 56, reaching 4 units further out on both sides. The
// four hidden controls, 1012, 1006, 1027 and 1028, all overlap the OK button, so showing one means
// moving it first.
constexpr plat::DialogItem kSettingsItems[] = {
    {1, ControlKind::DefaultPushButton, "OK", 112, 208, 32, 16, 0},
    {2, ControlKind::PushButton, "ｷｬﾝｾﾙ", 148, 208, 32, 16, 0},
    {-1, ControlKind::Text, "画面の大きさ", 8, 4, 39, 8, 0},
    {1000, ControlKind::DropDownList, "", 8, 16, 80, 124, item::AutoHScroll},
    {-1, ControlKind::GroupBox, "CPU使用量（目安）", 8, 36, 80, 60, 0},
    {1004, ControlKind::ProgressBar, "", 16, 48, 64, 8, 0},
    {1005, ControlKind::Slider, "", 12, 56, 72, 20, item::AutoTicks},
    {1013, ControlKind::CheckBox, "30fpsに抑える", 16, 80, 57, 10, 0},
    {-1, ControlKind::GroupBox, "背景", 8, 100, 80, 64, 0},
    {1001, ControlKind::CheckBox, "デスクトップを使用", 16, 112, 70, 10, 0},
    {1008, ControlKind::CheckBox, "白黒にする", 20, 124, 49, 10, 0},
    {1002, ControlKind::ThreeStateCheckBox, "壁紙のみ", 20, 136, 43, 10, 0},
    {1003, ControlKind::CheckBox, "ぼかす", 20, 148, 37, 10, 0},
    {1007, ControlKind::CheckBox, "垂直同期を合わせる", 12, 168, 75, 10, 0},
    {1023, ControlKind::CheckBox, "FPS表示", 12, 180, 42, 10, 0},
    {1011, ControlKind::CheckBox, "マリンスノーモード", 12, 192, 69, 10, 0},
    {1012, ControlKind::CheckBox, "大きさを画面の解像度に合わせる", 12, 212, 113, 10, item::Hidden},
    {1006, ControlKind::PushButton, "プレビュー", 88, 208, 36, 16, item::Hidden | item::Disabled},
    {-1, ControlKind::GroupBox, "雪", 92, 8, 88, 192, 0},
    {-1, ControlKind::Text, "数", 100, 24, 8, 8, 0},
    {1024, ControlKind::Text, "Num", 112, 24, 26, 8, item::RightAligned},
    {1014, ControlKind::DropDownList, "", 144, 20, 28, 128, 0},
    {1009, ControlKind::ProgressBar, "", 100, 36, 72, 8, 0},
    {1010, ControlKind::Slider, "", 96, 44, 80, 20, item::AutoTicks},
    {-1, ControlKind::Text, "大きさ", 100, 68, 19, 8, 0},
    {1025, ControlKind::ProgressBar, "", 100, 80, 72, 8, 0},
    {1026, ControlKind::Slider, "", 96, 88, 80, 20, item::AutoTicks},
    {-1, ControlKind::Text, "横の動き", 100, 112, 27, 8, 0},
    {1015, ControlKind::ProgressBar, "", 100, 124, 72, 8, 0},
    {1016, ControlKind::Slider, "", 96, 132, 80, 20, item::AutoTicks},
    {1019, ControlKind::ProgressBar, "", 100, 124, 72, 8, 0},
    {1020, ControlKind::Slider, "", 96, 132, 80, 20, item::AutoTicks},
    {-1, ControlKind::Text, "縦の動き", 100, 156, 27, 8, 0},
    {1017, ControlKind::ProgressBar, "", 100, 168, 72, 8, 0},
    {1018, ControlKind::Slider, "", 96, 176, 80, 20, item::AutoTicks},
    {1021, ControlKind::ProgressBar, "", 100, 168, 72, 8, 0},
    {1022, ControlKind::Slider, "", 96, 176, 80, 20, item::AutoTicks},
    {1027, ControlKind::CheckBox, "CHECKMOUSE", 120, 200, 60, 10, item::Hidden},
    {1028, ControlKind::CheckBox, "CHECKKEYBOARD", 108, 220, 73, 10, item::Hidden},
};

namespace ds = plat::dialogstyle;

// The item count comes from the array, so adding a control needs no second edit. The size must
// still hold them all: 1028 reaches furthest, to 181 across and 230 down, inside 190 by 231.
// Dialog units depend on the font, so another face or size would rescale the whole dialog.
constexpr plat::DialogTemplate kSettingsDialog = {
    kSettingsDialogId,
    "tolvi",
    "ＭＳ Ｐゴシック",
    9,
    190,
    231,
    ds::Popup | ds::Caption | ds::ModalFrame | ds::SetFont | ds::SystemModal | ds::SetForeground | ds::Center,
    kSettingsItems,
    sizeof kSettingsItems / sizeof kSettingsItems[0],
};

}  // namespace

// Nothing here stores a count, so a new template goes before the null. A const array is private to
// its file by default in C++; the extern declaration in the included header is what makes this one
// visible to others.
const plat::DialogTemplate* const kBuiltinDialogs[] = {&kSettingsDialog, nullptr};

}  // namespace tolvi
