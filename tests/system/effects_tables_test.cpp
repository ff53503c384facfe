// The lookup tables and the processor check.
#include <cmath>

#include "tests/system/effects_fixture.hpp"

namespace tolvi::fxtest {
namespace {

// Builds the lookup tables and compares their entries with plain arithmetic, and checks how the
// processor check is shared with the build. The tables and flags are globals that outlive a test,
// so SetUp empties them and each test sees only what it built itself. BuildPixelTables also
// settles the packed or scalar choice, while BuildPixelTables16 depends on the pixel format it is
// given.
class TablesTest : public testing::Test {
protected:
    void SetUp() override {
        gEffectFlags = EffectFlags{};
        gPixelTables = PixelTables{};
        gPixelTables16 = PixelTables16{};
    }
};

TEST_F(TablesTest, PixelTablesHoldSaturatedSumsDifferencesAndGrayWeights) {
    BuildPixelTables();
    EXPECT_TRUE(gEffectFlags.TablesReady);
    EXPECT_TRUE(gEffectFlags.ProcessorChecked);
    // The index is a sum of two bytes, at most 255 + 255 = 510, so 512 entries cover it.
    for (int n = 0; n < 512; ++n) ASSERT_EQ(gPixelTables.SatAdd[n], n < 255 ? n : 255) << n;
    for (int a = 0; a < 256; ++a)
        for (int b = 0; b < 256; ++b) ASSERT_EQ(gPixelTables.SatSub[a][b], a > b ? a - b : 0) << a << "-" << b;
    for (int n = 0; n < 256; ++n) {
        EXPECT_EQ(gPixelTables.GrayRed[n], int(std::trunc(n * 0.3))) << n;
        EXPECT_EQ(gPixelTables.GrayGreen[n], int(std::trunc(n * 0.59))) << n;
        EXPECT_EQ(gPixelTables.GrayBlue[n], int(std::trunc(n * 0.11))) << n;
    }
    // Each weight is cut to a whole number on its own: 76 + 150 + 28 = 254, so white turns into
    // gray 254 and not 255.
    EXPECT_EQ(gPixelTables.GrayRed[255] + gPixelTables.GrayGreen[255] + gPixelTables.GrayBlue[255], 254);
}

TEST_F(TablesTest, ProcessorCheckRunsOnceFromTheTables) {
    gEffectFlags.ProcessorChecked = true;  // a check already made, answering scalar
    BuildPixelTables();
    EXPECT_FALSE(gEffectFlags.PackedPath);
    // Called directly, the check does its work even though ProcessorChecked is already set; only
    // the table build skips it.
    const bool packed = DetectPackedPath();
    EXPECT_TRUE(gEffectFlags.ProcessorChecked);
    EXPECT_EQ(gEffectFlags.PackedPath, packed);
#if defined(__x86_64__)
    EXPECT_TRUE(packed);  // every x86-64 processor has MMX
#endif
}

TEST_F(TablesTest, SplitTableHoldsReducedValuesOfEveryPixel) {
    for (const PixelFormat* f : {&kFormat565, &kFormat555}) {
        BuildPixelTables16(*f);
        for (uint32_t p = 0; p < 65536; ++p) {
            const Rgb c = Reduce(*f, p);  // zeros where bits outside the fields are set
            const uint8_t* e = gPixelTables16.ChannelSplit[p];
            ASSERT_EQ(e[0], c.r) << std::hex << p;
            ASSERT_EQ(e[1], c.g) << std::hex << p;
            ASSERT_EQ(e[2], c.b) << std::hex << p;
        }
        const uint32_t pos5[3] = {f->redPos5, f->greenPos5, f->bluePos5};
        for (int ch = 0; ch < 3; ++ch)
            for (uint32_t i = 0; i < 32; ++i)
                for (uint32_t j = 0; j < 32; ++j) {
                    // Entries are already shifted to their channel's place. Sums stop at 31, as
                    // for 20 + 15, and differences stop at 0, as for 3 - 5.
                    ASSERT_EQ(gPixelTables16.ChannelAdd[ch][i][j], std::min(i + j, 31u) << pos5[ch]);
                    ASSERT_EQ(gPixelTables16.ChannelSub[ch][i][j], (i > j ? i - j : 0) << pos5[ch]);
                }
    }
}

TEST_F(TablesTest, FormatsThatAreNoSixteenBitOneLeaveTheSplitEmpty) {
    // Filling the table with a real 16-bit layout first proves that the next build clears old
    // entries.
    BuildPixelTables16(kFormat565);
    BuildPixelTables16(kFormat8888);
    for (const auto& e : gPixelTables16.ChannelSplit) ASSERT_EQ(e[0] | e[1] | e[2], 0);
    BuildPixelTables16(PixelFormat{});  // no masks at all: returns, builds zeros
    for (const auto& e : gPixelTables16.ChannelSplit) ASSERT_EQ(e[0] | e[1] | e[2], 0);
}

TEST_F(TablesTest, FifteenAndSixteenBitDisplaysUseTheSixteenBitTables) {
    EXPECT_TRUE(UsesPixelTables16(16));
    EXPECT_TRUE(UsesPixelTables16(15));
    for (int depth : {8, 24, 32}) EXPECT_FALSE(UsesPixelTables16(depth)) << depth;
}

}  // namespace
}  // namespace tolvi::fxtest
