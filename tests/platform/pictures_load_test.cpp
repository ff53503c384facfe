/*
 * Writes pictures into a temporary folder for each test, loads them through gdi::LoadBitmapFile
 * and compares pixels, or expects null for input that must be refused. BMP files are built byte by
 * byte from a BmpSpec, and Expected computes from the same spec what the loader should return.
 * PNG, JPEG, ICO and WebP files come from gdk-pixbuf, and some get their header bytes changed to
 * claim another size. Outside address-sanitizer builds, malloc, realloc and calloc are replaced
 * here, so a test can also check that a refusal came before a large memory request. The last test
 * feeds the same BMP bytes through the built-in resource table instead of a file.
 */
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <tuple>
#include <vector>

#include "gdi_support.hpp"
#include "picture_bytes.hpp"
#include "tests/support/bmp.hpp"

namespace plat::testing {
namespace {

namespace fs = std::filesystem;

// --- BMP files written by hand -------------------------------------------

struct BmpSpec {
    // Becomes the suffix of the parameterised test's name, so within the Depths list it must be
    // unique and made of letters and digits. Specs built inside a test leave it empty.
    const char* name;
    int bpp;
    // Stored in the file as a negative height; the rows are then written from y = 0 down instead
    // of from the last row up.
    bool topDown;
    uint32_t compression = 0;          // 0 plain, 3 bit fields
    // Read only when compression is 3. At 16 bits they steer the packing, but at 32 bits MakeBmp
    // writes blue, green, red, zero whatever they say, so a 32-bit spec must give 0xFF0000,
    // 0xFF00, 0xFF to match its pixels.
    uint32_t masks[3] = {0, 0, 0};     // bit fields: red, green, blue
};

using testsupport::PutLe16;
using testsupport::PutLe32;

// A width of 5 makes every depth below 32 bits need row padding: 5 bits of 4 bytes at 1 bit, 3
// bytes of 4 at 4 bits, 15 bytes of 16 at 24 bits. A loader that ignores the padding would shear
// the picture.
constexpr int kW = 5, kH = 3;

// The picture every fixture holds: distinct colours per pixel that each depth
// can store exactly (palette depths hold them as entries).
Colour PictureColour(int x, int y, int bpp) {
    // Runs from 0 to 14, so the products below stay within a byte (14 * 17 = 238, 255 - 14 * 16 =
    // 31), apart from the blue of the palette depths, which is masked. Larger coordinates must be
    // wrapped to kW and kH first.
    const int index = y * kW + x;
    // Depends on the index alone, so all pixels that share one of the two palette entries agree on
    // its colour.
    if (bpp == 1) return index % 2 ? Rgb(255, 255, 255) : Rgb(0, 0, 0);
    if (bpp <= 8) return Rgb(index * 16, 255 - index * 16, (index * 40) & 0xFF);
    return Rgb(index * 17, 255 - index * 13, index * 7 + 1);
}

// Packs a colour into 16 bits by keeping each channel's top bits. Each mask must be one unbroken
// run of 1 to 8 bits: the first loop ends only at a set bit, and 8 - bits must not go below zero.
// With the 565 masks, (17, 242, 8) gives 2 << 11, 60 << 5 and 1, together 0x1781.
uint32_t Pack16(Colour c, const uint32_t masks[3]) {
    uint32_t out = 0;
    const uint32_t channels[3] = {RedOf(c), GreenOf(c), BlueOf(c)};
    for (int i = 0; i < 3; ++i) {
        uint32_t m = masks[i];
        int shift = 0, bits = 0;
        while (!(m & 1)) m >>= 1, ++shift;
        while (m & 1) m >>= 1, ++bits;
        out |= (channels[i] >> (8 - bits)) << shift;
    }
    return out;
}

// Builds a whole BMP file in memory. Sizes beyond kW by kH repeat the picture in tiles above 8
// bits; the palette is filled from unwrapped coordinates, so palette depths should stay within kW
// by kH.
std::vector<uint8_t> MakeBmp(const BmpSpec& spec, int width = kW, int height = kH) {
    std::vector<Colour> palette;
    if (spec.bpp <= 8) {
        // Always the full table for the depth: 2, 16 or 256 entries. Those no pixel uses keep
        // their initial value.
        palette.resize(size_t{1} << spec.bpp);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) palette[(y * kW + x) % palette.size()] = PictureColour(x, y, spec.bpp);
    }
    // Rows are padded to a multiple of 4 bytes. For 5 pixels of 24 bits, (120 + 31) / 32 = 4
    // units, so 16 bytes, of which 15 hold pixels.
    const uint32_t rowBytes = ((width * spec.bpp + 31) / 32) * 4;
    std::vector<uint8_t> pixels;
    for (int fileRow = 0; fileRow < height; ++fileRow) {
        // For a bottom-up file of height 3, file row 0 holds y = 2.
        const int y = spec.topDown ? fileRow : height - 1 - fileRow;
        std::vector<uint8_t> row(rowBytes, 0);
        for (int x = 0; x < width; ++x) {
            const Colour c = PictureColour(x % kW, y % kH, spec.bpp);
            // Above 8 bits there is no palette and the index goes unused; the 1 only avoids a
            // remainder by zero.
            const uint32_t index = static_cast<uint32_t>(((y % kH) * kW + x % kW) % (palette.empty() ? 1 : palette.size()));
            switch (spec.bpp) {
            // The leftmost pixel takes the highest bit: x = 0 shifts by 7, x = 4 by 3. The |=
            // relies on the row starting as zeros.
            case 1: row[x / 8] |= static_cast<uint8_t>(index << (7 - x % 8)); break;
            // Even x goes in the high half of the byte, odd x in the low half.
            case 4: row[x / 2] |= static_cast<uint8_t>(index << (x % 2 ? 0 : 4)); break;
            case 8: row[x] = static_cast<uint8_t>(index); break;
            case 16: {
                static constexpr uint32_t k555[3] = {0x7C00, 0x03E0, 0x001F};
                const uint32_t v = Pack16(c, spec.compression == 3 ? spec.masks : k555);
                row[x * 2] = static_cast<uint8_t>(v);
                row[x * 2 + 1] = static_cast<uint8_t>(v >> 8);
                break;
            }
            case 24:
                row[x * 3] = static_cast<uint8_t>(BlueOf(c));
                row[x * 3 + 1] = static_cast<uint8_t>(GreenOf(c));
                row[x * 3 + 2] = static_cast<uint8_t>(RedOf(c));
                break;
            // Serves both plain and bit-field files. The fourth byte stays zero.
            case 32:
                row[x * 4] = static_cast<uint8_t>(BlueOf(c));
                row[x * 4 + 1] = static_cast<uint8_t>(GreenOf(c));
                row[x * 4 + 2] = static_cast<uint8_t>(RedOf(c));
                break;
            }
        }
        pixels.insert(pixels.end(), row.begin(), row.end());
    }
    const uint32_t maskBytes = spec.compression == 3 ? 12 : 0;
    // Where the pixels start: 54 for plain 24-bit, 66 with the three masks, 54 + 256 * 4 = 1078
    // for 8-bit. The masks and palette must be written below in just this order and size, or the
    // offset points into them.
    const uint32_t offset = 14 + 40 + maskBytes + static_cast<uint32_t>(palette.size()) * 4;
    std::vector<uint8_t> out;
    out.push_back('B');
    out.push_back('M');
    PutLe32(out, offset + static_cast<uint32_t>(pixels.size()));
    PutLe32(out, 0);
    PutLe32(out, offset);
    PutLe32(out, 40);
    PutLe32(out, static_cast<uint32_t>(width));
    // The sign carries the row order: a top-down height of 3 is stored as -3, or 0xFFFFFFFD.
    PutLe32(out, static_cast<uint32_t>(spec.topDown ? -height : height));
    PutLe16(out, 1);
    PutLe16(out, static_cast<uint32_t>(spec.bpp));
    PutLe32(out, spec.compression);
    PutLe32(out, static_cast<uint32_t>(pixels.size()));
    PutLe32(out, 2835);
    PutLe32(out, 2835);
    PutLe32(out, static_cast<uint32_t>(palette.size()));
    PutLe32(out, 0);
    // The masks follow the 40-byte header and come before any palette.
    if (spec.compression == 3)
        for (uint32_t m : spec.masks) PutLe32(out, m);
    for (Colour c : palette) {
        out.push_back(static_cast<uint8_t>(BlueOf(c)));
        out.push_back(static_cast<uint8_t>(GreenOf(c)));
        out.push_back(static_cast<uint8_t>(RedOf(c)));
        out.push_back(0);
    }
    out.insert(out.end(), pixels.begin(), pixels.end());
    return out;
}

// Gives each test its own folder, named from the process id and the test name, so tests running in
// parallel processes do not overwrite each other's files.
class PictureFiles : public GfxTest {
protected:
    void SetUp() override {
        GfxTest::SetUp();
        folder_ = fs::temp_directory_path() / ("tolvi_pictures_" + std::to_string(::getpid()) + "_" +
                                               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // A parameterised test's name contains a slash, which makes the folder a nested one, so
        // missing parents have to be created too.
        fs::create_directories(folder_);
    }
    void TearDown() override {
        // With an error code, remove_all reports failure without throwing, so the base class's
        // TearDown still runs.
        std::error_code ignored;
        fs::remove_all(folder_, ignored);
        GfxTest::TearDown();
    }
    std::string Write(const std::string& name, const std::vector<uint8_t>& bytes) {
        const fs::path path = folder_ / name;
        // The stream is a temporary that closes at the end of this statement, so the file is
        // complete on disk before its path is returned. An existing file of that name is replaced,
        // which lets loops reuse one name.
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                    static_cast<std::streamsize>(bytes.size()));
        return path.string();
    }
    std::string PathOf(const std::string& name) const { return (folder_ / name).string(); }

    fs::path folder_;
};

// 16-bit pixels hold 5 or 6 bits a channel, widened by repeating the top bits.
Colour Expected(const BmpSpec& spec, int x, int y) {
    const Colour c = PictureColour(x, y, spec.bpp);
    if (spec.bpp != 16) return c;
    static constexpr uint32_t k555[3] = {0x7C00, 0x03E0, 0x001F};
    const uint32_t* m = spec.compression == 3 ? spec.masks : k555;
    return DecodeColour(PixelLayout{16, m[0], m[1], m[2]}, Pack16(c, m));
}

// A failed ASSERT leaves only this helper, not the test, so callers still go on to their
// DeleteBitmap line.
void ExpectPicture(gdi::Bitmap* bitmap, const BmpSpec& spec) {
    ASSERT_NE(bitmap, nullptr);
    PixelBuffer* pixels = gdi::BitmapPixels(bitmap);
    ASSERT_EQ(pixels->width, kW);
    ASSERT_EQ(pixels->height, kH);
    EXPECT_EQ(pixels->layout, kLayoutX8R8G8B8);
    for (int y = 0; y < kH; ++y) {
        for (int x = 0; x < kW; ++x) {
            EXPECT_EQ(pixels->ColourAt(x, y), Expected(spec, x, y)) << x << "," << y;
            // The unused top byte must be zero whatever the source depth, so whole raw values can
            // be compared.
            EXPECT_EQ(pixels->RawAt(x, y) >> 24, 0u);
        }
    }
}

class BmpDepthTest : public PictureFiles, public ::testing::WithParamInterface<BmpSpec> {};

TEST_P(BmpDepthTest, LoadsAsA32BitPictureTopRowFirst) {
    const BmpSpec& spec = GetParam();
    gdi::Bitmap* bitmap = gdi::LoadBitmapFile(Write("picture.bmp", MakeBmp(spec)).c_str());
    ExpectPicture(bitmap, spec);
    EXPECT_TRUE(gdi::DeleteBitmap(bitmap));
}

INSTANTIATE_TEST_SUITE_P(
    Depths, BmpDepthTest,
    ::testing::Values(BmpSpec{"OneBitBottomUp", 1, false}, BmpSpec{"OneBitTopDown", 1, true},
                      BmpSpec{"FourBitBottomUp", 4, false}, BmpSpec{"FourBitTopDown", 4, true},
                      BmpSpec{"EightBitBottomUp", 8, false}, BmpSpec{"EightBitTopDown", 8, true},
                      BmpSpec{"SixteenBit555", 16, false}, BmpSpec{"SixteenBit555TopDown", 16, true},
                      BmpSpec{"SixteenBitFields565", 16, false, 3, {0xF800, 0x07E0, 0x001F}},
                      BmpSpec{"SixteenBitFields555", 16, true, 3, {0x7C00, 0x03E0, 0x001F}},
                      BmpSpec{"TwentyFourBitBottomUp", 24, false}, BmpSpec{"TwentyFourBitTopDown", 24, true},
                      BmpSpec{"ThirtyTwoBit", 32, false}, BmpSpec{"ThirtyTwoBitTopDown", 32, true},
                      BmpSpec{"ThirtyTwoBitFields", 32, false, 3, {0xFF0000, 0xFF00, 0xFF}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(PictureFiles, BrokenFilesLoadNothing) {
    // 102 bytes: 54 of headers and three rows of 16. Cutting 7 from the end removes one padding
    // byte and 6 colour bytes, so real pixels are missing and not just padding.
    const std::vector<uint8_t> good = MakeBmp({"", 24, false});
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
    };
    std::vector<Case> cases = {
        {"cut in the pixels", std::vector<uint8_t>(good.begin(), good.end() - 7)},
        {"header only", std::vector<uint8_t>(good.begin(), good.begin() + 54)},
        {"cut in the header", std::vector<uint8_t>(good.begin(), good.begin() + 20)},
        {"empty", {}},
        {"text", std::vector<uint8_t>({'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd', '\n'})},
    };
    for (const Case& c : cases) EXPECT_EQ(gdi::LoadBitmapFile(Write("broken.bmp", c.bytes).c_str()), nullptr) << c.name;
    EXPECT_EQ(gdi::LoadBitmapFile(PathOf("missing.bmp").c_str()), nullptr);
    // A path that exists but is a folder.
    EXPECT_EQ(gdi::LoadBitmapFile(folder_.string().c_str()), nullptr);
    EXPECT_EQ(gdi::LoadBitmapFile(""), nullptr);
}

std::vector<uint8_t> HeaderClaiming(int width, int height) {
    // A 1-bit picture header with a claimed size and only a little data.
    std::vector<uint8_t> bmp = MakeBmp({"", 1, false}, 1, 1);
    // Width sits at byte 18 and height at 22, after the 14-byte file header and the info header's
    // 4-byte length, both low byte first. The file itself remains 66 bytes long.
    for (int i = 0; i < 4; ++i) {
        bmp[18 + i] = static_cast<uint8_t>(static_cast<uint32_t>(width) >> (8 * i));
        bmp[22 + i] = static_cast<uint8_t>(static_cast<uint32_t>(height) >> (8 * i));
    }
    return bmp;
}

TEST_F(PictureFiles, PicturesLargerThanTheLimitAreRefusedFromTheHeader) {
    EXPECT_EQ(gdi::LoadBitmapFile(Write("wide.bmp", HeaderClaiming(kMaxSide + 1, 1)).c_str()), nullptr);
    EXPECT_EQ(gdi::LoadBitmapFile(Write("tall.bmp", HeaderClaiming(1, kMaxSide + 1)).c_str()), nullptr);
    EXPECT_EQ(gdi::LoadBitmapFile(Write("vast.bmp", HeaderClaiming(30000, 30000)).c_str()), nullptr);
    // The largest side allowed loads.
    gdi::Bitmap* edge = gdi::LoadBitmapFile(Write("edge.bmp", MakeBmp({"", 24, false}, kMaxSide, 1)).c_str());
    // This file really holds all its pixels, so it shows that the limit is inclusive: kMaxSide
    // passes and kMaxSide + 1 does not.
    ASSERT_NE(edge, nullptr);
    int w = 0, h = 0;
    gdi::GetBitmapSize(edge, w, h);
    EXPECT_EQ(w, kMaxSide);
    EXPECT_EQ(h, 1);
    gdi::DeleteBitmap(edge);
}

// A picture is refused from the size its header claims, before any pixel
// memory is asked for: over kMaxSide a side or over 256 MiB decoded. A
// refused picture of either kind fails like any broken one.
TEST_F(PictureFiles, PicturesOverTheDecodedLimitAreRefusedBeforeDecoding) {
    const std::vector<uint8_t> png = EncodedPicture("png", 8, 8), jpeg = EncodedPicture("jpeg", 8, 8);
    ASSERT_FALSE(png.empty());
    ASSERT_FALSE(jpeg.empty());
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
    };
    // At 4 bytes a pixel, 8192 x 8193 is one row of 32768 bytes over 256 MiB, and 16000 x 16000 is
    // about 1 GB though neither side is too long. The 16385 cases break the side limit with a tiny
    // area. Some names carry the wrong extension, so the limits must hold for the format found in
    // the bytes.
    const Case cases[] = {
        {"jpeg.bmp", ClaimingSize(jpeg, 16000, 16000)},
        {"wide.jpg", ClaimingSize(jpeg, 16385, 8)},
        {"png.bmp", ClaimingSize(png, 16000, 16000)},
        {"tall.png", ClaimingSize(png, 8, 16385)},
        {"area.png", ClaimingSize(png, 8192, 8193)},
        {"area.bmp", HeaderClaiming(8192, 8193)},
    };
    for (const Case& c : cases) EXPECT_EQ(gdi::LoadBitmapFile(Write(c.name, c.bytes).c_str()), nullptr) << c.name;
    // The untouched pictures load, whatever their name says.
    for (const Case& c : {Case{"small.bmp", png}, Case{"small.png", jpeg}}) {
        // Shows that the refusals above come from the claimed sizes and not from the encoded
        // pictures themselves.
        gdi::Bitmap* bitmap = gdi::LoadBitmapFile(Write(c.name, c.bytes).c_str());
        ASSERT_NE(bitmap, nullptr) << c.name;
        gdi::DeleteBitmap(bitmap);
    }
}

// Headers the picture fuzz target found: a colour table of billions of
// entries in a 140-byte file made the decoder ask for gigabytes before it
// noticed the file was too short. The largest single request while each one
// loads is watched (through the C library's allocator, which a sanitizer
// build replaces: there the fuzz target's own allocation limit watches).
#if !defined(__SANITIZE_ADDRESS__)
std::atomic<size_t> gLargestRequest{0};
// On only around the load being measured, so the test's own allocations elsewhere are not counted.
// Both globals are constant-initialised, since malloc can be called before any constructor has
// run.
std::atomic<bool> gWatchRequests{false};
// Runs inside malloc, so it must never allocate, or it would call itself without end.
void NoteRequest(size_t n) {
    if (gWatchRequests && n > gLargestRequest) gLargestRequest = n;
}
}  // namespace
}  // namespace plat::testing
// The C library's own entry points. The replacements forward to them, as calling malloc from
// malloc would recurse; the blocks still come from the same allocator, so free needs no
// replacement. The definitions stand outside the unnamed namespace, which would give them internal
// linkage and leave the library's versions in use.
extern "C" void* __libc_malloc(size_t);
extern "C" void* __libc_realloc(void*, size_t);
extern "C" void* __libc_calloc(size_t, size_t);
extern "C" void* malloc(size_t n) {
    plat::testing::NoteRequest(n);
    return __libc_malloc(n);
}
// Counts the full new size, not the growth.
extern "C" void* realloc(void* p, size_t n) {
    plat::testing::NoteRequest(n);
    return __libc_realloc(p, n);
}
extern "C" void* calloc(size_t count, size_t n) {
    plat::testing::NoteRequest(count * n);
    return __libc_calloc(count, n);
}
namespace plat::testing {
namespace {

TEST_F(PictureFiles, AColourTableLargerThanTheFileIsRefusedBeforeDecoding) {
    for (const char* name : {"colours_used_huge_1.bmp", "colours_used_huge_2.bmp"}) {
        const std::string path = std::string(TOLVI_FIXTURES) + "/fuzz/picture/" + name;
        // Without this a missing fixture would also load as null and the test would pass for the
        // wrong reason.
        ASSERT_TRUE(fs::exists(path)) << path;
        gLargestRequest = 0;
        gWatchRequests = true;
        gdi::Bitmap* bitmap = gdi::LoadBitmapFile(path.c_str());
        // Switched off before the checks, whose failure messages allocate too.
        gWatchRequests = false;
        EXPECT_EQ(bitmap, nullptr) << name;
        // Below 1 MiB, which a table sized from the header's claim would far exceed.
        EXPECT_LT(gLargestRequest.load(), size_t{1} << 20) << name;
    }
}
#endif

// Saves a 32 x 16 picture of four flat quarters: red is 200 on the left and 20 on the right, blue
// 50 above and 250 below, green 100 throughout. Returns the path, or an empty string if gdk-pixbuf
// could not save it, which callers must check.
std::string SavePixbuf(const std::string& path, const char* type, bool alpha) {
    GdkPixbuf* pixbuf = gdk_pixbuf_new(GDK_COLORSPACE_RGB, alpha, 8, 32, 16);
    const int channels = gdk_pixbuf_get_n_channels(pixbuf), stride = gdk_pixbuf_get_rowstride(pixbuf);
    guchar* data = gdk_pixbuf_get_pixels(pixbuf);
    for (int y = 0; y < 16; ++y) {
        for (int x = 0; x < 32; ++x) {
            // Steps by the row stride because a pixbuf may pad its rows: 32 pixels of 3 bytes need
            // 96, but the stride may be larger.
            guchar* p = data + y * stride + x * channels;
            p[0] = x < 16 ? 200 : 20;
            p[1] = 100;
            p[2] = y < 8 ? 50 : 250;
            // From 0 at the left edge to 248 at the right, so no pixel is fully opaque and any
            // blending would change the colours.
            if (alpha) p[3] = static_cast<guchar>(x * 8);
        }
    }
    GError* error = nullptr;
    const gboolean ok = gdk_pixbuf_save(pixbuf, path.c_str(), type, &error, nullptr);
    if (error) g_error_free(error);
    g_object_unref(pixbuf);
    return ok ? path : std::string();
}

TEST_F(PictureFiles, PngLoadsWithItsColoursAsStoredWhateverTheAlpha) {
    const std::string path = SavePixbuf(PathOf("picture.png"), "png", true);
    ASSERT_FALSE(path.empty());
    gdi::Bitmap* bitmap = gdi::LoadBitmapFile(path.c_str());
    ASSERT_NE(bitmap, nullptr);
    PixelBuffer* pixels = gdi::BitmapPixels(bitmap);
    EXPECT_EQ(pixels->width, 32);
    EXPECT_EQ(pixels->ColourAt(0, 0), Rgb(200, 100, 50));  // alpha 0 there
    // Alpha is 248 here. Blending with black or white would shift these values, so both corners
    // together show that alpha is dropped and not applied.
    EXPECT_EQ(pixels->ColourAt(31, 15), Rgb(20, 100, 250));
    gdi::DeleteBitmap(bitmap);

    std::ifstream in(path, std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    bytes.resize(bytes.size() / 2);
    EXPECT_EQ(gdi::LoadBitmapFile(Write("cut.png", bytes).c_str()), nullptr);
}

TEST_F(PictureFiles, JpegLoadsAndACutOffJpegDoesNot) {
    const std::string path = SavePixbuf(PathOf("picture.jpg"), "jpeg", false);
    ASSERT_FALSE(path.empty());
    gdi::Bitmap* bitmap = gdi::LoadBitmapFile(path.c_str());
    ASSERT_NE(bitmap, nullptr);
    const Colour c = gdi::BitmapPixels(bitmap)->ColourAt(4, 4);
    // JPEG is lossy, so the colour is only near what was saved.
    EXPECT_NEAR(static_cast<int>(RedOf(c)), 200, 12);
    EXPECT_NEAR(static_cast<int>(BlueOf(c)), 50, 12);
    gdi::DeleteBitmap(bitmap);

    std::ifstream in(path, std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Taking 2 bytes removes just the end marker, so even a file with all its picture data is
    // refused when it does not finish properly.
    for (size_t keep : {bytes.size() - 2, bytes.size() * 3 / 4}) {
        EXPECT_EQ(gdi::LoadBitmapFile(Write("cut.jpg", std::vector<uint8_t>(bytes.begin(), bytes.begin() + keep)).c_str()),
                  nullptr)
            << keep;
    }
}

TEST_F(PictureFiles, OtherPictureFormatsAreNotRead) {
    // The save succeeding shows the file is a valid icon, so the null below is due to its format
    // and not to damage.
    const std::string path = SavePixbuf(PathOf("picture.ico"), "ico", true);
    ASSERT_FALSE(path.empty());
    EXPECT_EQ(gdi::LoadBitmapFile(path.c_str()), nullptr);
}

// Desktop wallpapers are often drawings: an SVG loads at its own size; one
// that is not whole XML, or claims a size over the limit, loads nothing.
TEST_F(PictureFiles, SvgDrawingsLoadAtTheirOwnSize) {
    const std::string drawing =
        "<?xml version=\"1.0\"?>\n<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"40\" height=\"20\">"
        "<rect width=\"20\" height=\"20\" fill=\"#ff0000\"/><rect x=\"20\" width=\"20\" height=\"20\" "
        "fill=\"#0000ff\"/></svg>\n";
    const std::vector<uint8_t> bytes(drawing.begin(), drawing.end());
    gdi::Bitmap* bitmap = gdi::LoadBitmapFile(Write("drawing.svg", bytes).c_str());
    ASSERT_NE(bitmap, nullptr);
    PixelBuffer* pixels = gdi::BitmapPixels(bitmap);
    EXPECT_EQ(pixels->width, 40);
    EXPECT_EQ(pixels->height, 20);
    // Sampled inside each flat rectangle, away from the edge at x = 20, so the colours must match
    // exactly.
    EXPECT_EQ(pixels->ColourAt(5, 10), Rgb(255, 0, 0));
    EXPECT_EQ(pixels->ColourAt(35, 10), Rgb(0, 0, 255));
    gdi::DeleteBitmap(bitmap);

    std::string huge = drawing;
    // Replaces the 10 characters of the first match, which is the root element's width; the
    // rectangles use 20 and are not touched.
    huge.replace(huge.find("width=\"40\""), 10, "width=\"40000\"");
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
    };
    // The first 90 bytes hold the whole opening svg tag and end after the next "<rect", so the
    // size is readable but the XML is incomplete.
    const Case cases[] = {
        {"cut.svg", std::vector<uint8_t>(bytes.begin(), bytes.begin() + 90)},
        {"huge.svg", std::vector<uint8_t>(huge.begin(), huge.end())},
        {"html.svg", std::vector<uint8_t>({'<', 'h', 't', 'm', 'l', '>', '<', '/', 'h', 't', 'm', 'l', '>'})},
    };
    for (const Case& c : cases) EXPECT_EQ(gdi::LoadBitmapFile(Write(c.name, c.bytes).c_str()), nullptr) << c.name;
}

// GNOME's own wallpapers are WebP pictures (gdk-pixbuf's WebP loader). A
// cut-off file, one that claims a size over the limit, or a RIFF file of
// another form loads nothing.
TEST_F(PictureFiles, WebpPicturesLoadAndBrokenOnesDoNot) {
    const std::string path = SavePixbuf(PathOf("picture.webp"), "webp", false);
    ASSERT_FALSE(path.empty()) << "gdk-pixbuf cannot write WebP: is webp-pixbuf-loader installed?";
    std::ifstream in(path, std::ios::binary);
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_GT(bytes.size(), 30u);
    // The edits below use fixed offsets that hold only when the lossy frame is the first chunk
    // after the 12-byte RIFF header.
    ASSERT_EQ(std::string(bytes.begin() + 12, bytes.begin() + 16), "VP8 ");
    // Named as another kind, it is still known by its first bytes.
    gdi::Bitmap* bitmap = gdi::LoadBitmapFile(Write("picture.bmp", bytes).c_str());
    ASSERT_NE(bitmap, nullptr);
    PixelBuffer* pixels = gdi::BitmapPixels(bitmap);
    EXPECT_EQ(pixels->width, 32);
    EXPECT_EQ(pixels->height, 16);
    for (const auto& [x, y, red, blue] : {std::tuple{4, 4, 200, 50}, std::tuple{27, 12, 20, 250}}) {
        const Colour c = pixels->ColourAt(x, y);
        EXPECT_NEAR(static_cast<int>(RedOf(c)), red, 16) << x << "," << y;
        EXPECT_NEAR(static_cast<int>(GreenOf(c)), 100, 16) << x << "," << y;
        EXPECT_NEAR(static_cast<int>(BlueOf(c)), blue, 16) << x << "," << y;
    }
    gdi::DeleteBitmap(bitmap);

    // The lossy frame's header: width and height, 14 bits each, at 26 and 28.
    std::vector<uint8_t> huge = bytes;
    // 16000 is 0x3E80, stored as 0x80, 0x3E. It fits in 14 bits, so the two bits above it, which
    // hold a scale, stay zero. Each side is within the limit but the area is not.
    huge[26] = 16000 & 0xFF, huge[27] = 16000 >> 8, huge[28] = 16000 & 0xFF, huge[29] = 16000 >> 8;
    // A lossless frame of 16384 x 16384 and an extended header whose canvas
    // is 20000 x 20, before the same lossy frame.
    std::vector<uint8_t> lossless(bytes.begin(), bytes.begin() + 12);
    // After the 0x2F signature come two 14-bit fields holding width - 1 and height - 1. FF FF FF
    // 0F sets all 28 bits, giving 16383 + 1 for both.
    lossless.insert(lossless.end(), {'V', 'P', '8', 'L', 10, 0, 0, 0, 0x2F, 0xFF, 0xFF, 0xFF, 0x0F, 0, 0, 0, 0, 0, 0});
    // Rewrites the RIFF length, which leaves out the first 8 bytes of the file. Without it, the
    // added chunks would make the length wrong and the file could be refused for that instead of
    // for its claimed size.
    auto riffLength = [](std::vector<uint8_t>& file) {
        const uint32_t n = static_cast<uint32_t>(file.size() - 8);
        for (int i = 0; i < 4; ++i) file[4 + i] = static_cast<uint8_t>(n >> (8 * i));
    };
    riffLength(lossless);
    std::vector<uint8_t> canvas(bytes.begin(), bytes.begin() + 12);
    // Sizes are stored less one in 3 bytes each: 0x4E1F is 19999, so 20000 wide, and 19 means 20
    // high. The frame that follows is small, so only the canvas breaks the limit.
    canvas.insert(canvas.end(), {'V', 'P', '8', 'X', 10, 0, 0, 0, 0, 0, 0, 0, 0x1F, 0x4E, 0, 19, 0, 0});
    canvas.insert(canvas.end(), bytes.begin() + 12, bytes.end());
    riffLength(canvas);
    std::vector<uint8_t> wave = bytes;
    // Bytes 8 to 11 name the RIFF form; the rest is still the good picture.
    std::memcpy(wave.data() + 8, "WAVE", 4);
    std::vector<uint8_t> noFrame = bytes;
    // Renames the only frame chunk, leaving a WebP file with no picture header to read a size
    // from.
    std::memcpy(noFrame.data() + 12, "ALPH", 4);
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
    };
    const Case cases[] = {
        {"cut.webp", std::vector<uint8_t>(bytes.begin(), bytes.end() - 4)},
        {"header.webp", std::vector<uint8_t>(bytes.begin(), bytes.begin() + 20)},
        {"huge.webp", huge},
        {"lossless.webp", lossless},
        {"canvas.webp", canvas},
        {"sound.webp", wave},
        {"noframe.webp", noFrame},
    };
    for (const Case& c : cases) {
#if !defined(__SANITIZE_ADDRESS__)
        gLargestRequest = 0;
        gWatchRequests = true;
#endif
        // Write also runs while requests are watched, but its own are small next to the 1 MiB
        // bound.
        EXPECT_EQ(gdi::LoadBitmapFile(Write(c.name, c.bytes).c_str()), nullptr) << c.name;
#if !defined(__SANITIZE_ADDRESS__)
        gWatchRequests = false;
        EXPECT_LT(gLargestRequest.load(), size_t{1} << 20) << c.name;
#endif
    }
}

TEST_F(GfxTest, BuiltinResourcesAreFoundWithoutRegardToCase) {
    const std::vector<uint8_t> picture = MakeBmp({"", 24, false});
    const std::vector<uint8_t> cut(picture.begin(), picture.end() - 10);
    // The table ends at the entry with a null name. CUT is found by name but lacks its last 10
    // bytes, so a resource gets the same completeness check as a file.
    const gdi::BuiltinResource table[] = {
        {"TOLVI_L", picture.data(), picture.size()},
        {"CUT", cut.data(), cut.size()},
        {nullptr, nullptr, 0},
    };
    EXPECT_EQ(gdi::LoadBitmapResource("TOLVI_L"), nullptr);  // no table yet
    gdi::SetBuiltinResources(table);
    for (const char* name : {"TOLVI_L", "tolvi_l", "Tolvi_L"}) {
        gdi::Bitmap* bitmap = gdi::LoadBitmapResource(name);
        ExpectPicture(bitmap, BmpSpec{"", 24, false});
        gdi::DeleteBitmap(bitmap);
    }
    EXPECT_EQ(gdi::LoadBitmapResource("TOLVI_S"), nullptr);
    // A longer name that begins with an entry's name must not match it.
    EXPECT_EQ(gdi::LoadBitmapResource("TOLVI_L2"), nullptr);
    EXPECT_EQ(gdi::LoadBitmapResource("CUT"), nullptr);
    EXPECT_EQ(gdi::LoadBitmapResource(""), nullptr);
    // Unregisters the table before it and the byte vectors go out of scope, and gives later tests
    // the same start without a table that the first check here needs.
    gdi::SetBuiltinResources(nullptr);
}

}  // namespace
}  // namespace plat::testing
