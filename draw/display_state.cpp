/*
 * Holds the single display state, pixel format and object table the drawing code shares, and
 * queries the main window's colour depth afresh on request.
 */
#include "draw/display_state.hpp"

#include "draw/object_table.hpp"
#include "platform/gdi/gdi.hpp"
#include "shell/shell_state.hpp"

namespace tolvi {

DisplayState gDisplay;
PixelFormat gPixelFormat;
DrawObject gObjects[kObjectCount];
int32_t gKeyColor = 0;

int DesktopDepth() {
    plat::gdi::Dc* dc = plat::gdi::GetWindowDC(gShell.MainWindow);
    const int bits = plat::gdi::BitsPerPixel(dc);
    plat::gdi::ReleaseWindowDC(gShell.MainWindow, dc);
    return bits;
}

}  // namespace tolvi
