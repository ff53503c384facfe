/*
 * Checks the processor query and the random seed through their public calls. What the processor
 * test expects is chosen by target architecture at compile time, while the seed test restarts the
 * headless layer with different settings and resets it last.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <ctime>
#include <string>

#include "platform/headless/headless.hpp"
#include "platform/system/cpu.hpp"
#include "platform/system/random.hpp"

namespace plat {
namespace {

TEST(CpuTest, CpuIdAnswersOnX86AndGivesZerosElsewhere) {
    // Starting from ones shows that the call itself writes the zeros expected off x86.
    uint32_t regs[4] = {1, 1, 1, 1};
    CpuId(0, regs);
#if defined(__x86_64__)
    EXPECT_TRUE(CpuIdAvailable());
    EXPECT_GT(regs[0], 0u) << "highest leaf";
    char vendor[13] = {};
    // Leaf 0 spells the vendor in EBX, EDX, ECX, so words 1, 3 and 2 are joined in that order.
    std::memcpy(vendor, &regs[1], 4);
    std::memcpy(vendor + 4, &regs[3], 4);
    std::memcpy(vendor + 8, &regs[2], 4);
    EXPECT_EQ(std::string(vendor).size(), 12u) << vendor;
    uint32_t features[4] = {};
    CpuId(1, features);
    EXPECT_NE(features[3] & (1u << 23), 0u) << "every x86-64 processor has MMX";
#elif !defined(__i386__)
    EXPECT_FALSE(CpuIdAvailable());
    for (uint32_t r : regs) EXPECT_EQ(r, 0u);
#endif
}

TEST(RandomSeedTest, TheSeedIsFixedByTheControlElseTheTime) {
    headless::Start({"TOLVI_SEED=12345"});
    EXPECT_EQ(RandomSeed(), 12345u);
    headless::Start({"TOLVI_SEED=0"});
    EXPECT_EQ(RandomSeed(), 0u);
    headless::Start({});
    const auto before = static_cast<unsigned>(time(nullptr));
    const unsigned seed = RandomSeed();
    const auto after = static_cast<unsigned>(time(nullptr));
    EXPECT_GE(seed, before);
    EXPECT_LE(seed, after);
    headless::Reset();
}

}  // namespace
}  // namespace plat
