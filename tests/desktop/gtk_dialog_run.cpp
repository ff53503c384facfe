// A settings run whose dialog is the real GTK one while everything else stays
// on the headless back end: the headless back end's loop, with one
// non-blocking iteration of GTK's main context in every pump. Lets the GTK
// dialog be driven with xdotool under Xvfb on its own.
//
//   DISPLAY=:5 TOLVI_CLOCK=real gtk_dialog_run /c
#include <gtk/gtk.h>

#include <cstdio>
#include <string>

#include "draw/text.hpp"
#include "platform/desktop/dialog_gtk.hpp"
#include "platform/gdi/gdi.hpp"
#include "platform/headless/headless.hpp"
#include "platform/system/clock.hpp"
#include "platform/window/window_backend.hpp"
#include "resources/builtin.hpp"
#include "resources/dialogs.hpp"
#include "shell/shell.hpp"

namespace {

// Forwards to the headless back end and lets GTK run its events.
class WithGtk final : public plat::WindowBackend {
public:
    explicit WithGtk(plat::WindowBackend* inner) : inner_(inner) {}
    void Pump(bool block) override {
        while (gtk_events_pending()) gtk_main_iteration_do(FALSE);
        inner_->Pump(block);
    }
    int ShowBox(plat::WindowId owner, const char* text, const char* title, uint32_t style) override {
        return inner_->ShowBox(owner, text, title, style);
    }
    void Beep(uint32_t type) override { inner_->Beep(type); }
    void FramePass() override { inner_->FramePass(); }
    void WindowShown(plat::WindowId w, bool visible, bool iconic) override { inner_->WindowShown(w, visible, iconic); }
    void WindowPlaced(plat::WindowId w, const plat::Rect& outer) override { inner_->WindowPlaced(w, outer); }
    void WindowGone(plat::WindowId w) override { inner_->WindowGone(w); }
    void CursorCountChanged(int count) override { inner_->CursorCountChanged(count); }
    void CursorShapeHidden() override { inner_->CursorShapeHidden(); }
    void CursorMoved(plat::Point p) override { inner_->CursorMoved(p); }
    void CursorClipChanged(const plat::Rect* clip) override { inner_->CursorClipChanged(clip); }
    void ImeChanged(bool on) override { inner_->ImeChanged(on); }

private:
    plat::WindowBackend* inner_;
};

}  // namespace

int main(int argc, char** argv) {
    if (!gtk_init_check(&argc, &argv)) {
        std::fprintf(stderr, "gtk_dialog_run: no display\n");
        return 2;
    }
    plat::headless::Start(plat::headless::ProcessEnvironment());
    WithGtk backend(plat::CurrentWindowBackend());
    plat::SetWindowBackend(&backend);
    plat::gdi::SetBuiltinResources(tolvi::kBuiltinBitmaps);
    plat::SetDialogTemplates(tolvi::kBuiltinDialogs);
    plat::SetDialogView(plat::desktop::GtkDialogView());
    tolvi::gFpsMeter.nextUpdate = plat::TimeMs();
    std::string commandLine;
    for (int i = 1; i < argc; ++i) {
        if (i > 1) commandLine += ' ';
        commandLine += argv[i];
    }
    const int code = tolvi::ProcessEntry(nullptr, nullptr, commandLine.c_str(), 1);
    plat::SetDialogView(nullptr);
    plat::headless::Finish(code);
    return code;
}
