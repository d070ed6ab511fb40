/*
 * Detects AVX2 at run time. Each required step, from the CPU's flags to the OS saving the state,
 * returns false when it fails.
 */
#include "engine/CpuFeatures.h"

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#endif

namespace odl::dsp
{

bool DetectCpuAvx2()
{
#if defined(__x86_64__) || defined(__i386__)
  unsigned eax = 0;
  unsigned ebx = 0;
  unsigned ecx = 0;
  unsigned edx = 0;
  // Leaf 7 carries the extended feature flags, so a CPU whose highest leaf is below 7 cannot
  // report AVX2.
  if (__get_cpuid_max(0, nullptr) < 7)
    return false;
  __cpuid(1, eax, ebx, ecx, edx);
  const bool osxsave = (ecx & (1u << 27)) != 0;
  const bool avx = (ecx & (1u << 28)) != 0;
  if (!osxsave || !avx)
    return false;
  // XGETBV with ECX = 0: bits 1 and 2 tell that the OS saves the SSE and AVX state.
  unsigned xcr0Low = 0;
  unsigned xcr0High = 0;
  __asm__ volatile("xgetbv" : "=a"(xcr0Low), "=d"(xcr0High) : "c"(0));
  (void)xcr0High;
  if ((xcr0Low & 0x6u) != 0x6u)
    return false;
  __cpuid_count(7, 0, eax, ebx, ecx, edx);
  return (ebx & (1u << 5)) != 0;
#else
  return false;
#endif
}

bool CpuHasAvx2()
{
  // The function-local static runs the probe once.
  static const bool has = DetectCpuAvx2();
  return has;
}

} // namespace odl::dsp
