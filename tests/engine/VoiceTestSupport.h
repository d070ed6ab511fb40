#pragma once
// Shared helpers of the voice and layer tests: bit comparisons, a plain audible
// patch, the denormal mode the audio block sets, and a zero-crossing frequency
// estimate.

#include "engine/LayerEngine.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>
#include <xmmintrin.h>

namespace odl::dsp::testing
{

// The bits of a double, for comparisons that must tell -0 from 0 and see
// every last bit.
inline std::uint64_t Bits(double x)
{
  std::uint64_t b = 0;
  std::memcpy(&b, &x, sizeof b);
  return b;
}

// Flush-to-zero and denormals-are-zero, as the plug-in's audio block sets
// them, for the lifetime of the object; the previous mode is restored so other
// tests in the program run unaffected.
class ScopedFlushDenormals
{
public:
  ScopedFlushDenormals()
      : mSaved(_mm_getcsr())
  {
    _mm_setcsr(mSaved | 0x8040);
  }
  ~ScopedFlushDenormals() { _mm_setcsr(mSaved); }
  ScopedFlushDenormals(const ScopedFlushDenormals&) = delete;
  ScopedFlushDenormals& operator=(const ScopedFlushDenormals&) = delete;

private:
  unsigned int mSaved;
};

// One sawtooth VCO at full level through an open filter, full sustain.
inline void ConfigurePlainPatch(LayerEngine& layer)
{
  layer.SetVcoMix(0.0);
  layer.SetVcfCutoff(30000.0);
  layer.SetVcfResonance(0.0);
  layer.SetVcaLevel(1.0);
  layer.SetHpfCutoff(20.0);
  for (int i = 0; i < LayerEngine::kNumVoices; ++i)
  {
    Voice& v = layer.GetVoice(i);
    for (Envelope* env : {&v.Env1(), &v.Env1Vcf(), &v.Env2(), &v.Env2Vcf()})
    {
      env->SetAttack(2.0);
      env->SetSustain(1.0);
      env->SetRelease(50.0);
      env->SetDynamicsOn(false);
    }
  }
}

// Mean frequency from the rising zero crossings, located by linear
// interpolation between samples. Returns 0 with fewer than two crossings.
inline double MeasureFrequencyHz(const std::vector<double>& x, double rateHz)
{
  double first = -1.0;
  double last = -1.0;
  int crossings = 0;
  for (std::size_t i = 1; i < x.size(); ++i)
  {
    if (x[i - 1] < 0.0 && x[i] >= 0.0)
    {
      const double t = static_cast<double>(i - 1) + x[i - 1] / (x[i - 1] - x[i]);
      if (first < 0.0)
        first = t;
      last = t;
      ++crossings;
    }
  }
  if (crossings < 2)
    return 0.0;
  return (crossings - 1) * rateHz / (last - first);
}

inline double Cents(double hz, double referenceHz)
{
  return 1200.0 * std::log2(hz / referenceHz);
}

} // namespace odl::dsp::testing
