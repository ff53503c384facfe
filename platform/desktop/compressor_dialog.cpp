/*
 * Lets the user choose a video compressor and its quality, key frame and data rate settings in a
 * GTK dialog. Build fills the widgets from the choice passed in, and signal handlers record the
 * answer in a Controls on RunCompressorDialog's stack. The loop that waits for the answer is
 * passed in, so the same dialog runs under the desktop's RunModal or a plain GTK loop. The choice
 * is rewritten only after OK with a compressor selected. UseCompressorDialog registers the desktop
 * version with the avi code.
 */
#include "platform/desktop/compressor_dialog.hpp"

#include <algorithm>
#include <string>

#include "platform/desktop/gtk_loop.hpp"

namespace plat::desktop {
namespace {

constexpr int kStartQuality = 85;  // on the scale of 0..100 when the codec's default was asked

// The widgets belong to the dialog, so these pointers are good only until it is destroyed. The
// signal handlers hold this object's address: it must not move and must last as long as the
// dialog.
struct Controls {
    GtkWidget* list = nullptr;
    GtkWidget* quality = nullptr;
    GtkWidget* qualityLabel = nullptr;
    GtkWidget* keyCheck = nullptr;
    GtkWidget* keyEvery = nullptr;
    GtkWidget* rateCheck = nullptr;
    GtkWidget* rate = nullptr;
    bool qualityTouched = false;
    bool answered = false;
    bool ok = false;
};

// Null when no row is selected. The row's hidden second column holds the index into avi::Codecs(),
// checked against the list's size before use.
const avi::Codec* Selected(Controls& c) {
    GtkTreeSelection* selection = gtk_tree_view_get_selection(GTK_TREE_VIEW(c.list));
    GtkTreeModel* model = nullptr;
    GtkTreeIter row;
    if (!gtk_tree_selection_get_selected(selection, &model, &row)) return nullptr;
    gint index = 0;
    gtk_tree_model_get(model, &row, 1, &index, -1);
    const auto codecs = avi::Codecs();
    return index >= 0 && static_cast<size_t>(index) < codecs.size() ? &codecs[static_cast<size_t>(index)] : nullptr;
}

// Only what the selected compressor has can be set.
void UpdateSensitivity(Controls& c) {
    const avi::Codec* codec = Selected(c);
    const bool quality = codec != nullptr && codec->hasQuality;
    const bool keys = codec != nullptr && codec->hasKeyFrames;
    const bool rate = codec != nullptr && codec->hasDataRate;
    gtk_widget_set_sensitive(c.quality, quality);
    gtk_widget_set_sensitive(c.qualityLabel, quality);
    gtk_widget_set_sensitive(c.keyCheck, keys);
    // The number can be edited only when the compressor has the feature and its box is ticked,
    // which is why the toggles also call this function.
    gtk_widget_set_sensitive(c.keyEvery, keys && gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(c.keyCheck)));
    gtk_widget_set_sensitive(c.rateCheck, rate);
    gtk_widget_set_sensitive(c.rate, rate && gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(c.rateCheck)));
}

void OnSelectionChanged(GtkTreeSelection*, gpointer data) { UpdateSensitivity(*static_cast<Controls*>(data)); }
void OnToggled(GtkToggleButton*, gpointer data) { UpdateSensitivity(*static_cast<Controls*>(data)); }
// Tells a quality the user set from the one merely shown at the start.
void OnQualityChanged(GtkRange*, gpointer data) { static_cast<Controls*>(data)->qualityTouched = true; }
// Activating a row, by double click or Enter, answers as the OK button does.
void OnRowActivated(GtkTreeView*, GtkTreePath*, GtkTreeViewColumn*, gpointer dialog) {
    gtk_dialog_response(GTK_DIALOG(dialog), GTK_RESPONSE_OK);
}
void OnResponse(GtkDialog*, gint response, gpointer data) {
    auto* c = static_cast<Controls*>(data);
    // Any response ends the waiting, closing the window included; only OK counts as consent.
    c->answered = true;
    c->ok = response == GTK_RESPONSE_OK;
}

GtkWidget* Row(GtkWidget* grid, int top, const char* label) {
    GtkWidget* l = gtk_label_new_with_mnemonic(label);
    gtk_widget_set_halign(l, GTK_ALIGN_START);
    gtk_grid_attach(GTK_GRID(grid), l, 0, top, 1, 1);
    return l;
}

GtkWidget* Spin(int low, int high, int value) {
    GtkWidget* spin = gtk_spin_button_new_with_range(low, high, 1);
    gtk_spin_button_set_value(GTK_SPIN_BUTTON(spin), std::clamp(value, low, high));
    gtk_spin_button_set_numeric(GTK_SPIN_BUTTON(spin), TRUE);
    return spin;
}

// Builds the dialog without showing it. The caller must destroy it, and `c` has to stay alive
// until then.
GtkWidget* Build(const avi::BitmapFormat& input, const avi::CompressorChoice& start, Controls& c) {
    GtkWidget* dialog = gtk_dialog_new_with_buttons("ビデオの圧縮", nullptr, GTK_DIALOG_MODAL, "キャンセル",
                                                    GTK_RESPONSE_CANCEL, "OK", GTK_RESPONSE_OK, nullptr);
    gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_OK);
    gtk_window_set_resizable(GTK_WINDOW(dialog), FALSE);
    GtkWidget* grid = gtk_grid_new();
    gtk_grid_set_row_spacing(GTK_GRID(grid), 6);
    gtk_grid_set_column_spacing(GTK_GRID(grid), 8);
    gtk_container_set_border_width(GTK_CONTAINER(grid), 10);
    gtk_box_pack_start(GTK_BOX(gtk_dialog_get_content_area(GTK_DIALOG(dialog))), grid, TRUE, TRUE, 0);

    const std::string size = std::to_string(input.width) + " x " + std::to_string(input.height) + ", 24 bit";
    GtkWidget* picture = gtk_label_new(size.c_str());
    gtk_widget_set_halign(picture, GTK_ALIGN_START);
    Row(grid, 0, "画像:");
    gtk_grid_attach(GTK_GRID(grid), picture, 1, 0, 2, 1);

    GtkListStore* store = gtk_list_store_new(2, G_TYPE_STRING, G_TYPE_INT);
    const auto codecs = avi::Codecs();
    // The first compressor is preselected when none has the handler asked for.
    int startRow = 0;
    for (size_t i = 0; i < codecs.size(); ++i) {
        GtkTreeIter row;
        gtk_list_store_append(store, &row);
        // Column 0 is the label shown; column 1 is the index that Selected reads back.
        gtk_list_store_set(store, &row, 0, codecs[i].label, 1, static_cast<gint>(i), -1);
        if (codecs[i].handler == start.handler) startRow = static_cast<int>(i);
    }
    c.list = gtk_tree_view_new_with_model(GTK_TREE_MODEL(store));
    // The tree view holds its own reference, so the list goes away with it.
    g_object_unref(store);
    gtk_tree_view_set_headers_visible(GTK_TREE_VIEW(c.list), FALSE);
    gtk_tree_view_append_column(GTK_TREE_VIEW(c.list),
                                gtk_tree_view_column_new_with_attributes("", gtk_cell_renderer_text_new(), "text", 0, nullptr));
    GtkWidget* frame = gtk_frame_new(nullptr);
    gtk_container_add(GTK_CONTAINER(frame), c.list);
    GtkWidget* listLabel = Row(grid, 1, "圧縮プログラム(_C):");
    gtk_widget_set_valign(listLabel, GTK_ALIGN_START);
    gtk_label_set_mnemonic_widget(GTK_LABEL(listLabel), c.list);
    gtk_grid_attach(GTK_GRID(grid), frame, 1, 1, 2, 1);

    c.qualityLabel = Row(grid, 2, "圧縮の品質(_Q):");
    c.quality = gtk_scale_new_with_range(GTK_ORIENTATION_HORIZONTAL, 0, 100, 1);
    gtk_scale_set_digits(GTK_SCALE(c.quality), 0);
    // The choice counts quality in hundredths of a slider step: 8500 shows as 85. A negative one
    // asks for the codec's default and shows kStartQuality.
    gtk_range_set_value(GTK_RANGE(c.quality), start.quality < 0 ? kStartQuality : start.quality / 100.0);
    gtk_widget_set_hexpand(c.quality, TRUE);
    gtk_label_set_mnemonic_widget(GTK_LABEL(c.qualityLabel), c.quality);
    gtk_grid_attach(GTK_GRID(grid), c.quality, 1, 2, 2, 1);

    c.keyCheck = gtk_check_button_new_with_mnemonic("キーフレーム(_K):");
    gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(c.keyCheck), start.keyEvery > 0);
    gtk_grid_attach(GTK_GRID(grid), c.keyCheck, 0, 3, 1, 1);
    // Without a key frame setting the box is unticked, but 30 already stands ready for when it is
    // ticked; the data rate below does the same with 1000.
    c.keyEvery = Spin(1, 100000, start.keyEvery > 0 ? start.keyEvery : 30);
    gtk_grid_attach(GTK_GRID(grid), c.keyEvery, 1, 3, 1, 1);
    gtk_grid_attach(GTK_GRID(grid), gtk_label_new("フレームごと"), 2, 3, 1, 1);

    c.rateCheck = gtk_check_button_new_with_mnemonic("データレート(_D):");
    gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(c.rateCheck), start.dataRate > 0);
    gtk_grid_attach(GTK_GRID(grid), c.rateCheck, 0, 4, 1, 1);
    c.rate = Spin(1, 1000000, start.dataRate > 0 ? start.dataRate : 1000);
    gtk_grid_attach(GTK_GRID(grid), c.rate, 1, 4, 1, 1);
    gtk_grid_attach(GTK_GRID(grid), gtk_label_new("KB/秒"), 2, 4, 1, 1);

    GtkTreeSelection* selection = gtk_tree_view_get_selection(GTK_TREE_VIEW(c.list));
    // Browse mode keeps a row selected once the cursor is set, so the user cannot clear the
    // choice.
    gtk_tree_selection_set_mode(selection, GTK_SELECTION_BROWSE);
    GtkTreePath* path = gtk_tree_path_new_from_indices(startRow, -1);
    gtk_tree_view_set_cursor(GTK_TREE_VIEW(c.list), path, nullptr, FALSE);
    gtk_tree_path_free(path);
    // Connected only after the start values are in place, so filling in the slider does not count
    // as the user touching it. For the same reason UpdateSensitivity is called once by hand below.
    g_signal_connect(selection, "changed", G_CALLBACK(OnSelectionChanged), &c);
    g_signal_connect(c.keyCheck, "toggled", G_CALLBACK(OnToggled), &c);
    g_signal_connect(c.rateCheck, "toggled", G_CALLBACK(OnToggled), &c);
    g_signal_connect(c.quality, "value-changed", G_CALLBACK(OnQualityChanged), &c);
    g_signal_connect(c.list, "row-activated", G_CALLBACK(OnRowActivated), dialog);
    g_signal_connect(dialog, "response", G_CALLBACK(OnResponse), &c);
    UpdateSensitivity(c);
    gtk_widget_grab_focus(c.list);
    return dialog;
}

void OnDestroyed(GtkWidget*, gpointer gone) { *static_cast<bool*>(gone) = true; }

}  // namespace

// `choice` gives the start values and takes the result. It stays unchanged, and the return is
// false, on cancel, on a closed or destroyed dialog and when no compressor is selected.
bool RunCompressorDialog(const avi::BitmapFormat& input, avi::CompressorChoice& choice, const ModalRunner& runModal) {
    Controls c;
    GtkWidget* dialog = Build(input, choice, c);
    bool gone = false;
    g_signal_connect(dialog, "destroy", G_CALLBACK(OnDestroyed), &gone);
    gtk_widget_show_all(dialog);
    runModal(GTK_WINDOW(dialog), [&c, &gone] { return c.answered || gone; });
    bool ok = false;
    // Kept aside because `choice` is reset before the quality is decided.
    const int startQuality = choice.quality;
    // After a destroy the widget pointers in `c` are dead, so `gone` is tested before anything is
    // read from them.
    if (!gone && c.ok) {
        if (const avi::Codec* codec = Selected(c); codec != nullptr) {
            ok = true;
            // Starts from the defaults, so settings the chosen compressor lacks, or whose box is
            // unticked, do not carry over from the earlier choice.
            choice = avi::CompressorChoice{};
            choice.handler = codec->handler;
            // When the default was asked and the slider left alone, the shown 85 is not stored as
            // if it had been chosen. Otherwise the slider's value goes back to the larger scale:
            // 85 becomes 8500.
            if (codec->hasQuality && (c.qualityTouched || startQuality >= 0))
                choice.quality = static_cast<int32_t>(gtk_range_get_value(GTK_RANGE(c.quality)) * 100);
            if (codec->hasKeyFrames && gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(c.keyCheck)))
                choice.keyEvery = gtk_spin_button_get_value_as_int(GTK_SPIN_BUTTON(c.keyEvery));
            if (codec->hasDataRate && gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(c.rateCheck)))
                choice.dataRate = gtk_spin_button_get_value_as_int(GTK_SPIN_BUTTON(c.rate));
        }
    }
    if (!gone) gtk_widget_destroy(dialog);
    return ok;
}

// The simple runner: it only turns the GTK loop, sleeping until events come, and unlike RunModal
// neither dispatches the program's messages nor handles grabs.
void RunOnGtkLoop(GtkWindow* dialog, const std::function<bool()>& done) {
    gtk_window_present(dialog);
    while (!done()) gtk_main_iteration_do(TRUE);
}

namespace {

class DesktopCompressorDialog final : public avi::CompressorDialog {
public:
    bool Choose(WindowId owner, const avi::BitmapFormat& input, avi::CompressorChoice& choice) override {
        return RunCompressorDialog(input, choice, [owner](GtkWindow* dialog, const std::function<bool()>& done) {
            // Tied to its owner before the loop shows it, so that the window manager knows the
            // relation from the start.
            TransientParent(dialog, owner);
            RunModal(dialog, done);
        });
    }
};
// Static because only its address is handed over, and that must stay valid after
// UseCompressorDialog returns.
DesktopCompressorDialog gDialog;

}  // namespace

void UseCompressorDialog() { avi::SetCompressorDialog(&gDialog); }

}  // namespace plat::desktop
