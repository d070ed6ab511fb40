// The voice bank's lane stages on four voices per 256-bit vector. This file
// alone is compiled for AVX2 and is reached only when CpuHasAvx2. The lane
// type gives the IEEE operations of the scalar voice, without fused
// multiply-add, so the results are bit-identical.

#include "engine/VoiceBank.h"

#include <immintrin.h>

namespace odl::dsp
{

namespace
{

// The lane type the VoiceLanes and OscillatorLanes templates are instantiated with here: four
// doubles per __m256d, with Mask a compare result whose lanes are each all ones or all zeros.
struct Avx2Lane
{
  static constexpr int kWidth = 4;
  using Mask = __m256d;
  __m256d v;

  static Avx2Lane Set(double x) { return {_mm256_set1_pd(x)}; }
  static __m256d Or(__m256d a, __m256d b) { return _mm256_or_pd(a, b); }
  // movemask collects the sign bit of each of the four lanes, so a single set mask lane gives a
  // nonzero result.
  static bool Any(__m256d m) { return _mm256_movemask_pd(m) != 0; }
  static Avx2Lane Load(const double* p) { return {_mm256_loadu_pd(p)}; }
  void Store(double* p) const { _mm256_storeu_pd(p, v); }
};

inline Avx2Lane operator+(Avx2Lane a, Avx2Lane b)
{
  return {_mm256_add_pd(a.v, b.v)};
}
inline Avx2Lane operator-(Avx2Lane a, Avx2Lane b)
{
  return {_mm256_sub_pd(a.v, b.v)};
}
inline Avx2Lane operator*(Avx2Lane a, Avx2Lane b)
{
  return {_mm256_mul_pd(a.v, b.v)};
}
inline Avx2Lane operator/(Avx2Lane a, Avx2Lane b)
{
  return {_mm256_div_pd(a.v, b.v)};
}
inline __m256d operator<(Avx2Lane a, Avx2Lane b)
{
  // Ordered compares give false when either operand is NaN, the same as the scalar operators, so
  // NaN handling stays identical to the one-voice path.
  return _mm256_cmp_pd(a.v, b.v, _CMP_LT_OQ);
}
inline __m256d operator>(Avx2Lane a, Avx2Lane b)
{
  return _mm256_cmp_pd(a.v, b.v, _CMP_GT_OQ);
}
inline __m256d IsNan(Avx2Lane a)
{
  // Only a NaN is unordered with itself, so this lane is set exactly where a holds NaN.
  return _mm256_cmp_pd(a.v, a.v, _CMP_UNORD_Q);
}
inline __m256d operator>=(Avx2Lane a, Avx2Lane b)
{
  return _mm256_cmp_pd(a.v, b.v, _CMP_GE_OQ);
}

inline Avx2Lane Select(__m256d m, Avx2Lane a, Avx2Lane b)
{
  // blendv takes its second operand where the mask lane's sign bit is set, so a and b are swapped
  // to give Select(mask, ifTrue, ifFalse).
  return {_mm256_blendv_pd(b.v, a.v, m)};
}
inline Avx2Lane Max(Avx2Lane a, Avx2Lane b)
{
  return {_mm256_max_pd(a.v, b.v)};
}
inline Avx2Lane Min(Avx2Lane a, Avx2Lane b)
{
  return {_mm256_min_pd(a.v, b.v)};
}
inline Avx2Lane Abs(Avx2Lane a)
{
  // The bit pattern of -0.0 is the sign bit alone, so andnot clears only the sign.
  return {_mm256_andnot_pd(_mm256_set1_pd(-0.0), a.v)};
}
inline Avx2Lane PowerOfTwoFromRounded(Avx2Lane t)
{
  // The bits of t are read as a 64-bit integer n, and n + 1023 is shifted into the exponent field,
  // giving 2^n while n + 1023 stays within 1..2046. For example, if the bits hold 3, the result is
  // (1026 << 52), which is 8.0.
  const __m256i bits = _mm256_slli_epi64(_mm256_add_epi64(_mm256_castpd_si256(t.v), _mm256_set1_epi64x(1023)), 52);
  return {_mm256_castsi256_pd(bits)};
}

} // namespace

void VoiceBank::PitchAvx2(VoiceLaneArrays& a, int begin, int end, double rateHz)
{
  // Steps by the lane width of four, so begin and end must be multiples of four.
  for (int i = begin; i < end; i += 4)
    VoiceLanes::PitchWhereChanged<Avx2Lane>(a, i, rateHz);
}

void VoiceBank::MixAvx2(VoiceLaneArrays& a, int begin, int end)
{
  for (int i = begin; i < end; i += 4)
    VoiceLanes::Mix<Avx2Lane>(a, i);
}

void VoiceBank::FilterAvx2(VoiceLaneArrays& a, int begin, int end, int iterations, double lowPassCoef, double highPole)
{
  // FilterRange does its own stepping and pairs vectors when the ladder iterates more than once.
  VoiceLanes::FilterRange<Avx2Lane>(a, begin, end, iterations, lowPassCoef, highPole);
}

void VoiceBank::OscillatorsAvx2(const OscillatorLanes::Arrays& a, int begin, int end)
{
  for (int i = begin; i < end; i += 4)
    OscillatorLanes::Tick<Avx2Lane>(a, i);
}

bool VoiceBank::FilterControlAvx2(VoiceLaneArrays& a, int begin, int end, double limitHz, double jitterInput,
                                  double jitterPole)
{
  bool any = false;
  // FilterControl stands first so that it runs on every vector even after any is true. Reversed,
  // || would skip the later vectors' held cutoff, resonance and jitter steps.
  for (int i = begin; i < end; i += 4)
    any = VoiceLanes::FilterControl<Avx2Lane>(a, i, limitHz, jitterInput, jitterPole) || any;
  return any;
}

} // namespace odl::dsp
