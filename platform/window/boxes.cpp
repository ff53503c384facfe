// Message boxes, the beep, the IME switch, the frame-pass note, and the
// back end the window service reports to.
#include "platform/headless/records.hpp"
#include "platform/system/clock.hpp"
#include "platform/window/window.hpp"
#include "platform/window/window_manager.hpp"

namespace plat {
namespace wm {
namespace {
// Null while no back end is installed: the calls below still keep their records and state, but
// notify nobody.
WindowBackend* gBackend = nullptr;
}  // namespace

WindowBackend* Backend() { return gBackend; }

// Replaces the whole shared Manager; the back end pointer lives outside it and stays installed.
void Reset() { M() = Manager{}; }

}  // namespace wm

void SetWindowBackend(WindowBackend* backend) { wm::gBackend = backend; }
WindowBackend* CurrentWindowBackend() { return wm::gBackend; }

// Null texts become empty strings in the record, and the back end is handed those strings, so it
// never gets a null pointer. Without a back end the box counts as answered with OK at once.
int MessageBox(WindowId owner, const char* text, const char* title, uint32_t styleBits) {
    headless::BoxRecord box;
    box.timeMs = TimeMs();
    box.owner = owner;
    box.text = text != nullptr ? text : "";
    box.title = title != nullptr ? title : "";
    box.style = styleBits;
    headless::Keep(headless::Recorded().boxes, box);
    if (WindowBackend* backend = wm::Backend()) return backend->ShowBox(owner, box.text.c_str(), box.title.c_str(), styleBits);
    return mb::IdOk;
}

bool MessageBeep(uint32_t type) {
    headless::Keep(headless::Recorded().beeps, type);
    if (WindowBackend* backend = wm::Backend()) backend->Beep(type);
    return true;
}

int EnableIme(bool on) {
    // Read before the overwrite, because the caller gets the former state as 1 or 0.
    const int previous = wm::M().imeOn ? 1 : 0;
    wm::M().imeOn = on;
    headless::Keep(headless::Recorded().imeCalls, on);
    if (WindowBackend* backend = wm::Backend()) backend->ImeChanged(on);
    return previous;
}

void NoteFramePass() {
    ++headless::Recorded().framePasses;
    if (WindowBackend* backend = wm::Backend()) backend->FramePass();
}

}  // namespace plat
