/*
 * Detects the CPUID instruction and runs it, giving zeros where it does not exist.
 */
#include "platform/system/cpu.hpp"

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#endif

namespace plat {

bool CpuIdAvailable() {
#if defined(__x86_64__)
    return true;
#elif defined(__i386__)
    // CPUID exists when bit 21 (ID) of EFLAGS can be flipped.
    uint32_t before = 0;
    uint32_t after = 0;
    // Saves the flags in `before`, flips bit 21 in a copy, loads that and reads it back into
    // `after`, then restores the saved flags.
    __asm__ volatile(
        "pushfl\n\t"
        "popl %0\n\t"
        "movl %0, %1\n\t"
        "xorl $0x200000, %1\n\t"
        "pushl %1\n\t"
        "popfl\n\t"
        "pushfl\n\t"
        "popl %1\n\t"
        "pushl %0\n\t"
        "popfl\n\t"
        : "=&r"(before), "=&r"(after)
        :
        : "cc");
    return ((before ^ after) & 0x200000u) != 0;
#else
    return false;
#endif
}

void CpuId(uint32_t leaf, uint32_t regs[4]) {
    regs[0] = regs[1] = regs[2] = regs[3] = 0;
#if defined(__x86_64__) || defined(__i386__)
    // Executing CPUID on a processor without it would raise an illegal instruction fault.
    if (!CpuIdAvailable()) return;
    unsigned a = 0, b = 0, c = 0, d = 0;
    // The 0 is the subleaf, which some leaves read from ECX.
    __cpuid_count(leaf, 0, a, b, c, d);
    regs[0] = a;
    regs[1] = b;
    regs[2] = c;
    regs[3] = d;
#else
    (void)leaf;
#endif
}

}  // namespace plat
