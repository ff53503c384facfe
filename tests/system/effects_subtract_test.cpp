// Subtractive combines: D - S per channel, and D - (red of S) in all three.
#include <algorithm>

#include "tests/system/effects_fixture.hpp"

namespace tolvi::fxtest {
namespace {

// Runs SubObject and ShadowObject on real surfaces and compares the target with SubModel, which
// works out one pixel at a time from the same source and target values. SubtractTest covers each
// mode with a sweep of channel values, narrow rectangles and hand-worked pixels, then with failing
// locks. Its Run method picks the library call, so both combines go through the same placements.
// ShadowByteOrderTest adds a layout with red in byte 0. The target is changed in place, so it is
// filled again before each run that is compared.
uint32_t Minus(uint32_t a, uint32_t b) { return a > b ? a - b : 0; }

// shadow: every channel loses S's red. Scalar keeps D's byte 3, packed clears it.
uint32_t SubModel(uint32_t s, uint32_t d, bool shadow, bool sixteen, bool packed) {
    // The key is the whole source value, not its red. A keyed pixel is returned untouched, with
    // its byte 3 and green's lowest bit, while any other pixel is taken apart and rebuilt.
    if (s == 0) return d;
    const PixelFormat& f = gPixelFormat;
    if (sixteen) {
        // Both pixels are reduced to five bits per channel before subtracting, so the result has
        // green's lowest bit clear even where nothing is taken away: 63 - 0 comes back as 62.
        const Rgb a = Reduce(f, d), b = Reduce(f, s);
        const uint32_t gs = shadow ? b.r : b.g, bs = shadow ? b.r : b.b;
        return JoinReduced(f, {Minus(a.r, b.r), Minus(a.g, gs), Minus(a.b, bs)});
    }
    const Rgb a = Split(f, d), b = Split(f, s);
    const uint32_t gs = shadow ? b.r : b.g, bs = shadow ? b.r : b.b;
    // Split and Join handle only the three colours, so byte 3 has to be added back from D for the
    // scalar path.
    return Join(f, {Minus(a.r, b.r), Minus(a.g, gs), Minus(a.b, bs)}) | (packed ? 0 : (d & 0xFF000000));
}

class SubtractTest : public EffectsTest {
protected:
    int Run(bool shadow, const Placement& p) {
        return shadow ? ShadowObject(p.x, p.y, kSource, p.left, p.top, p.right, p.bottom)
                      : SubObject(p.x, p.y, kSource, p.left, p.top, p.right, p.bottom);
    }
};

TEST_P(SubtractTest, SweepOfAllChannelPairs) {
    // 64 values cover a six-bit green field and 256 cover a byte, and an n by n picture has one
    // pixel for each pair of them.
    const int n = Sixteen() ? 64 : 256;
    plat::dd::Surface* target = MakeTarget(n, n);
    plat::dd::Surface* source = MakeSource(n, n);
    auto [src, dst] = SweepPictures(n);
    Write(source, src);
    const Placement whole{0, 0, 0, 0, n, n};
    for (bool shadow : {false, true}) {
        // The previous pass has already subtracted from the target, so the second combine needs
        // the original picture again.
        Write(target, dst);
        ASSERT_EQ(Run(shadow, whole), 1);
        EXPECT_TRUE(SamePicture(
            Expected(whole, src, dst, [&](uint32_t s, uint32_t d) { return SubModel(s, d, shadow, Sixteen(), Packed()); }),
            Read(target)))
            << (shadow ? "ShadowObject" : "SubObject");
    }
}

TEST_P(SubtractTest, RandomRowsOfEveryWidth) {
    plat::dd::Surface* target = MakeTarget(30, 20);
    plat::dd::Surface* source = MakeSource(30, 20);
    const Picture src = RandomPicture(30, 20, 30);
    const Picture dst = RandomPicture(30, 20, 0);
    Write(source, src);
    for (bool shadow : {false, true})
        for (int w = 1; w <= 13; ++w) {
            Write(target, dst);
            // The width is right - left = w. Both starts move with it: w = 1 copies source column
            // 12 to target column 1, and w = 13 copies columns 0 to 12 to columns 13 to 25. Rows 2
            // to 18 land on 1 to 17, all inside the 30x20 surfaces.
            const Placement p{w, 1, 13 - w, 2, 13, 19};
            ASSERT_EQ(Run(shadow, p), 1);
            EXPECT_TRUE(SamePicture(
                Expected(p, src, dst, [&](uint32_t s, uint32_t d) { return SubModel(s, d, shadow, Sixteen(), Packed()); }),
                Read(target)))
                << (shadow ? "ShadowObject" : "SubObject") << " width " << w;
        }
}

TEST_P(SubtractTest, NamedCases) {
    plat::dd::Surface* target = MakeTarget(1, 1);
    plat::dd::Surface* source = MakeSource(1, 1);
    struct Case {
        const char* what;
        bool shadow;
        uint32_t s, d, scalar, packed;
    };
    const PixelFormat& f = gPixelFormat;
    std::vector<Case> cases;
    if (Sixteen()) {
        // 16-bit pixels have no spare byte, so the scalar and packed results are equal in every
        // case.
        cases = {
            {"key", false, 0, 0x1234, 0x1234, 0x1234},
            {"key shadow", true, 0, 0x1234, 0x1234, 0x1234},
            // green 63 - 2: reduced 31 - 1 = 30, a green field of 60
            {"green", false, 2u << 5, 63u << 5, 60u << 5, 60u << 5},
            {"white clears", false, 0xFFFF, 0xFFFF, 0, 0},
            {"full red clears", true, 31u << 11, 0xFFFF, 0, 0},
            // reduced: S red 8; D (20, 31, 5) -> (12, 23, 0)
            {"shadow by red", true, Join(f, {8, 63, 31}), JoinReduced(f, {20, 31, 5}), JoinReduced(f, {12, 23, 0}),
             JoinReduced(f, {12, 23, 0})},
            // red 0 but green set: no key; D's colours stay
            {"red 0 is no key", true, Join(f, {0, 40, 0}), JoinReduced(f, {7, 8, 9}), JoinReduced(f, {7, 8, 9}),
             JoinReduced(f, {7, 8, 9})},
        };
    } else {
        // The byte 0xEE at the top of D shows which path ran: scalar keeps it and packed gives 0,
        // but a keyed pixel keeps 0x12 on both. In the shadow case S's red is 64, so 100, 30 and
        // 200 become 36, 0 and 136, or 0x24, 0 and 0x88.
        cases = {
            {"key", false, 0, 0x12345678, 0x12345678, 0x12345678},
            {"(100,50,200) from (80,80,80)", false, 0x006432C8, 0xEE505050, 0xEE001E00, 0x00001E00},
            {"shadow (64,255,0) on (100,30,200)", true, 0x0040FF00, 0xEE641EC8, 0xEE240088, 0x00240088},
            {"red 0 is no key", true, 0x0000FF01, 0xEE641EC8, 0xEE641EC8, 0x00641EC8},
            {"white clears", false, 0x00FFFFFF, 0xEE123456, 0xEE000000, 0},
            {"full red clears", true, 0x00FF0000, 0xEE123456, 0xEE000000, 0},
        };
    }
    for (const Case& c : cases) {
        Fill(source, c.s);
        Fill(target, c.d);
        ASSERT_EQ(Run(c.shadow, {0, 0, 0, 0, 1, 1}), 1);
        EXPECT_EQ(Pixel(target, 0, 0), Packed() ? c.packed : c.scalar) << c.what << std::hex << " got " << Pixel(target, 0, 0);
    }
}

TEST_P(SubtractTest, FailedLocksReturnZero) {
    plat::dd::Surface* target = MakeTarget(4, 4);
    plat::dd::Surface* source = MakeSource(4, 4);
    // Neither colour is 0, so the key cannot hide a blit that went ahead: SubObject would turn the
    // bytes 0x0F into 0x0E.
    Fill(target, 0x0F0F);
    Fill(source, 0x0101);
    plat::dd::InjectedFaults().failLocks = true;
    EXPECT_EQ(Run(false, {0, 0, 0, 0, 4, 4}), 0);
    EXPECT_EQ(Run(true, {0, 0, 0, 0, 4, 4}), 0);
    plat::dd::InjectedFaults().failLocks = false;
    // Both surfaces are checked, because a call that gives up must not leave either one locked.
    EXPECT_TRUE(Unlocked(source));
    EXPECT_TRUE(Unlocked(target));
    EXPECT_TRUE(SamePicture(Picture(4, 4, 0x0F0F), Read(target)));
}

INSTANTIATE_TEST_SUITE_P(Layouts, SubtractTest, testing::ValuesIn(kAllModes), ModeName);

// Red in byte 0: the shadow takes byte 0 as its amount.
class ShadowByteOrderTest : public testing::TestWithParam<bool>, public EffectsFixture {
protected:
    void SetUp() override { Open({32, GetParam()}, &kFormat8888Bgr); }
    void TearDown() override { Close(); }
};

TEST_P(ShadowByteOrderTest, AmountIsTheRedByte) {
    plat::dd::Surface* target = MakeTarget(1, 1);
    plat::dd::Surface* source = MakeSource(1, 1);
    // Red is 0x40 = 64, so D's bytes 100, 30 and 200 become 36, 0 and 136. Taking byte 2, 0xFF, as
    // the amount would clear all three.
    Fill(source, 0x00FFFF40);
    Fill(target, 0x00C81E64);
    ASSERT_EQ(ShadowObject(0, 0, kSource, 0, 0, 1, 1), 1);
    EXPECT_EQ(Pixel(target, 0, 0), 0x00880024u);
}

INSTANTIATE_TEST_SUITE_P(Paths, ShadowByteOrderTest, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& i) { return i.param ? "Packed" : "Scalar"; });

}  // namespace
}  // namespace tolvi::fxtest
