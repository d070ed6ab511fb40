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

// FastTanh on four lanes: the same evaluation tree, then the exact +-1 beyond 9.2.
inline __m256d Linear(double c0, double c1, __m256d a)
{
  return _mm256_add_pd(_mm256_set1_pd(c0), _mm256_mul_pd(_mm256_set1_pd(c1), a));
}

inline __m256d FastTanh4(__m256d x)
{
  const __m256d a = _mm256_mul_pd(x, x);
  const __m256d a2 = _mm256_mul_pd(a, a);
  const __m256d a4 = _mm256_mul_pd(a2, a2);
  const __m256d n =
      _mm256_add_pd(_mm256_add_pd(Linear(0.9999999173136686, -0.15887602595266753, a),
                                  _mm256_mul_pd(a2, Linear(0.031431905001797635, 0.007935085524027437, a))),
                    _mm256_mul_pd(a4, _mm256_add_pd(Linear(0.00022387569687472905, 1.3093187746573975e-06, a),
                                                    _mm256_mul_pd(_mm256_set1_pd(8.110041249675959e-10), a2))));
  const __m256d d =
      _mm256_add_pd(_mm256_add_pd(Linear(1.0, 0.17445681841092459, a),
                                  _mm256_mul_pd(a2, Linear(-0.043748293050045635, 0.024058910143815344, a))),
                    _mm256_mul_pd(a4, _mm256_add_pd(Linear(0.001622692815109229, 2.1088905383828075e-05, a),
                                                    _mm256_mul_pd(_mm256_set1_pd(4.846420359472248e-08), a2))));
  __m256d y = _mm256_div_pd(_mm256_mul_pd(x, n), d);
  const __m256d hi = _mm256_cmp_pd(x, _mm256_set1_pd(9.2), _CMP_GT_OQ);
  const __m256d lo = _mm256_cmp_pd(x, _mm256_set1_pd(-9.2), _CMP_LT_OQ);
  y = _mm256_blendv_pd(y, _mm256_set1_pd(1.0), hi);
  y = _mm256_blendv_pd(y, _mm256_set1_pd(-1.0), lo);
  return y;
}

} // namespace

void Vcf::ProcessLadderAvx2(double x) noexcept
{
  const __m256d g = _mm256_set1_pd(mG);
  const double gs = mG;
  const double k = mK;
  __m256d s = _mm256_load_pd(mStage);
  // The last stage is also kept in a scalar, updated from the same tanh values
  // with the same operations as its lane: the next iteration's feedback tanh
  // then starts without waiting for the whole vector and an extraction.
  double s3 = mStage[3];
  for (int i = 0; i < mIterations; ++i)
  {
    // t = tanh of s0..s3; the stage inputs are u0, t0, t1, t2.
    const __m256d t = FastTanh4(s);
    const double u0 = FastTanh(x - k * s3);
    const __m128d tHigh = _mm256_extractf128_pd(t, 1);
    const double t2 = _mm_cvtsd_f64(tHigh);
    const double t3 = _mm_cvtsd_f64(_mm_unpackhi_pd(tHigh, tHigh));
    s3 = s3 + gs * (t2 - t3);
    const __m256d shifted = _mm256_permute4x64_pd(t, _MM_SHUFFLE(2, 1, 0, 0));
    const __m256d in = _mm256_blend_pd(shifted, _mm256_set1_pd(u0), 0x1);
    s = _mm256_add_pd(s, _mm256_mul_pd(g, _mm256_sub_pd(in, t)));
  }
  _mm256_store_pd(mStage, s);
}

} // namespace odl::dsp
