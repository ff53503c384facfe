// Message boxes as GTK message dialogs, modal, above the full-screen window.
#include <string>

#include "platform/desktop/gtk_loop.hpp"
#include "platform/desktop/x11.hpp"
#include "platform/system/encoding.hpp"
#include "platform/window/window.hpp"

namespace plat::desktop {
namespace {

// Bits 4 to 7 choose the icon and the rest is ignored: 0x31 gives 0x30, a warning.
GtkMessageType TypeOf(uint32_t styleBits) {
    switch (styleBits & 0xF0) {
    case 0x10: return GTK_MESSAGE_ERROR;
    case 0x20: return GTK_MESSAGE_QUESTION;
    case 0x30: return GTK_MESSAGE_WARNING;
    case 0x40: return GTK_MESSAGE_INFO;
    default: return GTK_MESSAGE_OTHER;
    }
}

// The box's text without the line ends the program puts after it.
std::string BoxText(const char* text) {
    std::string utf8 = Cp932ToUtf8(text != nullptr ? text : "");
    while (!utf8.empty() && (utf8.back() == '\n' || utf8.back() == '\r')) utf8.pop_back();
    return utf8;
}

void OnResponse(GtkDialog*, gint, gpointer answered) { *static_cast<bool*>(answered) = true; }
void OnDestroy(GtkWidget*, gpointer gone) { *static_cast<bool*>(gone) = true; }

}  // namespace

// Runs a nested loop until `done` says so, the dialog is destroyed or the program is told to quit.
// It does not destroy the dialog; that stays with the caller.
void RunModal(GtkWindow* dialog, const std::function<bool()>& done) {
    XState& x = X();
    // Boxes can nest, since messages dispatched below may open another. The count lets only the
    // last one to close give the grab back to the full-screen window.
    ++x.boxesUp;
    ShownWindow* full = FullScreenWindow();
    if (full != nullptr) Ungrab(*full);
    bool gone = false;
    const gulong destroyHandler = g_signal_connect(dialog, "destroy", G_CALLBACK(OnDestroy), &gone);
    gtk_widget_show_all(GTK_WIDGET(dialog));
    gtk_window_present(dialog);
    GdkSeat* seat = gdk_display_get_default_seat(x.gdk);
    bool lent = false;
    while (!gone && !done()) {
        // Posted messages keep reaching the program's windows meanwhile.
        Message message;
        if (PeekMessage(message)) {
            if (message.message == msg::Quit) {
                // Posted again so that the program's own loop sees it too; this box ends
                // unanswered.
                PostQuitMessage(static_cast<int>(message.wparam));
                break;
            }
            TranslateMessage(message);
            DispatchMessage(message);
            continue;
        }
        // Over a full-screen window the box gets the keyboard and the pointer.
        if (full != nullptr && !lent && gtk_widget_get_mapped(GTK_WIDGET(dialog))) {
            GdkWindow* box = gtk_widget_get_window(GTK_WIDGET(dialog));
            gdk_window_raise(box);
            lent = gdk_seat_grab(seat, box, static_cast<GdkSeatCapabilities>(GDK_SEAT_CAPABILITY_ALL_POINTING | GDK_SEAT_CAPABILITY_KEYBOARD),
                                 TRUE, nullptr, nullptr, nullptr, nullptr) == GDK_GRAB_SUCCESS;
            if (lent) continue;
        }
        Iterate(true);
    }
    // The handler points at the local `gone`, and the dialog may outlive this call. A destroyed
    // dialog has already dropped its handlers.
    if (!gone) g_signal_handler_disconnect(dialog, destroyHandler);
    if (lent) gdk_seat_ungrab(seat);
    --x.boxesUp;
    // Looked up anew, because the messages handled meanwhile may have closed or replaced the
    // full-screen window.
    if (ShownWindow* again = FullScreenWindow(); again != nullptr && x.boxesUp == 0) GrabFor(*again);
}

int ShowMessageBox(WindowId owner, const char* text, const char* title, uint32_t styleBits) {
    const std::string body = BoxText(text);
    // The text goes through "%s" so that a percent sign in it is not read as a format.
    GtkWidget* dialog = gtk_message_dialog_new(nullptr, GTK_DIALOG_MODAL, TypeOf(styleBits), GTK_BUTTONS_OK, "%s",
                                               body.c_str());
    gtk_window_set_title(GTK_WINDOW(dialog), Cp932ToUtf8(title != nullptr ? title : "").c_str());
    bool answered = false;
    g_signal_connect(dialog, "response", G_CALLBACK(OnResponse), &answered);
    TransientParent(GTK_WINDOW(dialog), owner);
    // Our own reference keeps the object valid if the dialog is destroyed inside the loop, so the
    // calls after RunModal still have something to act on.
    g_object_ref_sink(dialog);
    RunModal(GTK_WINDOW(dialog), [&answered] { return answered; });
    gtk_widget_destroy(dialog);
    g_object_unref(dialog);
    X().presentWanted = true;
    // There is only an OK button, and closing the box or quitting counts as OK too.
    return mb::IdOk;
}

}  // namespace plat::desktop
