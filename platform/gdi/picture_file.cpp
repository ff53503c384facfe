#include "platform/gdi/picture_file.hpp"

#include <fcntl.h>
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include "platform/gdi/pixels.hpp"

namespace plat::gdi {
namespace {

uint32_t Le32(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24; }
uint16_t Le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

// gdk-pixbuf decodes what there is of a cut-off BMP and says nothing, so
// the header is checked against the length: the uncompressed pixel rows must
// all be there. Compressed (run-length) pictures carry no such length. The
// size is checked here, before the decoder sees the header at all.
bool BmpUsable(const uint8_t* data, size_t size, std::string& error) {
    error = "a broken BMP header";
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
        // The colour table the header claims must be in the file: the
        // decoder allocates it from the count before it reads a byte of it.
        if (headerSize >= 36) {
            if (size < 50) return false;
            const uint64_t colours = Le32(data + 46);
            if (14 + static_cast<uint64_t>(headerSize) + colours * 4 > size) return false;
        }
    }
    if (height < 0) height = -height;
    if (!PictureSizeAllowed(width, height)) {
        error = "the picture is too large";
        return false;
    }
    error = "the BMP file is cut off";
    if (compression == 1 || compression == 2) return size > offset;
    if (bpp == 0 || bpp > 32) {
        error = "a broken BMP header";
        return false;
    }
    const uint64_t rowBytes = ((static_cast<uint64_t>(width) * bpp + 31) / 32) * 4;
    return static_cast<uint64_t>(offset) + rowBytes * static_cast<uint64_t>(height) <= size;
}

// Whether `tail` occurs within the last 64 KiB (padding after the end is
// allowed).
bool EndsWith(const uint8_t* data, size_t size, const uint8_t* tail, size_t n) {
    if (size < n) return false;
    const size_t window = std::min<size_t>(size, 65536);
    for (size_t i = size - n + 1; i-- > size - window;)
        if (std::memcmp(data + i, tail, n) == 0) return true;
    return false;
}

// libjpeg fills a cut-off picture with grey and only warns; a whole file
// ends with the end-of-image marker. libpng's incremental reader keeps the
// rows it got; a whole file ends with its IEND chunk.
bool JpegComplete(const uint8_t* data, size_t size) {
    static const uint8_t eoi[] = {0xFF, 0xD9};
    return EndsWith(data, size, eoi, sizeof eoi);
}
bool PngComplete(const uint8_t* data, size_t size) {
    static const uint8_t iend[] = {'I', 'E', 'N', 'D', 0xAE, 0x42, 0x60, 0x82};
    return EndsWith(data, size, iend, sizeof iend);
}

// An SVG drawing: XML text (after a byte-order mark and blanks, a '<') with
// an <svg element in its first 64 KiB.
bool LooksLikeSvg(const uint8_t* data, size_t size) {
    size_t i = size >= 3 && data[0] == 0xEF && data[1] == 0xBB && data[2] == 0xBF ? 3 : 0;
    while (i < size && (data[i] == ' ' || data[i] == '\t' || data[i] == '\r' || data[i] == '\n')) ++i;
    if (i >= size || data[i] != '<') return false;
    static const uint8_t tag[] = {'<', 's', 'v', 'g'};
    const size_t window = std::min<size_t>(size, 65536);
    for (size_t j = i; j + sizeof tag <= window; ++j)
        if (std::memcmp(data + j, tag, sizeof tag) == 0) return true;
    return false;
}

// A WebP picture is a RIFF file of form WEBP; the RIFF header gives the
// length of what follows it, and libwebp's incremental decoder keeps what
// it got of a cut-off file, so the whole length must be there (WebpUsable).
bool LooksLikeWebp(const uint8_t* data, size_t size) {
    return size >= 12 && std::memcmp(data, "RIFF", 4) == 0 && std::memcmp(data + 8, "WEBP", 4) == 0;
}

// The WebP loader allocates the picture at the size its header claims even
// when the size-prepared handler refuses it, so the size is read here first:
// the extended header's canvas (24 bits a side, less one), or the lone
// frame's own (14 bits a side: lossless less one, lossy as it stands).
bool WebpUsable(const uint8_t* data, size_t size, std::string& error) {
    error = "the picture file is cut off";
    if (uint64_t{Le32(data + 4)} + 8 > size) return false;
    error = "a broken WebP header";
    if (size < 30) return false;
    const uint8_t* chunk = data + 12;
    const uint8_t* body = data + 20;
    int64_t width = 0, height = 0;
    if (std::memcmp(chunk, "VP8X", 4) == 0) {
        width = int64_t{1} + (body[4] | body[5] << 8 | body[6] << 16);
        height = int64_t{1} + (body[7] | body[8] << 8 | body[9] << 16);
    } else if (std::memcmp(chunk, "VP8L", 4) == 0) {
        if (body[0] != 0x2F) return false;
        const uint32_t bits = Le32(body + 1);
        width = int64_t{1} + (bits & 0x3FFF);
        height = int64_t{1} + (bits >> 14 & 0x3FFF);
    } else if (std::memcmp(chunk, "VP8 ", 4) == 0) {
        if (body[3] != 0x9D || body[4] != 0x01 || body[5] != 0x2A) return false;
        width = Le16(body + 6) & 0x3FFF;
        height = Le16(body + 8) & 0x3FFF;
    } else {
        return false;
    }
    if (!PictureSizeAllowed(width, height)) {
        error = "the picture is too large";
        return false;
    }
    return true;
}

const char* KindOf(const uint8_t* data, size_t size, unsigned& kind) {
    static const uint8_t png[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    if (size >= 2 && data[0] == 'B' && data[1] == 'M') {
        kind = kBmp;
        return "bmp";
    }
    if (size >= sizeof png && std::memcmp(data, png, sizeof png) == 0) {
        kind = kPng;
        return "png";
    }
    if (size >= 3 && data[0] == 0xFF && data[1] == 0xD8 && data[2] == 0xFF) {
        kind = kJpeg;
        return "jpeg";
    }
    if (LooksLikeWebp(data, size)) {
        kind = kWebp;
        return "webp";
    }
    if (LooksLikeSvg(data, size)) {
        kind = kSvg;
        return "svg";
    }
    kind = 0;
    return nullptr;
}

struct SizeGuard {
    bool refused = false;
};

// The decoder announces the picture's size before it asks for its pixels; a
// size of 0 x 0 makes it stop with an error instead.
void OnSizePrepared(GdkPixbufLoader* loader, int width, int height, gpointer data) {
    if (PictureSizeAllowed(width, height)) return;
    static_cast<SizeGuard*>(data)->refused = true;
    gdk_pixbuf_loader_set_size(loader, 0, 0);
}

bool ReadWholeFile(const char* path, std::vector<uint8_t>& out, std::string& error) {
    const int fd = ::open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        error = std::strerror(errno);
        return false;
    }
    struct stat st {};
    bool ok = ::fstat(fd, &st) == 0;
    if (ok && !S_ISREG(st.st_mode)) {
        error = "not a regular file";
        ok = false;
    } else if (ok && static_cast<uint64_t>(st.st_size) > kMaxPictureFileBytes) {
        error = "the file is too large";
        ok = false;
    }
    if (ok) {
        out.resize(static_cast<size_t>(st.st_size));
        size_t done = 0;
        while (done < out.size()) {
            const ssize_t n = ::read(fd, out.data() + done, out.size() - done);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) {
                error = std::strerror(errno);
                ok = false;
            }
            if (n <= 0) break;
            done += static_cast<size_t>(n);
        }
        out.resize(done);
    }
    ::close(fd);
    return ok;
}

}  // namespace

bool PictureSizeAllowed(int64_t width, int64_t height) {
    return width >= 1 && height >= 1 && width <= kMaxSide && height <= kMaxSide &&
           static_cast<uint64_t>(width) * static_cast<uint64_t>(height) * 4 <= kMaxDecodedBytes;
}

GdkPixbuf* DecodePictureBytes(const uint8_t* data, size_t size, unsigned kinds, std::string& error) {
    unsigned kind = 0;
    const char* name = data ? KindOf(data, size, kind) : nullptr;
    if (name == nullptr || (kind & kinds) == 0) {
        error = (kinds & kSvg)    ? "not a BMP, PNG, JPEG, WebP or SVG picture"
                : (kinds & kJpeg) ? "not a BMP, PNG or JPEG picture"
                                  : "not a BMP or PNG picture";
        return nullptr;
    }
    if (kind == kBmp && !BmpUsable(data, size, error)) return nullptr;
    if (kind == kWebp && !WebpUsable(data, size, error)) return nullptr;
    if ((kind == kJpeg && !JpegComplete(data, size)) || (kind == kPng && !PngComplete(data, size))) {
        error = "the picture file is cut off";
        return nullptr;
    }

    GdkPixbufLoader* loader = gdk_pixbuf_loader_new_with_type(name, nullptr);
    if (!loader) {
        error = "no decoder for the picture";
        return nullptr;
    }
    SizeGuard guard;
    g_signal_connect(loader, "size-prepared", G_CALLBACK(OnSizePrepared), &guard);
    GError* gerror = nullptr;
    bool ok = gdk_pixbuf_loader_write(loader, data, size, &gerror);
    ok = gdk_pixbuf_loader_close(loader, ok ? &gerror : nullptr) && ok;
    GdkPixbuf* pixbuf = ok && !gerror && !guard.refused ? gdk_pixbuf_loader_get_pixbuf(loader) : nullptr;
    if (pixbuf) g_object_ref(pixbuf);
    if (guard.refused) {
        error = "the picture is too large";
    } else if (!pixbuf) {
        error = gerror ? gerror->message : "the picture cannot be decoded";
    }
    if (gerror) g_error_free(gerror);
    g_object_unref(loader);
    return pixbuf;
}

GdkPixbuf* DecodePictureFile(const char* path, unsigned kinds, std::string& error) {
    if (!path || !*path) {
        error = "no file name";
        return nullptr;
    }
    std::vector<uint8_t> bytes;
    if (!ReadWholeFile(path, bytes, error)) return nullptr;
    return DecodePictureBytes(bytes.data(), bytes.size(), kinds, error);
}

}  // namespace plat::gdi
