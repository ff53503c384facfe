// Gray and colour-scaled copies: the key, the gray tables, the factors on
// both paths, out-of-range factors and the channel byte positions.
#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

#include "tests/system/effects_fixture.hpp"

namespace tolvi::fxtest {
namespace {

// Checks the gray and colour-scaling effects against small models of their arithmetic, and against
// hand-worked pixels where the models do not apply. A test writes a source and a destination
// picture, runs the effect, and compares the whole target with what Expected builds by applying
// the model to each visited pair. The models read the channel layout from gPixelFormat, so the
// same ones serve 5-6-5, 5-5-5 and 32-bit pixels. Scaling has separate scalar and packed formulas
// because the two paths round differently, while gray has one. The target is rewritten before each
// run, since the effects draw over it.
uint32_t Trunc(double v) { return static_cast<uint32_t>(std::trunc(v)); }
// Holds for factors from 0 to 1: 0.5 gives trunc(16383.5) = 16383. A negative or NaN value has no
// defined conversion to unsigned, so out-of-range factors are tested with fixed results in
// NamedCases instead.
uint32_t PackedFactorOf(float f) { return Trunc(32767.0 * static_cast<double>(f)); }

// Scalar: trunc(c x f) with the single-precision factor; packed:
// ((2c + 1) x A) >> 16, saturated at 255.
uint32_t ScaleChannel(uint32_t c, float f, bool packed) {
    // The + 1 adds half a channel step, so results can exceed the scalar ones: c = 10 at 0.7 gives
    // 21 x 22936 >> 16 = 7.
    if (packed) return std::min<uint32_t>(((2 * c + 1) * PackedFactorOf(f)) >> 16, 255);
    // The product must be formed in double. 0.7f lies just below 0.7, so 10 x 0.7f is just below 7
    // and truncates to 6; a float product would round up to 7.
    return Trunc(static_cast<double>(c) * static_cast<double>(f));
}

// Factors red, green, blue, on the format's own fields.
uint32_t ScaleModel(uint32_t s, uint32_t d, const float (&f)[3], bool sixteen, bool packed) {
    // The key is the whole raw pixel being 0. Black with byte 3 set is not a key and is drawn.
    if (s == 0) return d;
    const PixelFormat& pf = gPixelFormat;
    const Rgb c = Split(pf, s);
    const Rgb out{ScaleChannel(c.r, f[0], packed), ScaleChannel(c.g, f[1], packed), ScaleChannel(c.b, f[2], packed)};
    // Split reads only the bits under the masks, so bit 15 of a 5-5-5 pixel does not reach the
    // result.
    if (sixteen) return Join(pf, out) & 0xFFFF;
    // The scalar path carries the source's byte 3 over and the packed path clears it: 0xAB123456
    // at factor 1 stays as it is or becomes 0x00123456.
    return Join(pf, out) | (packed ? 0 : (s & 0xFF000000));
}

// Gray from the tables' definition n x weight, truncated.
uint32_t GrayModel(uint32_t s, uint32_t d, const double (&weight)[3], bool sixteen) {
    if (s == 0) return d;
    // Gray in 16 bits works on five-bit channels, so six-bit green loses its low bit first;
    // scaling above uses the full field.
    const Rgb c = sixteen ? Reduce(gPixelFormat, s) : Split(gPixelFormat, s);
    // Each product is truncated before the sum, as there is one table per channel. For white,
    // truncating only the sum of 76.5, 150.45 and 28.05 would give 255 instead of 254.
    const uint32_t g = Trunc(c.r * weight[0]) + Trunc(c.g * weight[1]) + Trunc(c.b * weight[2]);
    if (sixteen) return JoinReduced(gPixelFormat, {g, g, g}) & 0xFFFF;
    // The same gray goes into the three low bytes, so the channel order does not matter here. Byte
    // 3 is kept on both paths.
    return (g & 255) * 0x010101 | (s & 0xFF000000);
}

// Every channel value in every channel: (i, j, max - i) by position.
Picture AllValues(int n) {
    Picture p(n, n);
    const PixelFormat& f = gPixelFormat;
    const uint32_t rMax = f.redMax, gMax = f.greenMax, bMax = f.blueMax;
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i) {
            // A changing byte 3 shows whether a path keeps or clears it.
            const uint32_t top = LayoutOf(f).bitsPerPixel == 32 ? uint32_t((i * 5 + j) & 255) << 24 : 0;
            // Red and blue run in opposite directions along a row, so they are never 0 together
            // and no pixel here equals the key; tests that want a key plant one.
            p.at(i, j) = Join(f, {uint32_t(i) % (rMax + 1), uint32_t(j) % (gMax + 1), bMax - uint32_t(i) % (bMax + 1)}) | top;
        }
    return p;
}

class ScaleTest : public EffectsTest {
protected:
    // The side is the number of values in the widest channel: 64 for six-bit green, 256 for bytes.
    int Side() const { return Sixteen() ? 64 : 256; }
};

TEST_P(ScaleTest, SweepOfEveryChannelValueAndFactor) {
    const int n = Side();
    plat::dd::Surface* target = MakeTarget(n, n);
    plat::dd::Surface* source = MakeSource(n, n);
    Picture src = AllValues(n);
    src.at(3, 3) = 0;  // a key among them
    Write(source, src);
    const Picture dst = RandomPicture(n, n, 0);
    // These stay within 0 to 1, the range the packed model can take.
    const float factors[][3] = {{1.0f, 1.0f, 1.0f}, {0.5f, 0.5f, 0.5f}, {0.2f, 0.4f, 0.6f}, {0.7f, 0.3f, 0.0f},
                                {0.999f, 0.123f, 0.01f}, {0.0f, 0.0f, 0.0f}};
    const Placement whole{0, 0, 0, 0, n, n};
    for (const auto& f : factors) {
        Write(target, dst);
        ASSERT_EQ(ScaleObjectRGB(0, 0, f[0], f[1], f[2], kSource, 0, 0, n, n), 1);
        EXPECT_TRUE(SamePicture(
            Expected(whole, src, dst, [&](uint32_t s, uint32_t d) { return ScaleModel(s, d, f, Sixteen(), Packed()); }),
            Read(target)))
            << "factors " << f[0] << " " << f[1] << " " << f[2];
        Write(target, dst);
        // ScaleObject takes one factor for the three channels, so the model gets the green factor
        // three times; for the fourth set that is 0.3.
        const float one[3] = {f[1], f[1], f[1]};
        ASSERT_EQ(ScaleObject(0, 0, f[1], kSource, 0, 0, n, n), 1);
        EXPECT_TRUE(SamePicture(
            Expected(whole, src, dst, [&](uint32_t s, uint32_t d) { return ScaleModel(s, d, one, Sixteen(), Packed()); }),
            Read(target)))
            << "factor " << f[1];
    }
}

TEST_P(ScaleTest, OddWidthsAndKeysMatchTheModel) {
    plat::dd::Surface* target = MakeTarget(40, 30);
    plat::dd::Surface* source = MakeSource(40, 30);
    const Picture src = RandomPicture(40, 30, 30);
    const Picture dst = RandomPicture(40, 30, 0);
    Write(source, src);
    const float f[3] = {0.61f, 0.93f, 0.27f};
    for (int w = 1; w <= 19; ++w) {
        Write(target, dst);
        // Width, source column and target column change together: w = 7 copies columns 13 to 19 to
        // 7 to 13. The furthest target column is 2 x 19 - 1 = 37, inside the 40, so nothing is
        // clipped.
        const Placement p{w, 2, 20 - w, 1, 20, 29};
        ASSERT_EQ(ScaleObjectRGB(p.x, p.y, f[0], f[1], f[2], kSource, p.left, p.top, p.right, p.bottom), 1);
        EXPECT_TRUE(SamePicture(
            Expected(p, src, dst, [&](uint32_t s, uint32_t d) { return ScaleModel(s, d, f, Sixteen(), Packed()); }),
            Read(target)))
            << "width " << w;
    }
}

TEST_P(ScaleTest, NamedCases) {
    plat::dd::Surface* target = MakeTarget(1, 1);
    plat::dd::Surface* source = MakeSource(1, 1);
    // s and d are the raw source and target pixels before the call; the last two fields are the
    // raw results on each path.
    struct Case {
        const char* what;
        uint32_t s, d;
        float f[3];
        uint32_t scalar, packed;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    std::vector<Case> cases;
    if (Sixteen()) {
        // Halving truncates alike on both paths: 31 gives 15 and 63 gives 31. The last case starts
        // from a target that is not 0, to show that a factor of 0 draws black and does not skip
        // the pixel.
        cases = {
            {"key", 0, 0x1234, {0.5f, 0.5f, 0.5f}, 0x1234, 0x1234},
            {"factor 1 copies", 0xFFFF, 0, {1, 1, 1}, 0xFFFF, 0xFFFF},
            {"0.5 of 31 and 63", 0xFFFF, 0, {0.5f, 0.5f, 0.5f}, 15u << 11 | 31u << 5 | 15u, 15u << 11 | 31u << 5 | 15u},
            {"0.7 of red 10", 10u << 11, 0, {0.7f, 0, 0}, 6u << 11, 7u << 11},
            {"above 1 is 1", 0xFFFF, 0, {2, 7, 1e30f}, 0xFFFF, 0xFFFF},
            {"below 0 and NaN are 0", 0xFFFF, 0x1111, {-1, nan, -0.0f}, 0, 0},
        };
    } else {
        // The expected values differ between the paths where byte 3 is set, and for 0.7 of 10,
        // where the scalar product truncates to 6 and the packed one reaches 7.
        cases = {
            {"key", 0, 0x12345678, {0.5f, 0.5f, 0.5f}, 0x12345678, 0x12345678},
            {"black with byte 3", 0xAB000000, 0x00FFFFFF, {1, 1, 1}, 0xAB000000, 0},
            {"factor 1 copies", 0xAB123456, 0, {1, 1, 1}, 0xAB123456, 0x00123456},
            {"0.5 of 255", 0x00FFFFFF, 0, {0.5f, 0.5f, 0.5f}, 0x007F7F7F, 0x007F7F7F},
            {"0.2 0.4 0.6 of white", 0x00FFFFFF, 0, {0.2f, 0.4f, 0.6f}, 0x00336699, 0x00336699},
            {"0.7 of 10", 0x000A0A0A, 0, {0.7f, 0.7f, 0.7f}, 0x00060606, 0x00070707},
            {"above 1 is 1", 0x00FFFFFF, 0, {1.5f, 3, 1e30f}, 0x00FFFFFF, 0x00FFFFFF},
            {"below 0 and NaN are 0", 0x00FFFFFF, 0x00111111, {-0.5f, nan, -1e30f}, 0, 0},
        };
    }
    for (const Case& c : cases) {
        Fill(source, c.s);
        Fill(target, c.d);
        ASSERT_EQ(ScaleObjectRGB(0, 0, c.f[0], c.f[1], c.f[2], kSource, 0, 0, 1, 1), 1);
        EXPECT_EQ(Pixel(target, 0, 0), Packed() ? c.packed : c.scalar) << c.what;
    }
}

TEST_P(ScaleTest, GrayWithDefaultAndLoadedTables) {
    const int n = Side();
    plat::dd::Surface* target = MakeTarget(n, n);
    plat::dd::Surface* source = MakeSource(n, n);
    Picture src = AllValues(n);
    src.at(7, 1) = 0;
    Write(source, src);
    const Picture dst = RandomPicture(n, n, 0);
    const Placement whole{0, 0, 0, 0, n, n};

    Write(target, dst);
    const double defaults[3] = {0.3, 0.59, 0.11};
    ASSERT_EQ(GrayObject(0, 0, kSource, 0, 0, n, n), 1);
    EXPECT_TRUE(SamePicture(Expected(whole, src, dst, [&](uint32_t s, uint32_t d) { return GrayModel(s, d, defaults, Sixteen()); }),
                            Read(target)));

    // The weights the scene loads are read as they stand at the call.
    const double loaded[3] = {0.23, 0.45, 0.32};
    // All 256 entries are replaced with products truncated as in GrayModel. The largest is
    // trunc(255 x 0.45) = 114, so they fit in a byte.
    for (int v = 0; v < 256; ++v) {
        gPixelTables.GrayRed[v] = static_cast<uint8_t>(Trunc(v * loaded[0]));
        gPixelTables.GrayGreen[v] = static_cast<uint8_t>(Trunc(v * loaded[1]));
        gPixelTables.GrayBlue[v] = static_cast<uint8_t>(Trunc(v * loaded[2]));
    }
    // The first gray call drew over the target, so the start picture is restored before the second
    // set of weights is tried.
    Write(target, dst);
    ASSERT_EQ(GrayObject(0, 0, kSource, 0, 0, n, n), 1);
    EXPECT_TRUE(SamePicture(Expected(whole, src, dst, [&](uint32_t s, uint32_t d) { return GrayModel(s, d, loaded, Sixteen()); }),
                            Read(target)));
}

TEST_P(ScaleTest, GrayOfWhite) {
    plat::dd::Surface* target = MakeTarget(2, 1);
    plat::dd::Surface* source = MakeSource(2, 1);
    Picture src(2, 1);
    src.px = {Sixteen() ? 0xFFFFu : 0xAAFFFFFFu, Sixteen() ? 0u : 0xAB000000u};
    Write(source, src);
    // The background shows what became of the second pixel: in 16 bits it is a key and 0x5555
    // remains, in 32 bits it is drawn over.
    Fill(target, 0x5555);
    ASSERT_EQ(GrayObject(0, 0, kSource, 0, 0, 2, 1), 1);
    Picture expected(2, 1);
    // 32-bit: 76 + 150 + 28 = 254; black with byte 3 set is gray 0, not a key.
    // 5-6-5: 9 + 18 + 3 = 30 in each field, so green holds 60.
    expected.px = {Sixteen() ? (30u << 11 | 60u << 5 | 30u) : 0xAAFEFEFEu, Sixteen() ? 0x5555u : 0xAB000000u};
    EXPECT_TRUE(SamePicture(expected, Read(target)));
}

TEST_P(ScaleTest, FailedLocksReturnZero) {
    plat::dd::Surface* target = MakeTarget(4, 4);
    plat::dd::Surface* source = MakeSource(4, 4);
    Fill(source, 0x0101);
    plat::dd::InjectedFaults().failLocks = true;
    EXPECT_EQ(GrayObject(0, 0, kSource, 0, 0, 4, 4), 0);
    EXPECT_EQ(ScaleObjectRGB(0, 0, 1, 1, 1, kSource, 0, 0, 4, 4), 0);
    EXPECT_EQ(ScaleObject(0, 0, 1, kSource, 0, 0, 4, 4), 0);
    // The fault has to be cleared first, because Unlocked and Read take locks themselves.
    plat::dd::InjectedFaults().failLocks = false;
    EXPECT_TRUE(Unlocked(source));
    EXPECT_TRUE(Unlocked(target));
    EXPECT_TRUE(SamePicture(Picture(4, 4), Read(target)));
}

TEST_P(ScaleTest, TablesAndProcessorCheckOnFirstUse) {
    MakeTarget(1, 1);
    MakeSource(1, 1);
    // Open has already built the tables and marked the processor as checked. Clearing the flags
    // makes the next effect meet them as on first use.
    gEffectFlags = EffectFlags{};
    ScaleObject(0, 0, 0.5f, kSource, 0, 0, 1, 1);
    // 32-bit: the tables (which check the processor too); 16-bit: only the check.
    EXPECT_EQ(gEffectFlags.TablesReady, !Sixteen());
    EXPECT_TRUE(gEffectFlags.ProcessorChecked);
    // Cleared again so that the result below comes from GrayObject and not from the scaling call
    // before it.
    gEffectFlags = EffectFlags{};
    GrayObject(0, 0, kSource, 0, 0, 1, 1);
    EXPECT_TRUE(gEffectFlags.TablesReady);
}

INSTANTIATE_TEST_SUITE_P(Layouts, ScaleTest, testing::ValuesIn(kAllModes), ModeName);

// Red in byte 0: the factors and the gray weights follow the channels.
class ScaleByteOrderTest : public testing::TestWithParam<bool>, public EffectsFixture {
protected:
    // The parameter chooses the packed path. The explicit format replaces the default that Open
    // would pick for 32 bits.
    void SetUp() override { Open({32, GetParam()}, &kFormat8888Bgr); }
    void TearDown() override { Close(); }
};

TEST_P(ScaleByteOrderTest, RedFactorScalesByte0) {
    MakeTarget(1, 1);
    plat::dd::Surface* source = MakeSource(1, 1);
    Fill(source, 0x00FFFFFF);
    ASSERT_EQ(ScaleObjectRGB(0, 0, 0.2f, 0.4f, 0.6f, kSource, 0, 0, 1, 1), 1);
    // 255 scaled by 0.2, 0.4 and 0.6 is 0x33, 0x66 and 0x99. Red sits in byte 0, so the bytes
    // stand in the reverse order of the same case in NamedCases.
    EXPECT_EQ(Pixel(gDisplay.TargetSurface, 0, 0), 0x00996633u);
    // Taking byte 0 for blue would give trunc(255 x 0.11) = 28 instead.
    Fill(source, 0x000000FF);  // red 255 only: gray trunc(255 x 0.3) = 76
    ASSERT_EQ(GrayObject(0, 0, kSource, 0, 0, 1, 1), 1);
    EXPECT_EQ(Pixel(gDisplay.TargetSurface, 0, 0), 0x004C4C4Cu);
}

INSTANTIATE_TEST_SUITE_P(Paths, ScaleByteOrderTest, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& i) { return i.param ? "Packed" : "Scalar"; });

}  // namespace
}  // namespace tolvi::fxtest

namespace tolvi::fxtest {
namespace {

// 5-5-5 fields (green at bit 5 with five bits) on both paths.
class Scale555Test : public testing::TestWithParam<bool>, public EffectsFixture {
protected:
    // The explicit format replaces 5-6-5, the default for 16 bits, before the pixel tables are
    // built from it.
    void SetUp() override { Open({16, GetParam()}, &kFormat555); }
    void TearDown() override { Close(); }
};

TEST_P(Scale555Test, RandomPicturesMatchTheModel) {
    plat::dd::Surface* target = MakeTarget(45, 20);
    plat::dd::Surface* source = MakeSource(45, 20);
    // Random values include some with bit 15 set, outside the three fields. They are not keys:
    // gray turns them to 0, and scaling drops the bit.
    const Picture src = RandomPicture(45, 20, 20);
    const Picture dst = RandomPicture(45, 20, 0);
    Write(source, src);
    const Placement whole{0, 0, 0, 0, 45, 20};
    // The paths part here too: 31 at 0.99 is trunc(30.69) = 30 on the scalar path and 63 x 32439
    // >> 16 = 31 on the packed one.
    for (const auto& f : {std::array<float, 3>{1, 1, 1}, {0.5f, 0.25f, 0.75f}, {0.7f, 0.01f, 0.99f}}) {
        Write(target, dst);
        ASSERT_EQ(ScaleObjectRGB(0, 0, f[0], f[1], f[2], kSource, 0, 0, 45, 20), 1);
        // ScaleModel takes a reference to a plain array of three floats, which a std::array cannot
        // bind to.
        const float factors[3] = {f[0], f[1], f[2]};
        EXPECT_TRUE(SamePicture(
            Expected(whole, src, dst, [&](uint32_t s, uint32_t d) { return ScaleModel(s, d, factors, true, GetParam()); }),
            Read(target)));
        Write(target, dst);
        ASSERT_EQ(GrayObject(0, 0, kSource, 0, 0, 45, 20), 1);
        const double defaults[3] = {0.3, 0.59, 0.11};
        EXPECT_TRUE(SamePicture(Expected(whole, src, dst, [&](uint32_t s, uint32_t d) { return GrayModel(s, d, defaults, true); }),
                                Read(target)));
    }
}

INSTANTIATE_TEST_SUITE_P(Paths, Scale555Test, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& i) { return i.param ? "Packed" : "Scalar"; });

}  // namespace
}  // namespace tolvi::fxtest
