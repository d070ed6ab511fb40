// The ladder iterations with the four stages in one 256-bit vector. This file
// alone is compiled for AVX2. Every operation mirrors the scalar path in the
// same order, without fused multiply-add, so the results are bit-identical.

#include "engine/Vcf.h"

#include "engine/FastTanh.h"

#include <immintrin.h>

namespace odl::dsp
{

namespace
{

// FastTanh on four lanes: the same Horner steps, then the exact +-1 beyond 9.2.
inline __m256d FastTanh4(__m256d x)
{
  const __m256d a = _mm256_mul_pd(x, x);
  __m256d n = _mm256_set1_pd(8.110041249675959e-10);
  n = _mm256_add_pd(_mm256_set1_pd(1.3093187746573975e-06), _mm256_mul_pd(a, n));
  n = _mm256_add_pd(_mm256_set1_pd(0.00022387569687472905), _mm256_mul_pd(a, n));
  n = _mm256_add_pd(_mm256_set1_pd(0.007935085524027437), _mm256_mul_pd(a, n));
  n = _mm256_add_pd(_mm256_set1_pd(0.031431905001797635), _mm256_mul_pd(a, n));
  n = _mm256_add_pd(_mm256_set1_pd(-0.15887602595266753), _mm256_mul_pd(a, n));
  n = _mm256_add_pd(_mm256_set1_pd(0.9999999173136686), _mm256_mul_pd(a, n));
  __m256d d = _mm256_set1_pd(4.846420359472248e-08);
  d = _mm256_add_pd(_mm256_set1_pd(2.1088905383828075e-05), _mm256_mul_pd(a, d));
  d = _mm256_add_pd(_mm256_set1_pd(0.001622692815109229), _mm256_mul_pd(a, d));
  d = _mm256_add_pd(_mm256_set1_pd(0.024058910143815344), _mm256_mul_pd(a, d));
  d = _mm256_add_pd(_mm256_set1_pd(-0.043748293050045635), _mm256_mul_pd(a, d));
  d = _mm256_add_pd(_mm256_set1_pd(0.17445681841092459), _mm256_mul_pd(a, d));
  d = _mm256_add_pd(_mm256_set1_pd(1.0), _mm256_mul_pd(a, d));
  __m256d y = _mm256_div_pd(_mm256_mul_pd(x, n), d);
  const __m256d hi = _mm256_cmp_pd(x, _mm256_set1_pd(9.2), _CMP_GT_OQ);
  const __m256d lo = _mm256_cmp_pd(x, _mm256_set1_pd(-9.2), _CMP_LT_OQ);
  y = _mm256_blendv_pd(y, _mm256_set1_pd(1.0), hi);
  y = _mm256_blendv_pd(y, _mm256_set1_pd(-1.0), lo);
  return y;
}

} // namespace

void Vcf::ProcessLadderAvx2(double x)
{
  const __m256d g = _mm256_set1_pd(mG);
  __m256d s = _mm256_load_pd(mStage);
  for (int i = 0; i < mIterations; ++i)
  {
    // t = tanh of s0..s3; the stage inputs are u0, t0, t1, t2.
    const __m256d t = FastTanh4(s);
    const double s3 = _mm_cvtsd_f64(_mm_unpackhi_pd(_mm256_extractf128_pd(s, 1), _mm256_extractf128_pd(s, 1)));
    const double u0 = FastTanh(x - mK * s3);
    const __m256d shifted = _mm256_permute4x64_pd(t, _MM_SHUFFLE(2, 1, 0, 0));
    const __m256d in = _mm256_blend_pd(shifted, _mm256_set1_pd(u0), 0x1);
    s = _mm256_add_pd(s, _mm256_mul_pd(g, _mm256_sub_pd(in, t)));
  }
  _mm256_store_pd(mStage, s);
}

} // namespace odl::dsp
