// Dialogs as GTK windows: a GtkFixed holds one widget per control at the
// control's place in pixels. The window service keeps every control's state;
// a widget only mirrors it (ControlChanged) and turns the user's clicks and
// drags into the service's user:: calls, which notify the dialog procedure.
#include "platform/desktop/dialog_gtk.hpp"

#include <gtk/gtk.h>

#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "platform/gdi/gdi.hpp"
#include "platform/system/encoding.hpp"
#include "platform/window/window.hpp"
#include "platform/window/window_backend.hpp"

namespace plat::desktop {
namespace {

// Shows the window service's dialogs as GTK windows and keeps the two in step. Made builds a
// window and its widgets from the dialog's template, Shown and Gone follow its life, and
// ControlChanged leads to Sync, which copies a control's state into its widget. The other way, GTK
// signals read the control's id from the widget and call the service, whose answer may come back
// through ControlChanged. The syncing flag breaks that circle: while Sync sets a widget, the
// change handlers ignore its signals. One static GtkDialogs holds all of this.
constexpr const char* kControlKey = "tolvi-control";
constexpr const char* kDialogKey = "tolvi-dialog";
// A drop-down list's template height is that of its open list; the closed
// box is one line high.
constexpr int kClosedListUnits = 12;

// The pointers are borrowed: GTK owns the top-level window, and destroying it in Gone takes the
// fixed and the widgets along. `listed` keeps the strings as the service gave them, before
// conversion, so Sync can compare them directly.
struct ShownDialog {
    GtkWidget* window = nullptr;
    GtkWidget* fixed = nullptr;
    std::map<WindowId, GtkWidget*> widgets;
    std::map<WindowId, std::vector<std::string>> listed;  // what each list shows
};

// Both maps are filled in Made and emptied in Gone. A dialog or control without an entry is
// ignored by the other calls, which is how dialogs without a GTK window pass through.
struct GtkDialogs final : DialogView {
    std::map<WindowId, ShownDialog> dialogs;
    std::map<WindowId, WindowId> dialogOf;  // control -> dialog
    // Set while a widget is brought in line with the service, so that its
    // own change signals are not taken for the user's.
    bool syncing = false;

    void Made(WindowId dialog) override;
    void Shown(WindowId dialog, bool visible) override;
    void Gone(WindowId dialog) override;
    void ControlChanged(WindowId control) override;
    void Sync(WindowId control, GtkWidget* widget);
    ShownDialog* DialogHolding(WindowId control);
};

GtkDialogs& Views() {
    static GtkDialogs views;
    return views;
}

// The id is stored in the pointer value itself, so there is nothing to free. Dialog windows carry
// their own id under the same key, which OnKey and OnDelete rely on; an object without the key
// gives 0.
WindowId ControlOf(gpointer widget) {
    return static_cast<WindowId>(reinterpret_cast<uintptr_t>(g_object_get_data(G_OBJECT(widget), kControlKey)));
}

// Rounds to the nearest pixel: 12 units at 1.625 pixels each are 19.5 and become 20.
int ToPixels(int units, double perUnit) { return static_cast<int>(std::lround(units * perUnit)); }

// A control's own widget, for the signals: a combo's or a slider's.
void OnClicked(GtkButton* button, gpointer) {
    if (!Views().syncing) user::Click(ControlOf(button));
}

// GTK has already flipped the widget when this runs. The click goes to the service, and the state
// it settled on is then written over GTK's.
void OnToggled(GtkToggleButton* button, gpointer) {
    if (Views().syncing) return;
    const WindowId control = ControlOf(button);
    user::Click(control);
    // The service decides the state (a three-state box cycles through three).
    Views().ControlChanged(control);
}

void OnComboChanged(GtkComboBox* combo, gpointer) {
    if (Views().syncing) return;
    const WindowId control = ControlOf(combo);
    // When the service refuses the selection, the combo is set back to the service's own.
    if (!user::Select(control, gtk_combo_box_get_active(combo))) Views().ControlChanged(control);
}

void OnSliderMoved(GtkRange* range, gpointer) {
    if (Views().syncing) return;
    const WindowId control = ControlOf(range);
    // The last argument tells a drag in progress (true) from its end (false, sent by
    // OnSliderReleased).
    user::MoveSlider(control, static_cast<int>(std::lround(gtk_range_get_value(range))), true);
}

gboolean OnSliderReleased(GtkWidget* widget, GdkEventButton*, gpointer) {
    const WindowId control = ControlOf(widget);
    user::MoveSlider(control, static_cast<int>(std::lround(gtk_range_get_value(GTK_RANGE(widget)))), false);
    // FALSE lets GTK's own release handling run, without which the slider would stay grabbed.
    return FALSE;
}

// A progress bar is drawn here rather than by GtkProgressBar, whose themed
// minimum width is wider than the bars of a dialog: a sunken trough and the
// selection colour up to the position.
gboolean DrawBar(GtkWidget* widget, cairo_t* cr, gpointer) {
    ControlView c;
    // The position is read from the service at each draw; the widget stores none, so Sync only has
    // to queue a redraw.
    if (!ViewControl(ControlOf(widget), c)) return FALSE;
    const double width = gtk_widget_get_allocated_width(widget);
    const double height = gtk_widget_get_allocated_height(widget);
    GdkRGBA fill{0.21, 0.52, 0.89, 1.0};
    // If the theme does not define the colour, `fill` keeps the blue set above.
    gtk_style_context_lookup_color(gtk_widget_get_style_context(widget), "theme_selected_bg_color", &fill);
    cairo_set_source_rgb(cr, 0.85, 0.85, 0.85);
    cairo_rectangle(cr, 0, 0, width, height);
    cairo_fill(cr);
    const int span = c.rangeMax - c.rangeMin;
    // An empty or reversed range draws no fill instead of dividing by zero. With range 0 to 200,
    // position 50 and a width of 102, the fill is 100 * 0.25 = 25 pixels.
    const double fraction = span > 0 ? static_cast<double>(c.pos - c.rangeMin) / span : 0.0;
    gdk_cairo_set_source_rgba(cr, &fill);
    cairo_rectangle(cr, 1, 1, (width - 2) * fraction, height - 2);
    cairo_fill(cr);
    cairo_set_source_rgb(cr, 0.6, 0.6, 0.6);
    cairo_set_line_width(cr, 1);
    // The half-pixel offset centres the one-pixel line on whole pixels, so it stays sharp.
    cairo_rectangle(cr, 0.5, 0.5, width - 1, height - 1);
    cairo_stroke(cr);
    return TRUE;
}

// Enter and Escape go to the dialog as keys, so the program's loop hands
// them to the dialog as any key (OK and Cancel).
gboolean OnKey(GtkWidget* window, GdkEventKey* event, gpointer) {
    const WindowId dialog = ControlOf(window);
    uint32_t key = 0;
    if (event->keyval == GDK_KEY_Return || event->keyval == GDK_KEY_KP_Enter) key = vk::Return;
    if (event->keyval == GDK_KEY_Escape) key = vk::Escape;
    // Other keys stay with GTK, which moves the focus and works the focused widget.
    if (key == 0) return FALSE;
    wm::PostInput(dialog, msg::KeyDown, key, 1);
    // TRUE stops GTK from also activating the focused widget with the same key.
    return TRUE;
}

gboolean OnDelete(GtkWidget* window, GdkEvent*, gpointer) {
    PostMessage(ControlOf(window), msg::Close, 0, 0);
    return TRUE;  // the program destroys the dialog when it has handled Close
}

// Runs on "realize" because the GdkWindow these hints belong to does not exist earlier. Without
// the ALL flags the lists name what is kept: moving and closing, a border and a title, but no
// resizing, minimizing or window menu.
void OnRealize(GtkWidget* window, gpointer) {
    GdkWindow* gdk = gtk_widget_get_window(window);
    gdk_window_set_functions(gdk, static_cast<GdkWMFunction>(GDK_FUNC_MOVE | GDK_FUNC_CLOSE));
    gdk_window_set_decorations(gdk, static_cast<GdkWMDecoration>(GDK_DECOR_BORDER | GDK_DECOR_TITLE));
}

// A size request is only a minimum, so the theme's own padding and minimum sizes are cut down
// here; otherwise widgets could outgrow the places the template gives them. Each selector starts
// at the tolvi-dialog class, which leaves other GTK windows alone.
std::string Css(const std::string& face, int points) {
    return "window.tolvi-dialog, window.tolvi-dialog * { font-family: \"" + face + "\"; font-size: " +
           std::to_string(points) +
           "pt; }\n"
           "window.tolvi-dialog button { padding: 0 2px; min-height: 0; min-width: 0; }\n"
           "window.tolvi-dialog checkbutton { padding: 0; min-height: 0; }\n"
           "window.tolvi-dialog checkbutton check { min-width: 11px; min-height: 11px; margin: 0 3px 0 0; }\n"
           "window.tolvi-dialog combobox button { padding: 0 2px; min-height: 0; }\n"
           "window.tolvi-dialog scale { padding: 0 5px; min-height: 0; }\n"
           "window.tolvi-dialog scale trough { min-height: 4px; }\n"
           "window.tolvi-dialog scale slider { min-width: 9px; min-height: 15px; margin: -6px 0; }\n"
           "window.tolvi-dialog scale marks mark indicator { min-height: 3px; }\n"
           "window.tolvi-dialog frame > label { margin: 0 3px; }\n";
}

// Creates the widget and connects its signals, but leaves most of the state to Sync. Signals are
// connected at once, so later changes by code must run with syncing set.
GtkWidget* MakeWidget(const ControlView& c) {
    const std::string text = Cp932ToUtf8(c.text);
    GtkWidget* widget = nullptr;
    switch (c.kind) {
        case ControlKind::PushButton:
        case ControlKind::DefaultPushButton:
            widget = gtk_button_new_with_label(text.c_str());
            g_signal_connect(widget, "clicked", G_CALLBACK(OnClicked), nullptr);
            if (c.kind == ControlKind::DefaultPushButton) {
                // Only the look of the default button; Enter is handled by OnKey.
                gtk_style_context_add_class(gtk_widget_get_style_context(widget), "suggested-action");
            }
            break;
        case ControlKind::CheckBox:
        case ControlKind::ThreeStateCheckBox:
            widget = gtk_check_button_new_with_label(text.c_str());
            g_signal_connect(widget, "toggled", G_CALLBACK(OnToggled), nullptr);
            break;
        case ControlKind::GroupBox:
            widget = gtk_frame_new(text.c_str());
            break;
        case ControlKind::Text:
            widget = gtk_label_new(text.c_str());
            gtk_label_set_xalign(GTK_LABEL(widget), (c.flags & item::RightAligned) != 0 ? 1.0f : 0.0f);
            gtk_label_set_yalign(GTK_LABEL(widget), 0.0f);
            break;
        case ControlKind::DropDownList:
            widget = gtk_combo_box_text_new();
            g_signal_connect(widget, "changed", G_CALLBACK(OnComboChanged), nullptr);
            break;
        case ControlKind::Slider:
            // The range is a starting value; Sync puts in the control's own where it differs.
            widget = gtk_scale_new_with_range(GTK_ORIENTATION_HORIZONTAL, 0, 100, 1);
            gtk_scale_set_draw_value(GTK_SCALE(widget), FALSE);
            gtk_scale_set_digits(GTK_SCALE(widget), 0);
            // Rounds the values a drag produces to whole positions, as the service counts in
            // integers.
            gtk_range_set_round_digits(GTK_RANGE(widget), 0);
            gtk_range_set_increments(GTK_RANGE(widget), 1, 1);
            g_signal_connect(widget, "value-changed", G_CALLBACK(OnSliderMoved), nullptr);
            g_signal_connect(widget, "button-release-event", G_CALLBACK(OnSliderReleased), nullptr);
            break;
        case ControlKind::ProgressBar:
            widget = gtk_drawing_area_new();
            g_signal_connect(widget, "draw", G_CALLBACK(DrawBar), nullptr);
            break;
    }
    // Every signal handler finds its control through this id, so it must be set before the widget
    // can send anything.
    g_object_set_data(G_OBJECT(widget), kControlKey, reinterpret_cast<gpointer>(static_cast<uintptr_t>(c.window)));
    return widget;
}

// Builds the whole window hidden; Shown puts it on the screen. Controls are placed in dialog
// units, turned into pixels by the measured size of the template's font.
void GtkDialogs::Made(WindowId dialog) {
    const DialogTemplate* from = TemplateOf(dialog);
    // Without a display (the headless back end) the dialog stays in software.
    if (from == nullptr || gdk_display_get_default() == nullptr) return;
    gdi::PrepareFonts();
    // The same face and size go into the style sheet below, so the text fits the units measured
    // here.
    const DialogUnits units = MeasureDialogUnits(from->fontFace, from->fontPoints);

    ShownDialog shown;
    shown.window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    GtkWindow* window = GTK_WINDOW(shown.window);
    gtk_window_set_title(window, Cp932ToUtf8(from->caption).c_str());
    gtk_window_set_resizable(window, FALSE);
    gtk_window_set_type_hint(window, GDK_WINDOW_TYPE_HINT_DIALOG);
    if ((from->style & dialogstyle::Center) != 0) gtk_window_set_position(window, GTK_WIN_POS_CENTER);
    if ((from->style & dialogstyle::SystemModal) != 0) gtk_window_set_keep_above(window, TRUE);
    g_object_set_data(G_OBJECT(shown.window), kControlKey, reinterpret_cast<gpointer>(static_cast<uintptr_t>(dialog)));
    g_object_set_data(G_OBJECT(shown.window), kDialogKey, GINT_TO_POINTER(1));
    g_signal_connect(shown.window, "key-press-event", G_CALLBACK(OnKey), nullptr);
    g_signal_connect(shown.window, "delete-event", G_CALLBACK(OnDelete), nullptr);
    // Only a dialog without a system menu gets the reduced decorations.
    if ((from->style & dialogstyle::SysMenu) == 0) g_signal_connect(shown.window, "realize", G_CALLBACK(OnRealize), nullptr);

    GtkCssProvider* css = gtk_css_provider_new();
    gtk_css_provider_load_from_data(css, Css(Cp932ToUtf8(from->fontFace), from->fontPoints).c_str(), -1, nullptr);
    gtk_style_context_add_provider_for_screen(gtk_widget_get_screen(shown.window), GTK_STYLE_PROVIDER(css),
                                              GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    // The screen holds its own reference to the provider, so ours can go.
    g_object_unref(css);
    gtk_style_context_add_class(gtk_widget_get_style_context(shown.window), "tolvi-dialog");

    shown.fixed = gtk_fixed_new();
    gtk_widget_set_size_request(shown.fixed, ToPixels(from->width, units.x), ToPixels(from->height, units.y));
    gtk_container_add(GTK_CONTAINER(shown.window), shown.fixed);

    for (WindowId control : DialogControls(dialog)) {
        ControlView c;
        if (!ViewControl(control, c)) continue;
        GtkWidget* widget = MakeWidget(c);
        // A list given 60 units in the template becomes 12 high; one given 10 keeps 10.
        const int height = c.kind == ControlKind::DropDownList && c.height > kClosedListUnits ? kClosedListUnits : c.height;
        gtk_widget_set_size_request(widget, ToPixels(c.width, units.x), ToPixels(height, units.y));
        gtk_fixed_put(GTK_FIXED(shown.fixed), widget, ToPixels(c.x, units.x), ToPixels(c.y, units.y));
        shown.widgets[control] = widget;
        dialogOf[control] = dialog;
    }
    // Must be stored before the syncing below: Sync looks the dialog up to see which items a list
    // shows, and would leave the lists unfilled if it found none.
    dialogs[dialog] = shown;
    for (const auto& [control, widget] : dialogs[dialog].widgets) Sync(control, widget);
}

void GtkDialogs::Shown(WindowId dialog, bool visible) {
    auto it = dialogs.find(dialog);
    if (it == dialogs.end()) return;
    if (!visible) {
        gtk_widget_hide(it->second.window);
        return;
    }
    // Shows just the container. gtk_widget_show_all would also reveal controls the service has
    // hidden; Sync sets each one's visibility instead.
    gtk_widget_show(it->second.fixed);
    for (const auto& [control, widget] : it->second.widgets) Sync(control, widget);
    gtk_window_present(GTK_WINDOW(it->second.window));
}

void GtkDialogs::Gone(WindowId dialog) {
    auto it = dialogs.find(dialog);
    if (it == dialogs.end()) return;
    // The entries are removed before the window is destroyed, so a signal sent during destruction
    // finds no dialog to sync. The window pointer is copied first because erasing ends the entry's
    // life.
    for (const auto& [control, widget] : it->second.widgets) dialogOf.erase(control);
    GtkWidget* window = it->second.window;
    dialogs.erase(it);
    gtk_widget_destroy(window);
}

ShownDialog* GtkDialogs::DialogHolding(WindowId control) {
    auto owner = dialogOf.find(control);
    if (owner == dialogOf.end()) return nullptr;
    auto dialog = dialogs.find(owner->second);
    return dialog == dialogs.end() ? nullptr : &dialog->second;
}

void GtkDialogs::ControlChanged(WindowId control) {
    ShownDialog* dialog = DialogHolding(control);
    if (dialog == nullptr) return;
    auto widget = dialog->widgets.find(control);
    if (widget != dialog->widgets.end()) Sync(control, widget->second);
}

// Writes everything from the service's current state, so it can be called at any time and repeated
// without harm. A control the service no longer knows leaves the widget as it is.
void GtkDialogs::Sync(WindowId control, GtkWidget* widget) {
    ControlView c;
    if (!ViewControl(control, c)) return;
    // The old value is put back at the end rather than false, so a nested call does not lift the
    // guard of the outer one.
    const bool was = syncing;
    syncing = true;
    gtk_widget_set_visible(widget, c.visible);
    gtk_widget_set_sensitive(widget, c.enabled);
    const std::string text = Cp932ToUtf8(c.text);
    switch (c.kind) {
        case ControlKind::PushButton:
        case ControlKind::DefaultPushButton:
            gtk_button_set_label(GTK_BUTTON(widget), text.c_str());
            break;
        case ControlKind::CheckBox:
        case ControlKind::ThreeStateCheckBox:
            gtk_button_set_label(GTK_BUTTON(widget), text.c_str());
            // State 2 is the third state, shown as inconsistent and not active; 1 is checked, 0
            // neither.
            gtk_toggle_button_set_inconsistent(GTK_TOGGLE_BUTTON(widget), c.check == 2);
            gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(widget), c.check == 1);
            break;
        case ControlKind::GroupBox:
            gtk_frame_set_label(GTK_FRAME(widget), text.c_str());
            break;
        case ControlKind::Text:
            gtk_label_set_text(GTK_LABEL(widget), text.c_str());
            break;
        case ControlKind::DropDownList: {
            GtkComboBoxText* combo = GTK_COMBO_BOX_TEXT(widget);
            ShownDialog* dialog = DialogHolding(control);
            // The list is rebuilt only when its strings differ. Rebuilding clears the combo's
            // selection, which the comparison below then notices and restores.
            if (dialog != nullptr && dialog->listed[control] != c.items) {
                gtk_combo_box_text_remove_all(combo);
                for (const std::string& item : c.items) gtk_combo_box_text_append_text(combo, Cp932ToUtf8(item).c_str());
                dialog->listed[control] = c.items;
            }
            if (gtk_combo_box_get_active(GTK_COMBO_BOX(combo)) != c.selected) {
                gtk_combo_box_set_active(GTK_COMBO_BOX(combo), c.selected);
            }
            break;
        }
        case ControlKind::Slider: {
            GtkRange* range = GTK_RANGE(widget);
            GtkAdjustment* adjustment = gtk_range_get_adjustment(range);
            // Setting the range may move the value and send value-changed; the syncing flag keeps
            // that from reaching the service.
            if (gtk_adjustment_get_lower(adjustment) != c.rangeMin || gtk_adjustment_get_upper(adjustment) != c.rangeMax) {
                gtk_range_set_range(range, c.rangeMin, c.rangeMax);
                gtk_scale_clear_marks(GTK_SCALE(widget));
                if ((c.flags & item::AutoTicks) != 0) {
                    // A null text draws a bare tick, one at each whole position, both ends
                    // included.
                    for (int v = c.rangeMin; v <= c.rangeMax; ++v) gtk_scale_add_mark(GTK_SCALE(widget), v, GTK_POS_BOTTOM, nullptr);
                }
            }
            // Compared as whole numbers, so a slider already at the position is not set again
            // while the user drags it.
            if (std::lround(gtk_range_get_value(range)) != c.pos) gtk_range_set_value(range, c.pos);
            break;
        }
        case ControlKind::ProgressBar:
            gtk_widget_queue_draw(widget);
            break;
    }
    syncing = was;
}

}  // namespace

DialogView* GtkDialogView() { return &Views(); }

// Gives pixels per dialog unit: a quarter of the average character width across and an eighth of
// the font height down. Without a screen, or when a measure comes out as zero, the defaults of
// DialogUnits stay.
DialogUnits MeasureDialogUnits(const char* faceCp932, int points) {
    gdi::PrepareFonts();
    DialogUnits units;
    GdkScreen* screen = gdk_screen_get_default();
    if (screen == nullptr) return units;
    PangoContext* context = gdk_pango_context_get_for_screen(screen);
    PangoFontDescription* desc = pango_font_description_new();
    // A null face becomes an empty family name instead of being converted.
    pango_font_description_set_family(desc, Cp932ToUtf8(faceCp932 != nullptr ? faceCp932 : "").c_str());
    pango_font_description_set_size(desc, points * PANGO_SCALE);
    PangoLayout* layout = pango_layout_new(context);
    pango_layout_set_font_description(layout, desc);
    // The average is taken over the 52 capital and small letters.
    pango_layout_set_text(layout, "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz", -1);
    int width = 0;
    pango_layout_get_pixel_size(layout, &width, nullptr);
    PangoFontMetrics* metrics = pango_context_get_metrics(context, desc, nullptr);
    // Pango's metrics are in its own finer units; ascent and descent are added first and rounded
    // once to pixels.
    const int height = PANGO_PIXELS(pango_font_metrics_get_ascent(metrics) + pango_font_metrics_get_descent(metrics));
    pango_font_metrics_unref(metrics);
    g_object_unref(layout);
    pango_font_description_free(desc);
    g_object_unref(context);
    // The average width is rounded as the character cells of the font are.
    const int average = (width / 26 + 1) / 2;
    if (average > 0) units.x = average / 4.0;
    if (height > 0) units.y = height / 8.0;
    return units;
}

}  // namespace plat::desktop
