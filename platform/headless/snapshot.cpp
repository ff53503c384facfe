/*
 * Copies a PixelBuffer pixel by pixel into a GdkPixbuf and has that library save it as PNG.
 * Failures return false with a reason in `error`, which is left alone on success.
 */
#include "platform/headless/snapshot.hpp"

#include <gdk-pixbuf/gdk-pixbuf.h>

namespace plat::headless {

bool WriteSnapshot(const std::string& path, const PixelBuffer& picture, std::string& error) {
    if (picture.width <= 0 || picture.height <= 0) {
        error = "nothing to write (an empty picture)";
        return false;
    }
    GdkPixbuf* out = gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, picture.width, picture.height);
    if (out == nullptr) {
        error = "out of memory";
        return false;
    }
    // Rows may be padded, so each row is found by the stride and not by width times channels: a
    // row 5 pixels wide needs 15 bytes but may take up 16.
    const int stride = gdk_pixbuf_get_rowstride(out);
    const int channels = gdk_pixbuf_get_n_channels(out);
    guchar* pixels = gdk_pixbuf_get_pixels(out);
    for (int y = 0; y < picture.height; ++y) {
        guchar* row = pixels + static_cast<size_t>(y) * static_cast<size_t>(stride);
        for (int x = 0; x < picture.width; ++x) {
            const Colour c = picture.ColourAt(x, y);
            guchar* px = row + static_cast<size_t>(x) * static_cast<size_t>(channels);
            px[0] = static_cast<guchar>(RedOf(c));
            px[1] = static_cast<guchar>(GreenOf(c));
            px[2] = static_cast<guchar>(BlueOf(c));
        }
    }
    GError* gerror = nullptr;
    const gboolean saved = gdk_pixbuf_save(out, path.c_str(), "png", &gerror, nullptr);
    // Released before the result is looked at, so both outcomes free it.
    g_object_unref(out);
    if (!saved) {
        // The message is copied into the string here, because freeing the GError below also frees
        // its text.
        error = gerror != nullptr ? gerror->message : "cannot write the file";
        if (gerror != nullptr) g_error_free(gerror);
        return false;
    }
    return true;
}

}  // namespace plat::headless
