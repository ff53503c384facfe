// Shows the compressor dialog on its own (on GTK's loop) and prints the
// answer, for the end-to-end run under Xvfb:
//   compressor_dialog_tool [START-NAME [QUALITY KEY RATE]]
// prints "ok CODE quality=Q key=K rate=R" or "cancel".
#include <gtk/gtk.h>

#include <cstdio>
#include <cstdlib>

#include "platform/avi/avi.hpp"
#include "platform/desktop/compressor_dialog.hpp"

int main(int argc, char** argv) {
    if (!gtk_init_check(&argc, &argv)) {
        std::fprintf(stderr, "compressor_dialog_tool: no display\n");
        return 2;
    }
    plat::avi::CompressorChoice choice;
    if (argc > 1 && !plat::avi::ChoiceFromName(argv[1], choice)) return 2;
    if (argc > 4) {
        choice.quality = std::atoi(argv[2]);
        choice.keyEvery = std::atoi(argv[3]);
        choice.dataRate = std::atoi(argv[4]);
    }
    plat::avi::BitmapFormat input;
    input.width = 640;
    input.height = 480;
    if (!plat::desktop::RunCompressorDialog(input, choice, plat::desktop::RunOnGtkLoop)) {
        std::printf("cancel\n");
        return 0;
    }
    char code[5] = {};
    for (int i = 0; i < 4; ++i) code[i] = static_cast<char>(choice.handler >> (8 * i));
    std::printf("ok %s quality=%d key=%d rate=%d\n", code, choice.quality, choice.keyEvery, choice.dataRate);
    return 0;
}
