// The processor check behind the packed pixel path.
#pragma once

#include <cstdint>

namespace plat {

// Whether the ID bit of the flags register can be toggled (CPUID exists).
// Always true on x86-64, false on processors without CPUID.
bool CpuIdAvailable();
// Runs CPUID for `leaf`; regs = EAX, EBX, ECX, EDX. All zero without CPUID.
void CpuId(uint32_t leaf, uint32_t regs[4]);

}  // namespace plat
