/*
 * Turns the text of a dialog script into typed actions and carries them out one at a time on an
 * open dialog. ParseDialogScript cuts the text into lines and ReadAction takes words off the front
 * of each, so a bad line costs only itself. ApplyDialogAction later looks the control up afresh,
 * checks that its kind fits the action and then acts on it, or posts a message when the action is
 * for the dialog itself. ControlTraceLines stands apart from the script and reports the controls'
 * final values. Nothing is kept here between calls.
 */
#include "platform/headless/dialog_script.hpp"

#include <cctype>

#include "platform/headless/parse.hpp"
#include "platform/system/encoding.hpp"
#include "platform/window/dialog.hpp"
#include "platform/window/window.hpp"
#include "platform/window/window_backend.hpp"

namespace plat::headless {
namespace {

// Only narrows the view, copying nothing. isspace is undefined for negative values, and UTF-8
// bytes above 127 are negative where char is signed, hence the casts.
std::string_view Trim(std::string_view text) {
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) text.remove_prefix(1);
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.remove_suffix(1);
    return text;
}

// The first word of `text`, and `text` moved past it.
std::string_view TakeWord(std::string_view& text) {
    // For "select 5 Big red" the first call returns "select" and leaves "5 Big red"; the next
    // returns "5" and leaves "Big red". When nothing is left the word is empty, which the number
    // parsers refuse, so a missing number fails like a bad one.
    text = Trim(text);
    size_t end = 0;
    while (end < text.size() && !std::isspace(static_cast<unsigned char>(text[end]))) ++end;
    const std::string_view word = text.substr(0, end);
    text = Trim(text.substr(end));
    return word;
}

bool ReadId(std::string_view& rest, DialogAction& action) {
    const auto id = ParseSigned(TakeWord(rest), -1, 65535);
    if (!id) return false;
    action.id = static_cast<int>(*id);
    return true;
}

// Empty when the line is good.
std::string ReadAction(std::string_view line, DialogAction& action) {
    std::string_view rest = line;
    // On a complaint `action` may already hold a kind and an ID, so the caller has to drop it.
    const std::string_view name = TakeWord(rest);
    if (name == "check") {
        action.kind = DialogActionKind::Check;
        if (!ReadId(rest, action)) return "expected check ID 0|1|2";
        const auto state = ParseUnsigned(TakeWord(rest), 2);
        // Words left over make the line bad: "check 5 1 now" leaves "now" in `rest` and is
        // refused.
        if (!state || !rest.empty()) return "expected check ID 0|1|2";
        action.value = static_cast<int>(*state);
    } else if (name == "slider") {
        action.kind = DialogActionKind::Slider;
        if (!ReadId(rest, action)) return "expected slider ID POS";
        const auto pos = ParseSigned(TakeWord(rest), -32768, 32767);
        if (!pos || !rest.empty()) return "expected slider ID POS";
        action.value = static_cast<int>(*pos);
    } else if (name == "select") {
        action.kind = DialogActionKind::Select;
        if (!ReadId(rest, action) || rest.empty()) return "expected select ID TEXT";
        // TakeWord has trimmed both ends, but spaces inside the text stay, so an item of several
        // words can be named. The copy is needed because `rest` points into the script's text,
        // which the action may outlive.
        action.text = std::string(rest);
    } else if (name == "press") {
        action.kind = DialogActionKind::Press;
        if (!ReadId(rest, action) || !rest.empty()) return "expected press ID";
    } else if (name == "key") {
        action.kind = DialogActionKind::Key;
        const std::string_view key = TakeWord(rest);
        if (!rest.empty()) return "expected key Escape|Return";
        if (key == "Escape") {
            action.key = vk::Escape;
        } else if (key == "Return") {
            action.key = vk::Return;
        } else {
            return "expected key Escape|Return";
        }
    } else if (name == "close") {
        action.kind = DialogActionKind::Close;
        if (!rest.empty()) return "expected close alone";
    } else {
        return "unknown action '" + std::string(name) + "'";
    }
    return {};
}

}  // namespace

std::vector<DialogAction> ParseDialogScript(std::string_view text, std::vector<std::string>& complaints) {
    std::vector<DialogAction> actions;
    int number = 0;
    while (!text.empty()) {
        const size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        // Without this test a last line with no newline would loop for ever: npos + 1 wraps to 0,
        // and substr(0) gives the same text again.
        text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
        ++number;
        // Also removes the carriage return that a CRLF file leaves at the end of each line.
        line = Trim(line);
        if (line.empty() || line.front() == '#') continue;
        DialogAction action;
        action.line = number;
        const std::string problem = ReadAction(line, action);
        if (!problem.empty()) {
            complaints.push_back("TOLVI_DIALOG line " + std::to_string(number) + ": " + problem + "; skipped");
            continue;
        }
        actions.push_back(action);
    }
    return actions;
}

std::string ApplyDialogAction(const DialogAction& action, WindowId dialog) {
    const std::string where = "TOLVI_DIALOG line " + std::to_string(action.line) + ": ";
    // Close and Key go to the dialog itself and carry no control ID, so they must be handled
    // before the lookup below, which would complain about ID 0.
    if (action.kind == DialogActionKind::Close) {
        PostMessage(dialog, msg::Close, 0, 0);
        return {};
    }
    if (action.kind == DialogActionKind::Key) {
        wm::PostInput(dialog, msg::KeyDown, action.key, 1);
        return {};
    }
    const WindowId control = GetDlgItem(dialog, action.id);
    ControlView view;
    if (control == 0 || !ViewControl(control, view)) return where + "the dialog has no control " + std::to_string(action.id);
    switch (action.kind) {
        case DialogActionKind::Check:
            if (view.kind != ControlKind::CheckBox && view.kind != ControlKind::ThreeStateCheckBox) {
                return where + "control " + std::to_string(action.id) + " is not a check box";
            }
            user::SetCheck(control, action.value);
            break;
        case DialogActionKind::Slider:
            if (view.kind != ControlKind::Slider) return where + "control " + std::to_string(action.id) + " is not a slider";
            user::MoveSlider(control, action.value);
            break;
        case DialogActionKind::Select: {
            if (view.kind != ControlKind::DropDownList) {
                return where + "control " + std::to_string(action.id) + " is not a list";
            }
            // The script is UTF-8 and the items are compared as CP932 bytes, so the text is
            // converted first. The match must be exact, and the first of several equal items wins.
            const std::string wanted = Utf8ToCp932(action.text);
            for (size_t i = 0; i < view.items.size(); ++i) {
                if (view.items[i] == wanted) {
                    user::Select(control, static_cast<int>(i));
                    return {};
                }
            }
            return where + "list " + std::to_string(action.id) + " has no item '" + action.text + "'";
        }
        case DialogActionKind::Press:
            if (view.kind != ControlKind::PushButton && view.kind != ControlKind::DefaultPushButton) {
                return where + "control " + std::to_string(action.id) + " is not a button";
            }
            user::Click(control);
            break;
        // Close and Key have returned above, so neither gets this far.
        default:
            break;
    }
    return {};
}

std::vector<std::string> ControlTraceLines() {
    std::vector<std::string> lines;
    for (const ControlView& c : LastDialogControls()) {
        const std::string id = std::to_string(c.id);
        switch (c.kind) {
            case ControlKind::CheckBox:
            case ControlKind::ThreeStateCheckBox:
                lines.push_back("control " + id + " checked " + std::to_string(c.check));
                break;
            case ControlKind::Slider:
                lines.push_back("control " + id + " position " + std::to_string(c.pos));
                break;
            case ControlKind::DropDownList: {
                // A selection of -1, or one past the end of the items, is written as "-" instead
                // of being used as an index.
                const bool any = c.selected >= 0 && static_cast<size_t>(c.selected) < c.items.size();
                lines.push_back("control " + id + " selected " +
                                (any ? Cp932ToUtf8(c.items[static_cast<size_t>(c.selected)]) : std::string("-")));
                break;
            }
            // Kinds without a value to report, such as push buttons, give no line.
            default:
                break;
        }
    }
    return lines;
}

}  // namespace plat::headless
