// The additive sprite draw: saturated sums per channel, the key, the two
// pixel layouts, the pairs of the packed bracketed form, and its lock bracket.
#include <algorithm>

#include "tests/system/effects_fixture.hpp"

namespace tolvi::fxtest {
namespace {

// min(S + D, 255) per byte; byte 3 from S on the scalar path, 0 packed.
uint32_t Add32(uint32_t s, uint32_t d, bool packed) {
    if (s == 0) return d;
    uint32_t out = packed ? 0 : (s & 0xFF000000);
    for (int k = 0; k < 3; ++k) out |= std::min(Byte(s, k) + Byte(d, k), 255u) << (8 * k);
    return out;
}
// Reduced values summed and saturated at 31, written at the top of each field.
uint32_t Add16(uint32_t s, uint32_t d) {
    if (s == 0) return d;
    const Rgb a = Reduce(gPixelFormat, s), b = Reduce(gPixelFormat, d);
    return JoinReduced(gPixelFormat, {std::min(a.r + b.r, 31u), std::min(a.g + b.g, 31u), std::min(a.b + b.b, 31u)});
}

class AddTest : public EffectsTest {
protected:
    uint32_t Model(uint32_t s, uint32_t d) const { return Sixteen() ? Add16(s, d) : Add32(s, d, Packed()); }

    // One source pixel added onto one destination pixel, by both forms.
    void ExpectSum(uint32_t s, uint32_t d, uint32_t expected) {
        plat::dd::Surface* target = MakeTarget(1, 1);
        plat::dd::Surface* source = MakeSource(1, 1);
        Fill(source, s);
        Fill(target, d);
        EXPECT_EQ(AddObject(0, 0, kSource, 0, 0, 1, 1), 1);
        EXPECT_EQ(Pixel(target, 0, 0), expected) << std::hex << "AddObject " << s << " + " << d;
        Fill(target, d);
        ASSERT_EQ(BeginAddObject(kSource), 1);
        EXPECT_EQ(AddObjectLocked(0, 0, kSource, 0, 0, 1, 1), 1);
        EndAddObject(kSource);
        EXPECT_EQ(Pixel(target, 0, 0), expected) << std::hex << "AddObjectLocked " << s << " + " << d;
    }
};

TEST_P(AddTest, SingleChannelCases) {
    struct Case {
        uint32_t s, d, expected;
    };
    std::vector<Case> cases;
    if (Sixteen()) {
        cases = {
            {0, 0x1234, 0x1234},                     // key: destination kept
            {20u << 11, 20u << 11, 31u << 11},       // reduced 20 + 20 saturates at 31
            {63u << 5, 0, 62u << 5},                 // 6-bit green 63 + 0: reduced 31, lowest bit 0
            {0x0001, 0x0000, 0x0001},                // blue 1 is visible
            {(3u << 11) | (5u << 6) | 7u, (4u << 11) | (6u << 6) | 8u, (7u << 11) | (11u << 6) | 15u},
        };
    } else {
        const uint32_t top = Packed() ? 0 : 0xAB000000;
        cases = {
            {0, 0x12345678, 0x12345678},             // key
            {0x00C8C8C8, 0x00646464, 0x00FFFFFF},    // 200 + 100 gives 255
            {0x00000001, 0x00101010, 0x00101011},    // 0x00000001 is visible
            {0xAB000000, 0x00102030, top | 0x00102030},  // black with byte 3 set is no key
            {0xAB010203, 0xCD102030, top | 0x00112233},  // byte 3 from the source, or cleared
        };
    }
    for (const Case& c : cases) {
        ExpectSum(c.s, c.d, c.expected);
        Close();
        Open(GetParam());
    }
}

// Every pair of channel values, against the sum written out here.
TEST_P(AddTest, SweepOfAllChannelPairs) {
    const int n = Sixteen() ? 64 : 256;
    plat::dd::Surface* target = MakeTarget(n, n);
    plat::dd::Surface* source = MakeSource(n, n);
    Picture src(n, n), dst(n, n);
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i) {
            if (Sixteen()) {
                src.at(i, j) = Join(gPixelFormat, {uint32_t(i % 32), uint32_t(i), uint32_t(31 - i % 32)});
                dst.at(i, j) = Join(gPixelFormat, {uint32_t(j % 32), uint32_t(j), uint32_t(j % 32)});
            } else {
                src.at(i, j) = uint32_t(i) << 16 | uint32_t(j) << 8 | uint32_t(255 - i) | uint32_t((i * 7 + j) & 255) << 24;
                dst.at(i, j) = uint32_t(j) << 16 | uint32_t(i) << 8 | uint32_t(j) | uint32_t((i + j * 3) & 255) << 24;
            }
        }
    Write(source, src);
    Write(target, dst);
    const Placement whole{0, 0, 0, 0, n, n};
    EXPECT_EQ(AddObject(0, 0, kSource, 0, 0, n, n), 1);
    EXPECT_TRUE(SamePicture(Expected(whole, src, dst, [&](uint32_t s, uint32_t d) { return Model(s, d); }), Read(target)));

    // The bracketed form gives the same where no pair mixes a key with a
    // visible pixel; an odd width goes pixel by pixel on every path.
    Write(target, dst);
    ASSERT_EQ(BeginAddObject(kSource), 1);
    EXPECT_EQ(AddObjectLocked(0, 0, kSource, 0, 0, n - 1, n), 1);
    EndAddObject(kSource);
    const Placement odd{0, 0, 0, 0, n - 1, n};
    EXPECT_TRUE(SamePicture(Expected(odd, src, dst, [&](uint32_t s, uint32_t d) { return Model(s, d); }), Read(target)));
}

// Random pictures with many keys, drawn as sprites of every width 1..12 by
// the bracketed form; on the packed 32-bit path even widths go in pairs.
TEST_P(AddTest, SpritesOfEveryWidthFollowThePairRule) {
    plat::dd::Surface* target = MakeTarget(64, 40);
    plat::dd::Surface* source = MakeSource(32, 32);
    const Picture src = RandomPicture(32, 32, 40);
    Picture expected = RandomPicture(64, 40, 0);
    Write(source, src);
    Write(target, expected);
    ASSERT_EQ(BeginAddObject(kSource), 1);
    for (int w = 1; w <= 12; ++w) {
        const Placement p{(w - 1) * 4, w * 2, w, w + 1, 2 * w, w + 7};
        EXPECT_EQ(AddObjectLocked(p.x, p.y, kSource, p.left, p.top, p.right, p.bottom), 1);
        const bool pairs = Packed() && !Sixteen() && w % 2 == 0;
        const Picture before = expected;
        ForEachPair(p, gDisplay.ClipRect, src, before, [&](int sx, int sy, int dx, int dy, int i) {
            const uint32_t s = src.at(sx, sy);
            if (pairs) {
                const int partner = (i % 2 == 0) ? sx + 1 : sx - 1;
                if ((s | src.at(partner, sy)) == 0) return;
                expected.at(dx, dy) = s == 0 ? before.at(dx, dy) & 0x00FFFFFF : Add32(s, before.at(dx, dy), true);
                return;
            }
            expected.at(dx, dy) = Model(s, before.at(dx, dy));
        });
    }
    EndAddObject(kSource);
    EXPECT_TRUE(SamePicture(expected, Read(target)));
}

TEST_P(AddTest, BracketKeepsBothLocksUntilItsEnd) {
    plat::dd::Surface* target = MakeTarget(8, 8);
    plat::dd::Surface* source = MakeSource(4, 4);
    ASSERT_EQ(BeginAddObject(kSource), 1);
    EXPECT_FALSE(Unlocked(source));
    EXPECT_FALSE(Unlocked(target));
    EndAddObject(kSource);
    EXPECT_TRUE(Unlocked(source));
    EXPECT_TRUE(Unlocked(target));
    // After the bracket nothing is drawn any more.
    Fill(source, 0x0001);
    EXPECT_EQ(AddObjectLocked(0, 0, kSource, 0, 0, 4, 4), 1);
    EXPECT_EQ(Pixel(target, 0, 0), 0u);
}

TEST_P(AddTest, FailedLocksReturnZeroAndLeaveNothingLocked) {
    plat::dd::Surface* target = MakeTarget(8, 8);
    plat::dd::Surface* source = MakeSource(4, 4);
    Fill(source, 0x0001);
    plat::dd::InjectedFaults().failLocks = true;
    EXPECT_EQ(BeginAddObject(kSource), 0);
    EXPECT_EQ(AddObject(0, 0, kSource, 0, 0, 4, 4), 0);
    plat::dd::InjectedFaults().failLocks = false;
    EXPECT_TRUE(Unlocked(source));
    EXPECT_TRUE(Unlocked(target));

    // The object locks but the target does not: the object is let go again.
    plat::dd::LockInfo held;
    ASSERT_EQ(target->Lock(&held, true), plat::dd::Result::Ok);
    EXPECT_EQ(BeginAddObject(kSource), 0);
    EXPECT_EQ(AddObject(0, 0, kSource, 0, 0, 4, 4), 0);
    EXPECT_TRUE(Unlocked(source));
    target->Unlock();
    EXPECT_EQ(Pixel(target, 0, 0), 0u);

    // An object without a surface, or a number outside the table.
    EXPECT_EQ(BeginAddObject(kSecondSource), 0);
    EXPECT_EQ(AddObject(0, 0, -1, 0, 0, 4, 4), 0);
    EXPECT_EQ(AddObject(0, 0, kObjectCount, 0, 0, 4, 4), 0);
    EXPECT_TRUE(Unlocked(target));
}

TEST_P(AddTest, BuildsTheTablesItNeedsOnFirstUse) {
    MakeTarget(2, 1);
    plat::dd::Surface* source = MakeSource(2, 1);
    Fill(source, Sixteen() ? 0x0001 : 0x00000001);
    gEffectFlags = EffectFlags{};
    gPixelTables = PixelTables{};
    EXPECT_EQ(AddObject(0, 0, kSource, 0, 0, 2, 1), 1);
    // The 32-bit layout builds its tables and checks the processor; the
    // 16-bit one leaves both to display set-up.
    EXPECT_EQ(gEffectFlags.TablesReady, !Sixteen());
    EXPECT_EQ(gEffectFlags.ProcessorChecked, !Sixteen());
    EXPECT_EQ(Pixel(gDisplay.TargetSurface, 1, 0), 1u);
}

INSTANTIATE_TEST_SUITE_P(Layouts, AddTest, testing::ValuesIn(kAllModes), ModeName);

// The two-at-a-time rule on its own: a 0 beside a visible pixel.
class AddPairsTest : public testing::Test, public EffectsFixture {
protected:
    void SetUp() override { Open({32, true}); }
    void TearDown() override { Close(); }
};

TEST_F(AddPairsTest, ZeroBesideAVisiblePixelLosesByte3Only) {
    plat::dd::Surface* target = MakeTarget(4, 1);
    plat::dd::Surface* source = MakeSource(4, 1);
    Picture src(4, 1);
    src.px = {0, 0x00101010, 0, 0};
    Write(source, src);
    Picture dst(4, 1);
    dst.px = {0xAA405060, 0xBB405060, 0xCC405060, 0xDD405060};

    Write(target, dst);
    ASSERT_EQ(BeginAddObject(kSource), 1);
    AddObjectLocked(0, 0, kSource, 0, 0, 4, 1);
    EndAddObject(kSource);
    Picture paired(4, 1);
    paired.px = {0x00405060, 0x00506070, 0xCC405060, 0xDD405060};
    EXPECT_TRUE(SamePicture(paired, Read(target)));

    // Odd width: pixel by pixel.
    Write(target, dst);
    ASSERT_EQ(BeginAddObject(kSource), 1);
    AddObjectLocked(0, 0, kSource, 0, 0, 3, 1);
    EndAddObject(kSource);
    Picture single(4, 1);
    single.px = {0xAA405060, 0x00506070, 0xCC405060, 0xDD405060};
    EXPECT_TRUE(SamePicture(single, Read(target)));

    // The self-locking form always goes pixel by pixel.
    Write(target, dst);
    AddObject(0, 0, kSource, 0, 0, 4, 1);
    EXPECT_TRUE(SamePicture(single, Read(target)));
}

// Pairs count from the clipped rectangle's first column.
TEST_F(AddPairsTest, PairsStartAtTheClippedEdge) {
    plat::dd::Surface* target = MakeTarget(4, 1);
    plat::dd::Surface* source = MakeSource(6, 1);
    Picture src(6, 1);
    src.px = {0x00010101, 0x00010101, 0x00010101, 0x00010101, 0, 0x00010101};
    Write(source, src);
    Picture dst(4, 1, 0xEE000000);
    Write(target, dst);
    ASSERT_EQ(BeginAddObject(kSource), 1);
    // x = -2 drops source columns 0 and 1; the pairs are then (2, 3) and (4, 5).
    AddObjectLocked(-2, 0, kSource, 0, 0, 6, 1);
    EndAddObject(kSource);
    Picture expected(4, 1);
    expected.px = {0x00010101, 0x00010101, 0x00000000, 0x00010101};
    EXPECT_TRUE(SamePicture(expected, Read(target)));
}

// The 16-bit sum on both paths for the formats the field arithmetic takes
// (5-6-5, 5-5-5 with its unused bit 15 set in some pixels) and for formats it
// leaves to the tables (blue not at bit 0; 4-bit fields): sprites of every
// width 1..20, a part clipped at each edge, drawn onto random pixels. The
// model holds for the first two; every format gives the scalar path's pixels.
class Add16FormatsTest : public testing::Test, public EffectsFixture {
protected:
    void TearDown() override { Close(); }
    Picture Draw(const PixelFormat& format, bool packed) {
        Open({16, packed}, &format);
        plat::dd::Surface* target = MakeTarget(70, 64);
        plat::dd::Surface* source = MakeSource(24, 24);
        Random().seed(99);
        Picture src = RandomPicture(24, 24, 30);
        dst_ = RandomPicture(70, 64, 0);
        Write(source, src);
        Write(target, dst_);
        src_ = src;
        EXPECT_EQ(BeginAddObject(kSource), 1);
        for (int w = 1; w <= 20; ++w)
            for (const Placement& p : PlacementsOfWidth(w))
                EXPECT_EQ(AddObjectLocked(p.x, p.y, kSource, p.left, p.top, p.right, p.bottom), 1);
        EndAddObject(kSource);
        // The self-locking form too, over a wide row.
        EXPECT_EQ(AddObject(3, 61, kSource, 0, 0, 24, 3), 1);
        return Read(target);
    }
    static std::vector<Placement> PlacementsOfWidth(int w) {
        return {{(w * 3) % 50, w * 3 % 60, w % 4, w % 3, w % 4 + w, w % 3 + 3},  // inside
                {70 - w + 2, w, 0, 1, w, 4},                                       // over the right edge
                {-3, 40 + w % 20, 1, 0, 1 + w, 2}};                                // over the left edge
    }
    Picture Expected() const {
        Picture out = dst_;
        for (int w = 1; w <= 20; ++w)
            for (const Placement& p : PlacementsOfWidth(w)) out = fxtest::Expected(p, src_, out, Add16);
        return fxtest::Expected(Placement{3, 61, 0, 0, 24, 3}, src_, out, Add16);
    }
    Picture src_, dst_;
};

TEST_F(Add16FormatsTest, BothPathsGiveTheTablesSums) {
    constexpr PixelFormat kBgr565{0x001F, 0x07E0, 0xF800, 0, 5, 11, 31, 63, 31, 0, 6, 11};
    constexpr PixelFormat k444{0x0F00, 0x00F0, 0x000F, 8, 4, 0, 15, 15, 15, 8, 4, 0};
    const struct {
        const char* name;
        PixelFormat format;
        bool fieldArithmetic;
    } cases[] = {{"5-6-5", kFormat565, true}, {"5-5-5", kFormat555, true}, {"blue high", kBgr565, false}, {"4-4-4", k444, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(PackedFieldsOf(c.format).usable, c.fieldArithmetic);
        const Picture scalar = Draw(c.format, false);
        const Picture expected = c.fieldArithmetic ? Expected() : scalar;
        Close();
        const Picture packed = Draw(c.format, true);
        EXPECT_TRUE(SamePicture(expected, scalar)) << "scalar";
        EXPECT_TRUE(SamePicture(expected, packed)) << "packed";
        Close();
    }
}

}  // namespace
}  // namespace tolvi::fxtest
