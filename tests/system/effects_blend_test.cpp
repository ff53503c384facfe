// Alpha blends: S x a + D x (1 - a) per channel, on both paths, with the
// rounding each path defines; the keyed per-channel form.
#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

#include "tests/system/effects_fixture.hpp"

namespace tolvi::fxtest {
namespace {

// Casting a negative, NaN or too large double to uint32_t is undefined, so the model takes only
// opacities from 0 to 1. Opacities outside that range are tested in NamedCases against written-out
// results instead.
uint32_t Trunc(double v) { return static_cast<uint32_t>(std::trunc(v)); }

// a and b = 1 - a in single precision. Scalar: trunc(s x a + d x b) in
// double; packed: each term ((2c + 1) x factor) >> 16 on its own, summed,
// saturated at 255.
uint32_t BlendChannel(uint32_t s, uint32_t d, float a, bool packed) {
    // The subtraction stays in single precision because its rounding shows. For a = 0.7f both
    // factors are slightly off 0.7 and 0.3, so the scalar sum for 200 over 100 falls just below
    // 170 and truncates to 169.
    const float b = 1.0f - a;
    if (!packed) return Trunc(static_cast<double>(s) * a + static_cast<double>(d) * b);
    // Opacity 1 becomes 32767, not 32768, and the 2c + 1 makes up for it: 511 x 32767 >> 16 is
    // still 255. Each term loses its own fraction, so 255 over 255 at 0.5 gives 127 + 127 = 254,
    // where the scalar path gives 255.
    const uint32_t fa = Trunc(32767.0 * a), fb = Trunc(32767.0 * b);
    return std::min<uint32_t>((((2 * s + 1) * fa) >> 16) + (((2 * d + 1) * fb) >> 16), 255);
}

// Works on whole pixels. The key test looks at all the bits of S and returns D untouched, byte 3
// included; without the key a zero S is blended as black. A 32-bit result takes byte 3 from S on
// the scalar path and has it cleared on the packed one, whatever the opacity. The array reference
// makes the compiler reject anything but three opacities.
uint32_t BlendModel(uint32_t s, uint32_t d, const float (&a)[3], bool keyed, bool sixteen, bool packed) {
    if (keyed && s == 0) return d;
    const PixelFormat& f = gPixelFormat;
    const Rgb cs = Split(f, s), cd = Split(f, d);
    const Rgb out{BlendChannel(cs.r, cd.r, a[0], packed), BlendChannel(cs.g, cd.g, a[1], packed),
                  BlendChannel(cs.b, cd.b, a[2], packed)};
    if (sixteen) return Join(f, out) & 0xFFFF;
    return Join(f, out) | (packed ? 0 : (s & 0xFF000000));
}

class BlendTest : public EffectsTest {
protected:
    // The unkeyed form takes a single opacity and reads only a[0], so a caller must give the model
    // a[0] three times when keyed is false.
    int Run(bool keyed, const float (&a)[3], const Placement& p) {
        if (keyed) return BlendObjectRGB(p.x, p.y, a[0], a[1], a[2], kSource, p.left, p.top, p.right, p.bottom);
        return BlendObject(p.x, p.y, a[0], kSource, p.left, p.top, p.right, p.bottom);
    }
};

TEST_P(BlendTest, SweepOfAllChannelPairs) {
    // 64 steps cover the six-bit green of a 16-bit pixel, 256 a whole byte.
    const int n = Sixteen() ? 64 : 256;
    plat::dd::Surface* target = MakeTarget(n, n);
    plat::dd::Surface* source = MakeSource(n, n);
    auto [src, dst] = SweepPictures(n);
    // Puts in one certain key pixel, which the keyed form must skip and the plain form must blend
    // as black.
    src.at(5, 9) = 0;
    Write(source, src);
    const Placement whole{0, 0, 0, 0, n, n};
    const float opacities[][3] = {{0.5f, 0.5f, 0.5f}, {0.7f, 0.7f, 0.7f}, {1, 1, 1}, {0, 0, 0},
                                  {0.3f, 0.9f, 0.05f}, {0.123f, 0.999f, 0.61f}};
    for (const auto& a : opacities)
        for (bool keyed : {false, true}) {
            // The blend reads D, so the target has to be restored before each run or the last
            // result would be blended again.
            Write(target, dst);
            ASSERT_EQ(Run(keyed, a, whole), 1);
            const float all[3] = {a[0], a[0], a[0]};
            const auto& used = keyed ? a : all;
            EXPECT_TRUE(SamePicture(Expected(whole, src, dst,
                                             [&](uint32_t s, uint32_t d) {
                                                 return BlendModel(s, d, used, keyed, Sixteen(), Packed());
                                             }),
                                    Read(target)))
                << (keyed ? "BlendObjectRGB " : "BlendObject ") << a[0] << " " << a[1] << " " << a[2];
        }
}

TEST_P(BlendTest, RandomRowsOfEveryWidth) {
    plat::dd::Surface* target = MakeTarget(30, 20);
    plat::dd::Surface* source = MakeSource(30, 20);
    const Picture src = RandomPicture(30, 20, 30);
    const Picture dst = RandomPicture(30, 20, 0);
    Write(source, src);
    const float a[3] = {0.45f, 0.8f, 0.15f};
    for (bool keyed : {false, true})
        for (int w = 1; w <= 17; ++w) {
            Write(target, dst);
            // The target column moves with the width, so the rows also start at different columns.
            // From width 16 on they reach past the 30-column target: 17 columns starting at 16
            // leave only 14 inside.
            const Placement p{w - 1, 2, 1, 1, 1 + w, 19};
            ASSERT_EQ(Run(keyed, a, p), 1);
            const float all[3] = {a[0], a[0], a[0]};
            const auto& used = keyed ? a : all;
            EXPECT_TRUE(SamePicture(
                Expected(p, src, dst, [&](uint32_t s, uint32_t d) { return BlendModel(s, d, used, keyed, Sixteen(), Packed()); }),
                Read(target)))
                << "width " << w;
        }
}

TEST_P(BlendTest, NamedCases) {
    plat::dd::Surface* target = MakeTarget(1, 1);
    plat::dd::Surface* source = MakeSource(1, 1);
    // Each case has a result per path, since rounding and byte 3 differ between them.
    struct Case {
        const char* what;
        bool keyed;
        float a;
        uint32_t s, d, scalar, packed;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    std::vector<Case> cases;
    if (Sixteen()) {
        cases = {
            {"0.5 green 63 over 0", false, 0.5f, 63u << 5, 0, 31u << 5, 31u << 5},
            {"black source blended", false, 0.5f, 0, 0xFFFF, 15u << 11 | 31u << 5 | 15u, 15u << 11 | 31u << 5 | 15u},
            {"keyed keeps D", true, 0.5f, 0, 0x1234, 0x1234, 0x1234},
            {"1 copies", false, 1, 0xF81F, 0x07E0, 0xF81F, 0xF81F},
            {"0 keeps", false, 0, 0xF81F, 0x07E0, 0x07E0, 0x07E0},
            {"above 1 is 1", true, 4, 0xF81F, 0x07E0, 0xF81F, 0xF81F},
            {"NaN is 0", false, nan, 0xF81F, 0x07E0, 0x07E0, 0x07E0},
        };
    } else {
        // At 0.7, 200 over 100 is 169 (A9) scalar, but 140 + 30 = 170 (AA) packed. With opacity 0
        // the colours are D's, yet byte 3 still comes from S on the scalar path, hence 0xAB654321.
        cases = {
            {"black source over white", false, 0.5f, 0, 0x00FFFFFF, 0x007F7F7F, 0x007F7F7F},
            {"keyed keeps D", true, 0.5f, 0, 0x12345678, 0x12345678, 0x12345678},
            {"0.5 of 255 and 255", false, 0.5f, 0x00FFFFFF, 0x00FFFFFF, 0x00FFFFFF, 0x00FEFEFE},
            {"0.7: 200 over 100", false, 0.7f, 0x00C8C8C8, 0x00646464, 0x00A9A9A9, 0x00AAAAAA},
            {"0.7: 255 over 0", true, 0.7f, 0x00FFFFFF, 0, 0x00B2B2B2, 0x00B2B2B2},
            {"1 copies", false, 1, 0xAB123456, 0xCD654321, 0xAB123456, 0x00123456},
            {"0 keeps D's colours", false, 0, 0xAB123456, 0xCD654321, 0xAB654321, 0x00654321},
            {"below 0 is 0", true, -3, 0xAB123456, 0xCD654321, 0xAB654321, 0x00654321},
            {"above 1 is 1", false, 1.01f, 0xAB123456, 0xCD654321, 0xAB123456, 0x00123456},
        };
    }
    for (const Case& c : cases) {
        Fill(source, c.s);
        Fill(target, c.d);
        // Equal opacities let one expected value serve whichever form the case picks.
        const float a[3] = {c.a, c.a, c.a};
        ASSERT_EQ(Run(c.keyed, a, {0, 0, 0, 0, 1, 1}), 1);
        EXPECT_EQ(Pixel(target, 0, 0), Packed() ? c.packed : c.scalar) << c.what << std::hex << " got " << Pixel(target, 0, 0);
    }
}

// With every lock refused, both forms must return 0, leave neither surface locked and leave the
// target as it was made.
TEST_P(BlendTest, FailedLocksReturnZero) {
    plat::dd::Surface* target = MakeTarget(4, 4);
    plat::dd::Surface* source = MakeSource(4, 4);
    Fill(source, 0x0101);
    plat::dd::InjectedFaults().failLocks = true;
    const float a[3] = {0.5f, 0.5f, 0.5f};
    EXPECT_EQ(Run(false, a, {0, 0, 0, 0, 4, 4}), 0);
    EXPECT_EQ(Run(true, a, {0, 0, 0, 0, 4, 4}), 0);
    plat::dd::InjectedFaults().failLocks = false;
    EXPECT_TRUE(Unlocked(source));
    EXPECT_TRUE(Unlocked(target));
    EXPECT_TRUE(SamePicture(Picture(4, 4), Read(target)));
}

INSTANTIATE_TEST_SUITE_P(Layouts, BlendTest, testing::ValuesIn(kAllModes), ModeName);

// Red in byte 0: each opacity goes with its own channel.
class BlendByteOrderTest : public testing::TestWithParam<bool>, public EffectsFixture {
protected:
    // The parameter picks the packed path (true) or the scalar one.
    void SetUp() override { Open({32, GetParam()}, &kFormat8888Bgr); }
    void TearDown() override { Close(); }
};

TEST_P(BlendByteOrderTest, RedOpacityGoesWithByte0) {
    plat::dd::Surface* target = MakeTarget(1, 1);
    plat::dd::Surface* source = MakeSource(1, 1);
    Fill(source, 0x00FFFFFF);
    Fill(target, 0);
    ASSERT_EQ(BlendObjectRGB(0, 0, 1.0f, 0.0f, 0.7f, kSource, 0, 0, 1, 1), 1);
    // Byte 0 is red at 1.0, so FF; byte 1 is green at 0, so 00; byte 2 is blue at 0.7, where 178.5
    // truncates to 178, B2. Both paths agree here, and byte 3 is 0 either way because the source
    // has 0 there.
    EXPECT_EQ(Pixel(target, 0, 0), 0x00B200FFu);
}

INSTANTIATE_TEST_SUITE_P(Paths, BlendByteOrderTest, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& i) { return i.param ? "Packed" : "Scalar"; });

}  // namespace
}  // namespace tolvi::fxtest

namespace tolvi::fxtest {
namespace {

// 5-5-5 fields (green at bit 5 with five bits) on both paths.
class Blend555Test : public testing::TestWithParam<bool>, public EffectsFixture {
protected:
    void SetUp() override { Open({16, GetParam()}, &kFormat555); }
    void TearDown() override { Close(); }
};

TEST_P(Blend555Test, RandomPicturesMatchTheModel) {
    plat::dd::Surface* target = MakeTarget(45, 20);
    plat::dd::Surface* source = MakeSource(45, 20);
    const Picture src = RandomPicture(45, 20, 20);
    const Picture dst = RandomPicture(45, 20, 0);
    Write(source, src);
    const Placement whole{0, 0, 0, 0, 45, 20};
    // The first entry names the array type, which lets the others be bare braces. Unequal
    // opacities, with a 1 and a 0 among them, would show channels that were swapped.
    for (const auto& a : {std::array<float, 3>{0.5f, 0.5f, 0.5f}, {0.7f, 0.2f, 0.95f}, {1, 0, 0.3f}})
        for (bool keyed : {false, true}) {
            Write(target, dst);
            // BlendObject applies a[0] to all three channels, so the model gets the other two only
            // for the keyed form.
            const float used[3] = {a[0], keyed ? a[1] : a[0], keyed ? a[2] : a[0]};
            ASSERT_EQ(keyed ? BlendObjectRGB(0, 0, a[0], a[1], a[2], kSource, 0, 0, 45, 20)
                            : BlendObject(0, 0, a[0], kSource, 0, 0, 45, 20),
                      1);
            EXPECT_TRUE(SamePicture(
                Expected(whole, src, dst, [&](uint32_t s, uint32_t d) { return BlendModel(s, d, used, keyed, true, GetParam()); }),
                Read(target)));
        }
}

INSTANTIATE_TEST_SUITE_P(Paths, Blend555Test, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& i) { return i.param ? "Packed" : "Scalar"; });

}  // namespace
}  // namespace tolvi::fxtest
