// Pictures from files and from the program's built-in bitmaps, decoded by
// gdk-pixbuf into 32-bit DIB sections.
#include <gdk-pixbuf/gdk-pixbuf.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "platform/gdi/gdi.hpp"
#include "platform/gdi/internal.hpp"
#include "platform/gdi/picture_file.hpp"
#include "platform/system/files.hpp"
#include "platform/system/user_store.hpp"

namespace plat::gdi {
namespace {

// Both loaders share one path: a decoder yields a GdkPixbuf, FromPixbuf copies its colours into a
// fresh X8R8G8B8 buffer, and that buffer is handed to AdoptBitmap, whose result is returned. A
// failed check, lookup or decode gives null, and the decoder's error text is dropped. Built-in
// pictures are looked up through the table pointer held here, so SetBuiltinResources has to run
// before LoadBitmapResource can find anything, and the table must outlive its use.
const BuiltinResource* gResources = nullptr;

Bitmap* FromPixbuf(GdkPixbuf* pixbuf) {
    if (!pixbuf) return nullptr;
    const int width = gdk_pixbuf_get_width(pixbuf), height = gdk_pixbuf_get_height(pixbuf);
    const int channels = gdk_pixbuf_get_n_channels(pixbuf), stride = gdk_pixbuf_get_rowstride(pixbuf);
    // The loop below reads three one-byte samples per pixel, so other sample formats are turned
    // away before memory is allocated.
    if (gdk_pixbuf_get_colorspace(pixbuf) != GDK_COLORSPACE_RGB || gdk_pixbuf_get_bits_per_sample(pixbuf) != 8 ||
        channels < 3 || !PictureSizeAllowed(width, height))
        return nullptr;
    PixelBuffer pixels;
    if (!pixels.Allocate(width, height, kLayoutX8R8G8B8)) return nullptr;
    const guchar* base = gdk_pixbuf_read_pixels(pixbuf);
    for (int y = 0; y < height; ++y) {
        // Rows can be padded, so they are stepped by the rowstride rather than by width *
        // channels.
        const guchar* in = base + static_cast<size_t>(y) * stride;
        uint8_t* out = pixels.Row(y);
        for (int x = 0; x < width; ++x, in += channels) {
            // Bytes 12 34 56 (hex) become 0x00123456; a fourth channel is stepped over, so alpha
            // is lost.
            const uint32_t raw = static_cast<uint32_t>(in[0]) << 16 | in[1] << 8 | in[2];
            std::memcpy(out + x * 4, &raw, 4);
        }
    }
    return AdoptBitmap(std::move(pixels));
}

bool SameNameIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'a' && x <= 'z') x = static_cast<char>(x - 'a' + 'A');
        if (y >= 'a' && y <= 'z') y = static_cast<char>(y - 'a' + 'A');
        if (x != y) return false;
    }
    return true;
}

}  // namespace

Bitmap* LoadBitmapFile(const char* givenPath) {
    if (!givenPath || !*givenPath || FileOperationFails()) return nullptr;
    const std::string location = ReadLocation(givenPath);
    std::string error;
    GdkPixbuf* pixbuf = DecodePictureFile(location.c_str(), kAnyPicture, error);
    Bitmap* bitmap = FromPixbuf(pixbuf);
    // The pixels were copied, so the decoded picture is released even when the conversion gave
    // null.
    if (pixbuf) g_object_unref(pixbuf);
    return bitmap;
}

void SetBuiltinResources(const BuiltinResource* table) { gResources = table; }

Bitmap* LoadBitmapResource(const char* name) {
    if (!name || !gResources) return nullptr;
    const BuiltinResource* found = nullptr;
    // The table ends at the entry whose name is null; the first match wins.
    for (const BuiltinResource* r = gResources; r->name; ++r) {
        if (SameNameIgnoringCase(r->name, name)) {
            found = r;
            break;
        }
    }
    if (!found || !found->data) return nullptr;
    std::string error;
    GdkPixbuf* pixbuf = DecodePictureBytes(found->data, found->size, kBmp, error);
    Bitmap* bitmap = FromPixbuf(pixbuf);
    if (pixbuf) g_object_unref(pixbuf);
    return bitmap;
}

}  // namespace plat::gdi
