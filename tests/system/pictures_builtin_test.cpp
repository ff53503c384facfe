// Every built-in picture loads from the program's own resources at its size,
// with black where it is transparent.
#include <gtest/gtest.h>

#include <string>

#include "platform/gdi/gdi.hpp"
#include "resources/builtin.hpp"
#include "resources/strings.hpp"

namespace tolvi {
namespace {

struct PictureCase {
    const char* name;
    int width;
    int height;
    plat::Point clear;   // a pixel that is black (transparent); MAIN: its blue ground
    plat::Point bright;  // a pixel of the drawing itself
    uint32_t brightSum = 300;  // its red + green + blue at least (shadow masks are grey)
};

class BuiltinPictureTest : public testing::TestWithParam<PictureCase> {
protected:
    void SetUp() override { plat::gdi::SetBuiltinResources(kBuiltinBitmaps); }
};

uint32_t Sum(plat::Colour c) { return plat::RedOf(c) + plat::GreenOf(c) + plat::BlueOf(c); }

TEST_P(BuiltinPictureTest, LoadsAtItsSize) {
    const PictureCase& c = GetParam();
    plat::gdi::Bitmap* bitmap = plat::gdi::LoadBitmapResource(c.name);
    ASSERT_NE(bitmap, nullptr) << c.name;
    int w = 0, h = 0;
    ASSERT_TRUE(plat::gdi::GetBitmapSize(bitmap, w, h));
    EXPECT_EQ(w, c.width);
    EXPECT_EQ(h, c.height);
    plat::PixelBuffer* pixels = plat::gdi::BitmapPixels(bitmap);
    ASSERT_NE(pixels, nullptr);
    const plat::Colour clear = pixels->ColourAt(c.clear.x, c.clear.y);
    if (std::string(c.name) == "MAIN") {
        EXPECT_GT(plat::BlueOf(clear), 2 * plat::RedOf(clear));
        EXPECT_NE(clear & 0xFFFFFF, 0u);  // an icon has no transparent black
    } else {
        EXPECT_EQ(clear & 0xFFFFFF, 0u);
    }
    EXPECT_GT(Sum(pixels->ColourAt(c.bright.x, c.bright.y)), c.brightSum);
    plat::gdi::DeleteBitmap(bitmap);
}

INSTANTIATE_TEST_SUITE_P(
    All, BuiltinPictureTest,
    testing::Values(PictureCase{"TOLVI_L", 8, 8, {0, 0}, {4, 4}}, PictureCase{"TOLVI_S", 4, 4, {0, 0}, {2, 2}},
                    // The brightest glitter frame is the third (and the fifth).
                    PictureCase{"TOLVI_ANIM_L", 64, 8, {8, 0}, {20, 4}},
                    PictureCase{"TOLVI_ANIM_S", 32, 4, {4, 0}, {10, 2}},
                    PictureCase{"FRAME", 400, 400, {200, 200}, {0, 0}},
                    PictureCase{"MAIN", 32, 32, {0, 0}, {16, 16}},
                    // The overlay: the balloon is open inside, the key caps sit inside it.
                    PictureCase{"FUKIDASHI_WAKU_L", 32, 32, {16, 12}, {16, 2}},
                    PictureCase{"FUKIDASHI_SHADOW_L", 32, 32, {0, 0}, {16, 12}, 150},
                    PictureCase{"TOLVI_L01_ICO", 32, 32, {0, 0}, {16, 12}},
                    PictureCase{"TOLVI_L01_MASK_ICO", 32, 32, {0, 0}, {16, 20}},
                    PictureCase{"TOLVI_L01_SHADOW_ICO", 32, 32, {0, 0}, {16, 20}, 150},
                    PictureCase{"KEY_L", 32, 32, {16, 2}, {9, 7}},
                    PictureCase{"KEY_ESC_L", 32, 32, {16, 2}, {16, 12}}),
    [](const testing::TestParamInfo<PictureCase>& info) { return std::string(info.param.name); });

TEST(BuiltinPictures, NamesMatchWithoutRegardToCase) {
    plat::gdi::SetBuiltinResources(kBuiltinBitmaps);
    plat::gdi::Bitmap* bitmap = plat::gdi::LoadBitmapResource("tolvi_anim_S");
    ASSERT_NE(bitmap, nullptr);
    int w = 0, h = 0;
    plat::gdi::GetBitmapSize(bitmap, w, h);
    EXPECT_EQ(w, 32);
    plat::gdi::DeleteBitmap(bitmap);
    EXPECT_EQ(plat::gdi::LoadBitmapResource("NO_SUCH_PICTURE"), nullptr);
}

TEST(StringTable, DescriptionIsTheSaversName) {
    ASSERT_NE(LoadStringResource(1), nullptr);
    EXPECT_STREQ(LoadStringResource(1), "Tolvi Saver");
    EXPECT_EQ(LoadStringResource(0), nullptr);
    EXPECT_EQ(LoadStringResource(2), nullptr);
}

}  // namespace
}  // namespace tolvi
