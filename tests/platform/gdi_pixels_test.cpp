/*
 * Checks how colours are stored: packing and unpacking of raw pixels, the nearest match in a
 * palette, row padding and access outside a buffer. The conversion table goes through BitBlt
 * between two memory canvases, so it covers the path that drawing code takes, while the PixelCodec
 * and PixelBufferTest tests call the lower layer directly and need no screen. The last two tests
 * return to contexts to show that SetPixel reports the stored colour and refuses points outside.
 */
#include <gtest/gtest.h>

#include <climits>

#include "gdi_support.hpp"
#include "platform/gdi/pixels.hpp"

namespace plat::testing {
namespace {

// Same size as the usual 32-bit layout but with red in the lowest byte, so a copy between the two
// has to swap channels and cannot just move bytes.
constexpr PixelLayout kRedLow32{32, 0x000000FF, 0x0000FF00, 0x00FF0000};

// One raw pixel in a source layout and the raw value expected after copying it into another
// layout.
struct ConversionCase {
    const char* name;
    PixelLayout from;
    uint32_t raw;
    PixelLayout to;
    uint32_t expected;
};

// Narrowing truncates; widening repeats the top bits (v5 -> v5<<3 | v5>>2,
// v6 -> v6<<2 | v6>>4).
const ConversionCase kConversions[] = {
    {"565 white to 32", kLayout565, 0xFFFF, kLayoutX8R8G8B8, 0x00FFFFFF},
    {"565 red to 32", kLayout565, 0xF800, kLayoutX8R8G8B8, 0x00FF0000},
    {"565 green to 32", kLayout565, 0x07E0, kLayoutX8R8G8B8, 0x0000FF00},
    {"565 blue to 32", kLayout565, 0x001F, kLayoutX8R8G8B8, 0x000000FF},
    {"565 mid values repeat top bits", kLayout565, (16u << 11) | (32u << 5) | 1u, kLayoutX8R8G8B8, 0x00848208},
    {"32 to 565 truncates", kLayoutX8R8G8B8, 0x00847F3A, kLayout565, 0x83E7},
    {"32 to 555 truncates", kLayoutX8R8G8B8, 0x00847F3A, kLayout555, 0x41E7},
    {"555 to 565 via eight bits", kLayout555, (16u << 10) | (15u << 5) | 7u, kLayout565, (16u << 11) | (30u << 5) | 7u},
    {"565 to 555 drops the low green bit", kLayout565, 0xFFFF, kLayout555, 0x7FFF},
    {"555 white to 32", kLayout555, 0x7FFF, kLayoutX8R8G8B8, 0x00FFFFFF},
    {"32 to red-low 32", kLayoutX8R8G8B8, 0x00847F3A, kRedLow32, 0x003A7F84},
    {"red-low 32 to 565", kRedLow32, 0x003A7F84, kLayout565, 0x83E7},
    {"32 ignores its padding byte", kLayoutX8R8G8B8, 0xAB123456, kRedLow32, 0x00563412},
    {"grey palette to 565", kLayout8, 200, kLayout565, 0xCE59},
    {"32 to grey palette picks the nearest", kLayoutX8R8G8B8, 0x000AC81E, kLayout8, 80},
    {"grey palette to 32", kLayout8, 0x7F, kLayoutX8R8G8B8, 0x007F7F7F},
};

class PixelConversionTest : public GfxTest, public ::testing::WithParamInterface<ConversionCase> {};

// Worked through for 0x847F3A to 5-6-5: 0x84 >> 3 = 16, 0x7F >> 2 = 31 and 0x3A >> 3 = 7, which
// pack to 0x83E7. For the grey palette, the nearest grey to (10, 200, 30) is the mean, 240 / 3 =
// 80.
TEST_P(PixelConversionTest, BitBltConvertsIntoTheDestinationFormat) {
    const ConversionCase& c = GetParam();
    MemoryCanvas src(3, 2, c.from), dst(3, 2, c.to);
    // Row 1 of a buffer 3 pixels wide lies behind the row padding in the 8-bit and 16-bit layouts,
    // so a wrong pitch on either side would miss this pixel.
    src.Pixels().SetRaw(1, 1, c.raw);
    ASSERT_TRUE(gdi::BitBlt(dst.dc, 0, 0, 3, 2, src.dc, 0, 0));
    EXPECT_EQ(dst.Pixels().RawAt(1, 1), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Formats, PixelConversionTest, ::testing::ValuesIn(kConversions),
                         [](const auto& info) {
                             // Test names allow letters, digits and underscores, so "565 white to
                             // 32" becomes 565_white_to_32. Two table names must not become equal
                             // this way.
                             std::string name = info.param.name;
                             for (char& ch : name)
                                 if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
                             return name;
                         });

TEST(PixelCodec, EveryFiveAndSixBitValueWidensAndNarrowsBack) {
    for (uint32_t v5 = 0; v5 < 32; ++v5) {
        // Puts the same value into red and blue to test both five-bit channels at once. For v5 =
        // 16 the widened value is 128 + 4 = 132, and 132 >> 3 gives 16 back.
        const Colour c = DecodeColour(kLayout565, v5 << 11 | v5);
        EXPECT_EQ(RedOf(c), (v5 << 3) | (v5 >> 2));
        EXPECT_EQ(EncodeColour(kLayout565, c), v5 << 11 | v5);
    }
    for (uint32_t v6 = 0; v6 < 64; ++v6) {
        // Green has six bits: 33 widens to 132 + 2 = 134, and 134 >> 2 is 33 again.
        const Colour c = DecodeColour(kLayout565, v6 << 5);
        EXPECT_EQ(GreenOf(c), (v6 << 2) | (v6 >> 4));
        EXPECT_EQ(EncodeColour(kLayout565, c), v6 << 5);
    }
}

TEST(PixelCodec, EightBitsUseTheGivenPalette) {
    const std::vector<Colour> palette = {Rgb(0, 0, 0), Rgb(255, 0, 0), Rgb(0, 0, 255)};
    // Squared distance to red is 55² + 30² + 10² = 4025, against 41000 for black, so index 1 wins.
    EXPECT_EQ(EncodeColour(kLayout8, Rgb(200, 30, 10), &palette), 1u);
    EXPECT_EQ(EncodeColour(kLayout8, Rgb(10, 0, 180), &palette), 2u);
    EXPECT_EQ(DecodeColour(kLayout8, 2, &palette), Rgb(0, 0, 255));
    EXPECT_EQ(DecodeColour(kLayout8, 9, &palette), 0u);  // past the palette's end
}

TEST(PixelBufferTest, AllocateRefusesUnusableSizesAndPadsRows) {
    PixelBuffer b;
    for (auto [w, h] : {std::pair{0, 10}, {10, 0}, {-1, 5}, {5, -1}, {kMaxSide + 1, 1}, {1, kMaxSide + 1},
                        {INT_MIN, INT_MIN}}) {
        EXPECT_FALSE(b.Allocate(w, h, kLayout565)) << w << "x" << h;
        // A refused size must leave no storage behind that later code could take for a usable
        // buffer.
        EXPECT_TRUE(b.bytes.empty());
    }
    ASSERT_TRUE(b.Allocate(3, 2, kLayout565));
    // Rows are padded to a multiple of four bytes: 3 pixels of two bytes take 6 and become 8, and
    // 3 single bytes become 4.
    EXPECT_EQ(b.pitch, 8);
    ASSERT_TRUE(b.Allocate(3, 2, kLayout8));
    EXPECT_EQ(b.pitch, 4);
    EXPECT_EQ(b.palette.size(), 256u);
    ASSERT_TRUE(b.Allocate(3, 2, kLayoutX8R8G8B8));
    EXPECT_EQ(b.pitch, 12);
    EXPECT_EQ(b.bytes.size(), 24u);
    // Pixels packed into 24 bits are not a storage layout here.
    EXPECT_FALSE(b.Allocate(4, 4, PixelLayout{24, 0xFF0000, 0xFF00, 0xFF}));
}

TEST(PixelBufferTest, RawAccessOutsideIsHarmless) {
    PixelBuffer b;
    ASSERT_TRUE(b.Allocate(2, 2, kLayout565));
    b.SetRaw(1, 1, 0x12345);
    // A raw value is cut to the pixel's 16 bits, so the leading 1 of 0x12345 is lost.
    EXPECT_EQ(b.RawAt(1, 1), 0x2345u);
    b.SetRaw(2, 0, 0xFFFF);
    b.SetRaw(-1, 0, 0xFFFF);
    EXPECT_EQ(b.RawAt(2, 0), 0u);
    EXPECT_EQ(b.RawAt(0, -1), 0u);
    // Rows are 4 bytes long, so pixel (1, 1) sits in bytes 6 and 7. The six before it must still
    // be zero, which shows that the two writes outside did not spill into a neighbour.
    for (uint8_t byte : std::vector<uint8_t>(b.bytes.begin(), b.bytes.begin() + 6)) EXPECT_EQ(byte, 0);
}

TEST_F(GfxTest, SetPixelOn565StoresTheNarrowedColourAndReportsIt) {
    MemoryCanvas canvas(4, 4, kLayout565);
    EXPECT_EQ(gdi::SetPixel(canvas.dc, 1, 2, Rgb(255, 255, 255)), Rgb(255, 255, 255));
    EXPECT_EQ(canvas.Pixels().RawAt(1, 2), 0xFFFFu);
    // The returned colour is what was stored, not what was asked for. Green 0x7F narrows to 31 and
    // widens to 124 + 1 = 0x7D; blue 0x3A narrows to 7 and widens to 56 + 1 = 0x39.
    EXPECT_EQ(gdi::SetPixel(canvas.dc, 2, 2, Rgb(0x84, 0x7F, 0x3A)), Rgb(0x84, 0x7D, 0x39));
    EXPECT_EQ(canvas.Pixels().RawAt(2, 2), 0x83E7u);
    EXPECT_EQ(gdi::GetPixel(canvas.dc, 2, 2), Rgb(0x84, 0x7D, 0x39));
    EXPECT_TRUE(gdi::SetPixelV(canvas.dc, 0, 0, Rgb(0, 0, 0)));
    EXPECT_EQ(canvas.Pixels().RawAt(0, 0), 0u);
}

TEST_F(GfxTest, PixelsOutsideAContextAreRefused) {
    MemoryCanvas canvas(4, 4, kLayoutX8R8G8B8);
    // One step past each of the four edges, then extreme values that would overflow if an offset
    // were worked out before the range check.
    for (auto [x, y] : {std::pair{-1, 0}, {0, -1}, {4, 0}, {0, 4}, {INT_MAX, INT_MAX}, {INT_MIN, 0}}) {
        EXPECT_EQ(gdi::GetPixel(canvas.dc, x, y), kInvalidColour);
        EXPECT_EQ(gdi::SetPixel(canvas.dc, x, y, 0xFFFFFF), kInvalidColour);
        EXPECT_FALSE(gdi::SetPixelV(canvas.dc, x, y, 0xFFFFFF));
    }
    for (uint8_t byte : canvas.Pixels().bytes) EXPECT_EQ(byte, 0);
}

}  // namespace
}  // namespace plat::testing
