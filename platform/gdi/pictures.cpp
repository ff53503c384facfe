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
#include "platform/system/user_store.hpp"

namespace plat::gdi {
namespace {

const BuiltinResource* gResources = nullptr;

bool SideOk(int64_t side) { return side >= 1 && side <= kMaxSide; }

uint32_t Le32(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24; }
uint16_t Le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

// gdk-pixbuf decodes what there is of a cut-off BMP and says nothing, so
// the header is checked against the length: the uncompressed pixel rows must
// all be there. Compressed (run-length) pictures carry no such length.
bool BmpComplete(const uint8_t* data, size_t size) {
    if (size < 26 || data[0] != 'B' || data[1] != 'M') return false;
    const uint32_t offset = Le32(data + 10);
    const uint32_t headerSize = Le32(data + 14);
    int64_t width = 0, height = 0;
    uint32_t bpp = 0, compression = 0;
    if (headerSize == 12) {
        width = Le16(data + 18);
        height = static_cast<int16_t>(Le16(data + 20));
        bpp = Le16(data + 24);
    } else {
        if (size < 34 || headerSize < 16) return false;
        width = static_cast<int32_t>(Le32(data + 18));
        height = static_cast<int32_t>(Le32(data + 22));
        bpp = Le16(data + 28);
        compression = Le32(data + 30);
    }
    if (height < 0) height = -height;
    if (!SideOk(width) || !SideOk(height)) return false;
    if (compression == 1 || compression == 2) return size > offset;
    if (bpp == 0 || bpp > 32) return false;
    const uint64_t rowBytes = ((static_cast<uint64_t>(width) * bpp + 31) / 32) * 4;
    return static_cast<uint64_t>(offset) + rowBytes * static_cast<uint64_t>(height) <= size;
}

// libjpeg fills a cut-off picture with grey and only warns; a whole file
// ends with the end-of-image marker (padding after it is allowed).
bool JpegComplete(const std::vector<uint8_t>& data) {
    if (data.size() < 4 || data[0] != 0xFF || data[1] != 0xD8) return false;
    const size_t window = std::min<size_t>(data.size(), 65536);
    for (size_t i = data.size() - 1; i + window >= data.size() && i >= 1; --i)
        if (data[i - 1] == 0xFF && data[i] == 0xD9) return true;
    return false;
}

bool ReadWholeFile(const char* path, std::vector<uint8_t>& out) {
    FILE* file = std::fopen(path, "rb");
    if (!file) return false;
    uint8_t chunk[65536];
    size_t n;
    while ((n = std::fread(chunk, 1, sizeof chunk, file)) > 0) out.insert(out.end(), chunk, chunk + n);
    const bool ok = !std::ferror(file);
    std::fclose(file);
    return ok;
}

Bitmap* FromPixbuf(GdkPixbuf* pixbuf) {
    if (!pixbuf) return nullptr;
    const int width = gdk_pixbuf_get_width(pixbuf), height = gdk_pixbuf_get_height(pixbuf);
    const int channels = gdk_pixbuf_get_n_channels(pixbuf), stride = gdk_pixbuf_get_rowstride(pixbuf);
    if (gdk_pixbuf_get_colorspace(pixbuf) != GDK_COLORSPACE_RGB || gdk_pixbuf_get_bits_per_sample(pixbuf) != 8 ||
        channels < 3 || !SideOk(width) || !SideOk(height))
        return nullptr;
    PixelBuffer pixels;
    if (!pixels.Allocate(width, height, kLayoutX8R8G8B8)) return nullptr;
    const guchar* base = gdk_pixbuf_read_pixels(pixbuf);
    for (int y = 0; y < height; ++y) {
        const guchar* in = base + static_cast<size_t>(y) * stride;
        uint8_t* out = pixels.Row(y);
        for (int x = 0; x < width; ++x, in += channels) {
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

Bitmap* Decode(const char* kind, const uint8_t* data, size_t size) {
    GdkPixbufLoader* loader = gdk_pixbuf_loader_new_with_type(kind, nullptr);
    if (!loader) return nullptr;
    GError* error = nullptr;
    bool ok = gdk_pixbuf_loader_write(loader, data, size, &error);
    ok = gdk_pixbuf_loader_close(loader, ok ? &error : nullptr) && ok;
    Bitmap* bitmap = nullptr;
    if (ok && !error) bitmap = FromPixbuf(gdk_pixbuf_loader_get_pixbuf(loader));
    if (error) g_error_free(error);
    g_object_unref(loader);
    return bitmap;
}

}  // namespace

Bitmap* LoadBitmapFile(const char* givenPath) {
    if (!givenPath || !*givenPath) return nullptr;
    const std::string location = ReadLocation(givenPath);
    const char* path = location.c_str();
    int width = 0, height = 0;
    GdkPixbufFormat* format = gdk_pixbuf_get_file_info(path, &width, &height);
    if (!format || !SideOk(width) || !SideOk(height)) return nullptr;
    gchar* name = gdk_pixbuf_format_get_name(format);
    const std::string kind = name ? name : "";
    g_free(name);
    if (kind != "bmp" && kind != "png" && kind != "jpeg") return nullptr;

    std::vector<uint8_t> bytes;
    if (!ReadWholeFile(path, bytes)) return nullptr;
    if (kind == "bmp" && !BmpComplete(bytes.data(), bytes.size())) return nullptr;
    if (kind == "jpeg" && !JpegComplete(bytes)) return nullptr;

    // The whole-file decoder, not the incremental one: only it reports a
    // cut-off PNG as an error.
    GError* error = nullptr;
    GdkPixbuf* pixbuf = gdk_pixbuf_new_from_file(path, &error);
    Bitmap* bitmap = error ? nullptr : FromPixbuf(pixbuf);
    if (error) g_error_free(error);
    if (pixbuf) g_object_unref(pixbuf);
    return bitmap;
}

void SetBuiltinResources(const BuiltinResource* table) { gResources = table; }

Bitmap* LoadBitmapResource(const char* name) {
    if (!name || !gResources) return nullptr;
    const BuiltinResource* found = nullptr;
    for (const BuiltinResource* r = gResources; r->name; ++r) {
        if (SameNameIgnoringCase(r->name, name)) {
            found = r;
            break;
        }
    }
    if (!found || !found->data || !BmpComplete(found->data, found->size)) return nullptr;
    return Decode("bmp", found->data, found->size);
}

}  // namespace plat::gdi
