#include "engine/VoiceBank.h"

#include "engine/CpuFeatures.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace odl::dsp
{

namespace
{

#if defined(__SSE2__)
// Two voices in one 128-bit vector.
struct Sse2Lane
{
  static constexpr int kWidth = 2;
  using Mask = __m128d;
  __m128d v;

  static Sse2Lane Set(double x) { return {_mm_set1_pd(x)}; }
  static Sse2Lane Load(const double* p) { return {_mm_loadu_pd(p)}; }
  void Store(double* p) const { _mm_storeu_pd(p, v); }
};

inline Sse2Lane operator+(Sse2Lane a, Sse2Lane b)
{
  return {_mm_add_pd(a.v, b.v)};
}
inline Sse2Lane operator-(Sse2Lane a, Sse2Lane b)
{
  return {_mm_sub_pd(a.v, b.v)};
}
inline Sse2Lane operator*(Sse2Lane a, Sse2Lane b)
{
  return {_mm_mul_pd(a.v, b.v)};
}
inline Sse2Lane operator/(Sse2Lane a, Sse2Lane b)
{
  return {_mm_div_pd(a.v, b.v)};
}
inline __m128d operator<(Sse2Lane a, Sse2Lane b)
{
  return _mm_cmplt_pd(a.v, b.v);
}
inline __m128d operator>(Sse2Lane a, Sse2Lane b)
{
  return _mm_cmpgt_pd(a.v, b.v);
}
inline __m128d IsNan(Sse2Lane a)
{
  return _mm_cmpunord_pd(a.v, a.v);
}
inline Sse2Lane Select(__m128d m, Sse2Lane a, Sse2Lane b)
{
  return {_mm_or_pd(_mm_and_pd(m, a.v), _mm_andnot_pd(m, b.v))};
}
inline Sse2Lane Max(Sse2Lane a, Sse2Lane b)
{
  return {_mm_max_pd(a.v, b.v)};
}
inline Sse2Lane Min(Sse2Lane a, Sse2Lane b)
{
  return {_mm_min_pd(a.v, b.v)};
}
inline Sse2Lane Abs(Sse2Lane a)
{
  return {_mm_andnot_pd(_mm_set1_pd(-0.0), a.v)};
}
inline Sse2Lane PowerOfTwoFromRounded(Sse2Lane t)
{
  const __m128i bits = _mm_slli_epi64(_mm_add_epi64(_mm_castpd_si128(t.v), _mm_set1_epi64x(1023)), 52);
  return {_mm_castsi128_pd(bits)};
}
#endif

// The lane stages over whole arrays, for one lane type.
template <class V> struct LaneKernels
{
  static constexpr int kWidth = V::kWidth;

  static void Pitch(const VoiceLanes::PitchArrays& a, int begin, int end, double rateHz)
  {
    for (int i = begin; i < end; i += kWidth)
      VoiceLanes::Pitch<V>(a, i, rateHz);
  }
  static void Mix(const double* raw1, const double* raw2, const double* gain1, const double* gain2, double* o1,
                  double* o2, int begin, int end)
  {
    for (int i = begin; i < end; i += kWidth)
      VoiceLanes::Mix<V>(raw1, raw2, gain1, gain2, o1, o2, i);
  }
  static void Filter(const VoiceLanes::FilterArrays& a, int begin, int end, int iterations, double lowPassCoef,
                     double highPole)
  {
    for (int i = begin; i < end; i += kWidth)
      VoiceLanes::Filter<V>(a, i, iterations, lowPassCoef, highPole);
  }
};

} // namespace

// Reached only through RenderLanes<Avx2Kernels>, which runs only when CpuHasAvx2.
struct VoiceBank::Avx2Kernels
{
  static constexpr int kWidth = 4;
  static void Pitch(const VoiceLanes::PitchArrays& a, int begin, int end, double rateHz)
  {
    VoiceBank::PitchAvx2(a, begin, end, rateHz);
  }
  static void Mix(const double* raw1, const double* raw2, const double* gain1, const double* gain2, double* o1,
                  double* o2, int begin, int end)
  {
    VoiceBank::MixAvx2(raw1, raw2, gain1, gain2, o1, o2, begin, end);
  }
  static void Filter(const VoiceLanes::FilterArrays& a, int begin, int end, int iterations, double lowPassCoef,
                     double highPole)
  {
    VoiceBank::FilterAvx2(a, begin, end, iterations, lowPassCoef, highPole);
  }
};

namespace
{
VoicePath gDefaultPath = VoiceBank::Available(VoicePath::Avx2);
} // namespace

VoicePath VoiceBank::DefaultPath()
{
  return gDefaultPath;
}

void VoiceBank::SetDefaultPath(VoicePath path)
{
  gDefaultPath = Available(path);
}

VoicePath VoiceBank::Available(VoicePath path)
{
#if defined(__SSE2__)
  if (path == VoicePath::Avx2 && !CpuHasAvx2)
    return VoicePath::Sse2;
  return path;
#else
  (void)path;
  return VoicePath::Scalar;
#endif
}

double VoiceBank::Render(Voice* voices, int count, double noise, double lfo1, double lfo2, VoicePath path)
{
  const int n = count < 0 ? 0 : (count > kMaxVoices ? kMaxVoices : count);
  switch (Available(path))
  {
#if defined(__SSE2__)
  case VoicePath::Avx2:
    return RenderLanes<Avx2Kernels>(voices, n, noise, lfo1, lfo2);
  case VoicePath::Sse2:
    return RenderLanes<LaneKernels<Sse2Lane>>(voices, n, noise, lfo1, lfo2);
#endif
  default:
    return RenderLanes<LaneKernels<ScalarLane>>(voices, n, noise, lfo1, lfo2);
  }
}

void VoiceBank::ReturnStates(Voice* voices)
{
  for (int j = 0; j < mHeldCount; ++j)
  {
    Voice& v = voices[mHeld[j]];
    // A voice whose filters were cleared since keeps its cleared states.
    if (v.FilterEpoch() != mHeldEpoch[j])
      continue;
    v.HpfForLanes().SetStates(mHpfIn[j], mHpfOut[j]);
    Vcf& f = v.FilterForLanes();
    double* s = f.LadderStages();
    s[0] = mS0[j];
    s[1] = mS1[j];
    s[2] = mS2[j];
    s[3] = mS3[j];
    Vcf::OutputState& o = f.OutputStates();
    o.low1 = mLow1[j];
    o.low2 = mLow2[j];
    o.highIn = mHighIn[j];
    o.high1 = mHigh1[j];
    o.high2 = mHigh2[j];
  }
  mHeldCount = 0;
}

void VoiceBank::TakeStates(Voice* voices, int n)
{
  mHeldCount = n;
  for (int j = 0; j < n; ++j)
  {
    Voice& v = voices[mActive[j]];
    mHeld[j] = mActive[j];
    mHeldEpoch[j] = v.FilterEpoch();
    mHeldConstants[j] = v.LaneConstants();
    mGain1[j] = v.MixWaveGain1();
    mGain2[j] = v.MixWaveGain2();
    mMixGain1[j] = v.MixGainVco1();
    mMixGain2[j] = v.MixGainVco2();
    const Hpf& h = v.HpfForLanes();
    mHpfPole[j] = h.Pole();
    mHpfIn[j] = h.PreviousInput();
    mHpfOut[j] = h.PreviousOutput();
    Vcf& f = v.FilterForLanes();
    const double* s = f.LadderStages();
    mS0[j] = s[0];
    mS1[j] = s[1];
    mS2[j] = s[2];
    mS3[j] = s[3];
    const Vcf::OutputState& o = f.OutputStates();
    mLow1[j] = o.low1;
    mLow2[j] = o.low2;
    mHighIn[j] = o.highIn;
    mHigh1[j] = o.high1;
    mHigh2[j] = o.high2;
  }
  // The lanes past the last voice up to a whole vector of the widest path
  // compute zeros from zeros for as long as these voices play: nothing else
  // writes their inputs.
  const int padded = (n + kMaxWidth - 1) / kMaxWidth * kMaxWidth;
  for (int j = n; j < padded; ++j)
  {
    mVco1Octaves[j] = mVco2Octaves[j] = mCutoffOctaves[j] = 0.0;
    mVco1BaseHz[j] = mVco2BaseHz[j] = mCutoffScale[j] = 0.0;
    mRaw1[j] = mRaw2[j] = mGain1[j] = mGain2[j] = mOut2[j] = 0.0;
    mMixGain1[j] = mMixGain2[j] = mHpfPole[j] = 0.0;
    mG[j] = mK[j] = mOutputGain[j] = mBlend[j] = mAmp[j] = 0.0;
    mHpfIn[j] = mHpfOut[j] = mS0[j] = mS1[j] = mS2[j] = mS3[j] = 0.0;
    mLow1[j] = mLow2[j] = mHighIn[j] = mHigh1[j] = mHigh2[j] = 0.0;
  }
}

template <class Kernels> double VoiceBank::RenderLanes(Voice* voices, int count, double noise, double lfo1, double lfo2)
{
  mEndedCount = 0;
  // The lanes keep the filters' states and the voices' constant values
  // while the same voices play in the same lanes, none of them had its
  // filters cleared and none changed its constants: any difference leaves a
  // bit in changed. (Held entries past mHeldCount are compared only when the
  // count differs anyway.)
  int n = 0;
  std::uint32_t changed = 0;
  for (int i = 0; i < count; ++i)
  {
    Voice& v = voices[i];
    if (!v.IsActive())
      continue;
    changed |= (static_cast<std::uint32_t>(mHeld[n] ^ i) | (mHeldEpoch[n] ^ v.FilterEpoch()) |
                (mHeldConstants[n] ^ v.LaneConstants()));
    mLane[n] = &v;
    mActive[n++] = i;
  }
  const bool same = changed == 0 && n == mHeldCount;
  // The lanes took the voices they hold only when they shared one rate, and
  // a rate changes only through Prepare, which clears the filters (a new
  // epoch): voices held unchanged still share it.
  bool oneRate = true;
  if (!same)
    for (int j = 1; j < n; ++j)
      oneRate = oneRate && mLane[j]->RateHz() == mLane[0]->RateHz();
  if (n < 2 || !oneRate)
  {
    // One voice fills no vector, and the lanes share one rate (as a layer's
    // voices do): the scalar voices, one after another.
    ReturnStates(voices);
    double sum = 0.0;
    for (int j = 0; j < n; ++j)
    {
      Voice& v = *mLane[j];
      sum += v.Render(noise, lfo1, lfo2);
      if (!v.IsActive())
        mEnded[mEndedCount++] = mActive[j];
    }
    return sum;
  }
  if (!same)
  {
    ReturnStates(voices);
    TakeStates(voices, n);
  }

  const int w = Kernels::kWidth;
  const int padded = (n + w - 1) / w * w;
  const Voice& first = *mLane[0];
  const double rateHz = first.RateHz();
  // One rate, so one ladder iteration count and one output stage.
  const int iterations = first.Filter().Iterations();
  const double lowPassCoef = first.Filter().LowPassCoefficient();
  const double highPole = first.Filter().HighPole();
  const VoiceLanes::PitchArrays pitch{mVco1Octaves, mVco2Octaves,   mVco1BaseHz,    mVco2BaseHz, mCutoffOctaves,
                                      mCutoffScale, mVco1Increment, mVco2Increment, mCutoffHz};
  const VoiceLanes::FilterArrays filter{mOut1,
                                        mOut2,
                                        mMixGain1,
                                        mMixGain2,
                                        mHpfPole,
                                        mG,
                                        mK,
                                        mOutputGain,
                                        mBlend,
                                        mAmp,
                                        mHpfIn,
                                        mHpfOut,
                                        mS0,
                                        mS1,
                                        mS2,
                                        mS3,
                                        {mLow1, mLow2, mHighIn, mHigh1, mHigh2},
                                        mResult};

  // A few voices at a time through all the stages, so their data stays in
  // the cache from the first stage to the last.
  for (int g0 = 0; g0 < padded; g0 += kGroup)
  {
    const int g1 = g0 + kGroup < padded ? g0 + kGroup : padded;
    const int last = g1 < n ? g1 : n;
    Voice::BeginSamples(mLane, g0, last, lfo1, lfo2, pitch, mAmp);
    Kernels::Pitch(pitch, g0, g1, rateHz);
    Voice::TickOscillators(mLane, g0, last, pitch, noise, mRaw1, mRaw2, filter);
    Kernels::Mix(mRaw1, mRaw2, mGain1, mGain2, mOut1, mOut2, g0, g1);
    // The voices' steps after the mixer, done before the filter lanes,
    // which read nothing of the voices.
    for (int j = g0; j < last; ++j)
    {
      Voice& v = *mLane[j];
      mOut2[j] = v.Vco2ToFilter(mOut2[j]);
      v.FinishSample();
      if (!v.IsActive())
        mEnded[mEndedCount++] = mActive[j];
    }
    Kernels::Filter(filter, g0, g1, iterations, lowPassCoef, highPole);
  }

  // Added in index order, as the voices one after another would be.
  double sum = 0.0;
  for (int j = 0; j < n; ++j)
    sum += mResult[j];
  return sum;
}

} // namespace odl::dsp
