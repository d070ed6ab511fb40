#pragma once
// Processor features probed once when the module loads. The ladder filter reads
// CpuHasAvx2 to choose its vector path; both paths give the same results.

namespace odl::dsp
{

// True when the processor reports AVX2 and the operating system saves the AVX
// register state. Filled during static initialisation of the engine library.
extern const bool CpuHasAvx2;

// The probe behind CpuHasAvx2 (the documented CPUID/XGETBV sequence).
bool DetectCpuAvx2();

} // namespace odl::dsp
