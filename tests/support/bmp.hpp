// Pictures written by hand for the tests: little-endian fields and a plain
// 24-bit bottom-up BMP. ASCII only, so both the UTF-8 and the CP932 test
// builds can include it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/types.hpp"

namespace testsupport {

inline void PutLe16(std::vector<uint8_t>& out, uint32_t v) {
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
}
inline void PutLe32(std::vector<uint8_t>& out, uint32_t v) {
    PutLe16(out, v & 0xFFFF);
    PutLe16(out, v >> 16);
}

// A 24-bit bottom-up BMP of `pixels` (0x00BBGGRR, row by row from the top).
inline std::vector<uint8_t> Bmp24(int width, int height, const std::vector<plat::Colour>& pixels) {
    const size_t rowBytes = static_cast<size_t>((width * 3 + 3) & ~3);
    const uint32_t dataSize = static_cast<uint32_t>(rowBytes * static_cast<size_t>(height));
    std::vector<uint8_t> out;
    out.reserve(54 + dataSize);
    out.push_back('B');
    out.push_back('M');
    PutLe32(out, 54 + dataSize);  // file size
    PutLe32(out, 0);
    PutLe32(out, 54);  // pixel offset
    PutLe32(out, 40);  // info header size
    PutLe32(out, static_cast<uint32_t>(width));
    PutLe32(out, static_cast<uint32_t>(height));
    PutLe16(out, 1);  // planes
    PutLe16(out, 24);
    PutLe32(out, 0);  // no compression
    PutLe32(out, dataSize);
    for (int i = 0; i < 4; ++i) PutLe32(out, 0);  // resolution, palette size, important colours
    out.resize(54 + dataSize, 0);
    for (int y = 0; y < height; ++y) {
        uint8_t* row = out.data() + 54 + static_cast<size_t>(height - 1 - y) * rowBytes;
        for (int x = 0; x < width; ++x) {
            const plat::Colour c = pixels[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)];
            row[x * 3] = static_cast<uint8_t>(plat::BlueOf(c));
            row[x * 3 + 1] = static_cast<uint8_t>(plat::GreenOf(c));
            row[x * 3 + 2] = static_cast<uint8_t>(plat::RedOf(c));
        }
    }
    return out;
}

inline std::vector<uint8_t> SolidBmp24(int width, int height, plat::Colour colour) {
    return Bmp24(width, height, std::vector<plat::Colour>(static_cast<size_t>(width) * static_cast<size_t>(height), colour));
}

}  // namespace testsupport
