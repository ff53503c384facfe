// The picture loaders on any bytes: a picture file beside the program (BMP,
// PNG, JPEG, WebP or SVG, told apart by their contents) and a built-in bitmap. Either a
// picture of a size the program can hold comes back, or null; never a crash,
// a leak or a huge allocation.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "fuzz/scratch_folder.hpp"
#include "platform/gdi/gdi.hpp"
#include "platform/gdi/pixels.hpp"

namespace {

std::string gPath;

// The largest picture a load may give: 16384 a side and 256 MiB decoded.
constexpr uint64_t kMaxBytes = 256ull << 20;

void Check(plat::gdi::Bitmap* bitmap, const char* how) {
    if (bitmap == nullptr) return;
    int width = 0, height = 0;
    if (!plat::gdi::GetBitmapSize(bitmap, width, height) || width < 1 || height < 1 || width > plat::kMaxSide ||
        height > plat::kMaxSide || uint64_t{4} * static_cast<uint64_t>(width) * static_cast<uint64_t>(height) > kMaxBytes) {
        std::fprintf(stderr, "%s gave a %d x %d picture\n", how, width, height);
        std::abort();
    }
    if (!plat::gdi::DeleteBitmap(bitmap)) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    const std::string folder = fuzzing::ScratchFolder("picture");
    gPath = std::string(folder) + "/tolvi_L.bmp";
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FILE* file = std::fopen(gPath.c_str(), "wb");
    if (!file) std::abort();
    if (size > 0 && std::fwrite(data, 1, size, file) != size) std::abort();
    std::fclose(file);
    Check(plat::gdi::LoadBitmapFile(gPath.c_str()), "the file");

    const plat::gdi::BuiltinResource table[] = {{"TOLVI_L", data, size}, {nullptr, nullptr, 0}};
    plat::gdi::SetBuiltinResources(table);
    Check(plat::gdi::LoadBitmapResource("tolvi_L"), "the built-in bitmap");
    plat::gdi::SetBuiltinResources(nullptr);
    return 0;
}
