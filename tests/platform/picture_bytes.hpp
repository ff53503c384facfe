// Small PNG and JPEG files made by gdk-pixbuf, and copies of them whose
// header claims another size (the pixel data stays that of the small one).
#pragma once

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <cstdint>
#include <cstring>
#include <vector>

namespace plat::testing {

inline std::vector<uint8_t> EncodedPicture(const char* type, int width, int height) {
    GdkPixbuf* pixbuf = gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, width, height);
    gdk_pixbuf_fill(pixbuf, 0x8040C0FF);
    gchar* buffer = nullptr;
    gsize size = 0;
    std::vector<uint8_t> out;
    if (gdk_pixbuf_save_to_buffer(pixbuf, &buffer, &size, type, nullptr, nullptr))
        out.assign(reinterpret_cast<uint8_t*>(buffer), reinterpret_cast<uint8_t*>(buffer) + size);
    g_free(buffer);
    g_object_unref(pixbuf);
    return out;
}

inline uint32_t Crc32(const uint8_t* data, size_t n) {
    uint32_t crc = 0xFFFFFFFFu;
    for (size_t i = 0; i < n; ++i) {
        crc ^= data[i];
        for (int k = 0; k < 8; ++k) crc = crc & 1 ? (crc >> 1) ^ 0xEDB88320u : crc >> 1;
    }
    return ~crc;
}

inline void PutBe16(uint8_t* p, uint32_t v) {
    p[0] = static_cast<uint8_t>(v >> 8);
    p[1] = static_cast<uint8_t>(v);
}
inline void PutBe32(uint8_t* p, uint32_t v) {
    PutBe16(p, v >> 16);
    PutBe16(p + 2, v & 0xFFFF);
}

// The PNG's IHDR (with its checksum) or the JPEG's frame header rewritten.
inline std::vector<uint8_t> ClaimingSize(std::vector<uint8_t> bytes, int width, int height) {
    if (bytes.size() > 33 && bytes[0] == 0x89) {
        PutBe32(bytes.data() + 16, static_cast<uint32_t>(width));
        PutBe32(bytes.data() + 20, static_cast<uint32_t>(height));
        PutBe32(bytes.data() + 29, Crc32(bytes.data() + 12, 17));
        return bytes;
    }
    for (size_t i = 2; i + 9 < bytes.size(); ++i) {
        if (bytes[i] == 0xFF && (bytes[i + 1] == 0xC0 || bytes[i + 1] == 0xC2)) {
            PutBe16(bytes.data() + i + 5, static_cast<uint32_t>(height));
            PutBe16(bytes.data() + i + 7, static_cast<uint32_t>(width));
            break;
        }
    }
    return bytes;
}

}  // namespace plat::testing
