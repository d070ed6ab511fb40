#include "engine/VoiceBank.h"

#include "engine/CpuFeatures.h"

#include <atomic>
#include <limits>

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
  static __m128d Or(__m128d a, __m128d b) { return _mm_or_pd(a, b); }
  static bool Any(__m128d m) { return _mm_movemask_pd(m) != 0; }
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
inline __m128d operator>=(Sse2Lane a, Sse2Lane b)
{
  return _mm_cmpge_pd(a.v, b.v);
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

  static void Pitch(VoiceLaneArrays& a, int begin, int end, double rateHz)
  {
    for (int i = begin; i < end; i += kWidth)
      VoiceLanes::PitchWhereChanged<V>(a, i, rateHz);
  }
  static void Mix(VoiceLaneArrays& a, int begin, int end)
  {
    for (int i = begin; i < end; i += kWidth)
      VoiceLanes::Mix<V>(a, i);
  }
  static void Filter(VoiceLaneArrays& a, int begin, int end, int iterations, double lowPassCoef, double highPole)
  {
    VoiceLanes::FilterRange<V>(a, begin, end, iterations, lowPassCoef, highPole);
  }
  static void Oscillators(const OscillatorLanes::Arrays& a, int begin, int end)
  {
    for (int i = begin; i < end; i += kWidth)
      OscillatorLanes::Tick<V>(a, i);
  }
  static bool FilterControl(VoiceLaneArrays& a, int begin, int end, double limitHz, double jitterInput,
                            double jitterPole)
  {
    bool any = false;
    for (int i = begin; i < end; i += kWidth)
      any = VoiceLanes::FilterControl<V>(a, i, limitHz, jitterInput, jitterPole) || any;
    return any;
  }
};

} // namespace

// Reached only through RenderLanes<Avx2Kernels>, which runs only when CpuHasAvx2.
struct VoiceBank::Avx2Kernels
{
  static constexpr int kWidth = 4;
  static void Pitch(VoiceLaneArrays& a, int begin, int end, double rateHz)
  {
    VoiceBank::PitchAvx2(a, begin, end, rateHz);
  }
  static void Mix(VoiceLaneArrays& a, int begin, int end) { VoiceBank::MixAvx2(a, begin, end); }
  static void Filter(VoiceLaneArrays& a, int begin, int end, int iterations, double lowPassCoef, double highPole)
  {
    VoiceBank::FilterAvx2(a, begin, end, iterations, lowPassCoef, highPole);
  }
  static void Oscillators(const OscillatorLanes::Arrays& a, int begin, int end)
  {
    VoiceBank::OscillatorsAvx2(a, begin, end);
  }
  static bool FilterControl(VoiceLaneArrays& a, int begin, int end, double limitHz, double jitterInput,
                            double jitterPole)
  {
    return VoiceBank::FilterControlAvx2(a, begin, end, limitHz, jitterInput, jitterPole);
  }
};

namespace
{
// Decided on first use: a static of this file initialised from the processor
// flag could run before the flag's own initialisation (C++ does not order
// them across files) and would then pick SSE2 on an AVX2 processor.
std::atomic<VoicePath>& DefaultPathSlot()
{
  static std::atomic<VoicePath> path{VoiceBank::Available(VoicePath::Avx2)};
  return path;
}
} // namespace

VoicePath VoiceBank::DefaultPath()
{
  return DefaultPathSlot().load(std::memory_order_relaxed);
}

void VoiceBank::SetDefaultPath(VoicePath path)
{
  DefaultPathSlot().store(Available(path), std::memory_order_relaxed);
}

VoicePath VoiceBank::Available(VoicePath path)
{
#if defined(__SSE2__)
  if (path == VoicePath::Avx2 && !CpuHasAvx2())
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
  const VoiceLaneArrays& a = mLanes;
  for (int j = 0; j < mHeldCount; ++j)
  {
    Voice& v = voices[mHeld[j]];
    // A voice whose oscillators' phases were set since keeps them.
    if (mOscillatorLanes[j] && v.OscillatorEpoch() == mHeldOscillatorEpoch[j])
    {
      const VoiceLaneArrays& a = mLanes;
      const double phase[2] = {a.phase1[j], a.phase2[j]};
      const double previous[2] = {a.previousPhase1[j], a.previousPhase2[j]};
      const double wrapped[2] = {a.wrapped1[j], a.wrapped2[j]};
      const double out[2] = {a.raw1[j], a.raw2[j]};
      const double increment[2] = {a.vco1Increment[j], a.vco2Increment[j]};
      v.TakeOscillatorStates(phase, previous, wrapped, out, increment);
    }
    Vcf& f = v.FilterForLanes();
    // The filter's cutoff, resonance and jitter noise, unless a Prepare
    // reseeded and limited them since; its jitter unless cleared since.
    if (f.PrepareEpoch() == mHeldPrepareEpoch[j])
      f.SetControlState(a.heldCutoffHz[j], a.heldResonance[j], static_cast<std::uint32_t>(a.jitterNoise[j]),
                        v.FilterEpoch() == mHeldEpoch[j] ? a.jitter[j] : f.Jitter());
    // A voice whose filters were cleared since keeps its cleared states.
    if (v.FilterEpoch() != mHeldEpoch[j])
      continue;
    v.HpfForLanes().SetStates(a.hpfIn[j], a.hpfOut[j]);
    double* s = f.LadderStages();
    s[0] = a.s0[j];
    s[1] = a.s1[j];
    s[2] = a.s2[j];
    s[3] = a.s3[j];
    Vcf::OutputState& o = f.OutputStates();
    o.low1 = a.low1[j];
    o.low2 = a.low2[j];
    o.highIn = a.highIn[j];
    o.high1 = a.high1[j];
    o.high2 = a.high2[j];
  }
  mHeldCount = 0;
  // The voices' tags die with the lanes.
  mTagBase += kMaxVoices;
}

void VoiceBank::TakeStates(Voice* voices, int n)
{
  VoiceLaneArrays& a = mLanes;
  mHeldCount = n;
  mAnyOscillatorLanes = false;
  // Tags never met before: the last generation's are below the new base.
  mTagBase += kMaxVoices;
  for (int j = 0; j < n; ++j)
  {
    Voice& v = *mLane[j];
    v.SetLaneTag(mTagBase + static_cast<std::uint64_t>(j));
    mHeld[j] = static_cast<int>(mLane[j] - voices);
    mHeldEpoch[j] = v.FilterEpoch();
    mHeldOscillatorEpoch[j] = v.OscillatorEpoch();
    {
      const Vcf& f = v.Filter();
      mHeldPrepareEpoch[j] = f.PrepareEpoch();
      a.heldCutoffHz[j] = f.CutoffHz();
      a.heldResonance[j] = f.Resonance();
      a.jitterNoise[j] = static_cast<double>(f.JitterNoise());
      a.jitter[j] = f.Jitter();
      a.jitterDepth[j] = f.JitterDepth();
      a.g[j] = f.StageCoefficient();
      a.k[j] = f.FeedbackGain();
      a.outputGain[j] = f.OutputGain();
      a.blend[j] = f.Blend();
    }
    mOscillatorLanes[j] = v.PlainOscillators();
    mAnyOscillatorLanes = mAnyOscillatorLanes || mOscillatorLanes[j];
    a.phase1[j] = v.Vco1().Phase();
    a.phase2[j] = v.Vco2().Phase();
    a.waveform1[j] = v.Vco1().Waveform();
    a.waveform2[j] = v.Vco2().Waveform();
    a.vco1BaseHz[j] = v.Vco1BaseHz();
    a.vco2BaseHz[j] = v.Vco2BaseHz();
    a.waveGain1[j] = v.MixWaveGain1();
    a.waveGain2[j] = v.MixWaveGain2();
    a.mixGain1[j] = v.MixGainVco1();
    a.mixGain2[j] = v.MixGainVco2();
    const Hpf& h = v.HpfForLanes();
    a.hpfPole[j] = h.Pole();
    a.hpfIn[j] = h.PreviousInput();
    a.hpfOut[j] = h.PreviousOutput();
    Vcf& f = v.FilterForLanes();
    const double* s = f.LadderStages();
    a.s0[j] = s[0];
    a.s1[j] = s[1];
    a.s2[j] = s[2];
    a.s3[j] = s[3];
    const Vcf::OutputState& o = f.OutputStates();
    a.low1[j] = o.low1;
    a.low2[j] = o.low2;
    a.highIn[j] = o.highIn;
    a.high1[j] = o.high1;
    a.high2[j] = o.high2;
  }
  // The lanes past the last voice up to a whole vector of the widest path
  // compute zeros from zeros for as long as these voices play: nothing else
  // writes their inputs.
  const int padded = (n + kMaxWidth - 1) / kMaxWidth * kMaxWidth;
  for (int j = n; j < padded; ++j)
  {
    a.vco1Octaves[j] = a.vco2Octaves[j] = a.cutoffOctaves[j] = a.cutoffScale[j] = 0.0;
    a.raw1[j] = a.raw2[j] = a.o2[j] = 0.0;
    a.g[j] = a.k[j] = a.outputGain[j] = a.blend[j] = a.amp[j] = 0.0;
    // The padding's cutoff comes out at 1 Hz: held so, it never asks for an update.
    a.floorHz[j] = a.resonance[j] = a.heldResonance[j] = a.jitterNoise[j] = a.jitter[j] = a.jitterDepth[j] = 0.0;
    a.heldCutoffHz[j] = 1.0;
    a.vco1BaseHz[j] = a.vco2BaseHz[j] = a.waveGain1[j] = a.waveGain2[j] = 0.0;
    a.mixGain1[j] = a.mixGain2[j] = a.hpfPole[j] = 0.0;
    a.hpfIn[j] = a.hpfOut[j] = a.s0[j] = a.s1[j] = a.s2[j] = a.s3[j] = 0.0;
    a.low1[j] = a.low2[j] = a.highIn[j] = a.high1[j] = a.high2[j] = 0.0;
    a.phase1[j] = a.phase2[j] = a.pulseWidth[j] = 0.0;
    a.waveform1[j] = a.waveform2[j] = Oscillator::kSawtooth;
  }
  // The pitch stage starts afresh: no last sample's inputs to compare with.
  constexpr double kNone = std::numeric_limits<double>::quiet_NaN();
  for (int j = 0; j < padded; ++j)
    a.lastVco1Octaves[j] = a.lastVco2Octaves[j] = a.lastCutoffOctaves[j] = a.lastCutoffScale[j] = kNone;
}

template <class Kernels> double VoiceBank::RenderLanes(Voice* voices, int count, double noise, double lfo1, double lfo2)
{
  mEndedCount = 0;
  // The lanes keep the filters' states and the voices' constant values
  // while the same voices play in the same lanes and none of them changed
  // any of these on its own: then the n-th active voice still bears the tag
  // of lane n, and any difference leaves a bit in changed.
  std::uint64_t changed = 0;
  std::uint64_t tag = mTagBase; // the next lane's
  Voice** lane = mLane;
  for (Voice* v = voices; v != voices + count; ++v)
  {
    if (!v->IsActive())
      continue;
    changed |= v->LaneTag() ^ tag++;
    *lane++ = v;
  }
  const int n = static_cast<int>(lane - mLane);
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
        mEnded[mEndedCount++] = static_cast<int>(&v - voices);
    }
    return sum;
  }
  if (!same)
  {
    ReturnStates(voices);
    TakeStates(voices, n);
  }

  const int w = Kernels::kWidth;
  static_assert(kMaxWidth % Kernels::kWidth == 0 && kMaxVoices % kMaxWidth == 0, "TakeStates pads enough lanes");
  const int padded = (n + w - 1) / w * w;
  const Voice& first = *mLane[0];
  const double rateHz = first.RateHz();
  // One rate, so one ladder iteration count and one output stage.
  const int iterations = first.Filter().Iterations();
  const double lowPassCoef = first.Filter().LowPassCoefficient();
  const double highPole = first.Filter().HighPole();
  const double limitHz = first.Filter().LimitHz();
  const double jitterInput = first.Filter().JitterInput();
  const double jitterPole = first.Filter().JitterPole();

  // A few voices at a time through all the stages, so their data stays in
  // the cache from the first stage to the last.
  VoiceLaneArrays& a = mLanes;
  const OscillatorLanes::Arrays vco1{a.phase1,    a.previousPhase1, a.wrapped1, a.vco1Increment,
                                     a.waveform1, a.pulseWidth,     a.raw1};
  const OscillatorLanes::Arrays vco2{a.phase2,    a.previousPhase2, a.wrapped2, a.vco2Increment,
                                     a.waveform2, a.pulseWidth,     a.raw2};
  constexpr int group = kGroupVectors * Kernels::kWidth;
  for (int g0 = 0; g0 < padded; g0 += group)
  {
    const int g1 = g0 + group < padded ? g0 + group : padded;
    const int last = g1 < n ? g1 : n;
    Voice::BeginSamples(mLane, g0, last, lfo1, lfo2, a);
    Kernels::Pitch(a, g0, g1, rateHz);
    if (mAnyOscillatorLanes)
    {
      Kernels::Oscillators(vco1, g0, g1);
      Kernels::Oscillators(vco2, g0, g1);
    }
    Voice::TickOscillators(mLane, g0, last, noise, a, mOscillatorLanes);
    if (Kernels::FilterControl(a, g0, g1, limitHz, jitterInput, jitterPole))
      Voice::UpdateFilters(mLane, g0, last, a);
    Kernels::Mix(a, g0, g1);
    // The voices' steps after the mixer, done before the filter lanes,
    // which read nothing of the voices.
    for (int j = g0; j < last; ++j)
    {
      Voice& v = *mLane[j];
      a.o2[j] = v.Vco2ToFilter(a.o2[j]);
      if (v.FinishSample())
        mEnded[mEndedCount++] = static_cast<int>(&v - voices);
    }
    Kernels::Filter(a, g0, g1, iterations, lowPassCoef, highPole);
  }

  // Added in index order, as the voices one after another would be.
  double sum = 0.0;
  for (int j = 0; j < n; ++j)
    sum += a.result[j];
  return sum;
}

} // namespace odl::dsp
