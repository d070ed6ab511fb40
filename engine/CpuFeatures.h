#pragma once
// Processor features. The voice bank and the ladder filter choose their vector
// paths with CpuHasAvx2; every path gives the same results.

namespace odl::dsp
{

// True when the processor reports AVX2 and the operating system saves the AVX
// register state. Probed on the first call (thread-safe) and kept for the
// process, so it is right whenever it is asked, also during another file's
// static initialisation.
bool CpuHasAvx2();

// The probe behind CpuHasAvx2 (the documented CPUID/XGETBV sequence).
bool DetectCpuAvx2();

} // namespace odl::dsp
