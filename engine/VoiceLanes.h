#pragma once
// The straight-line parts of a voice's sample, written once for any lane
// width (see LaneMath.h): the scalar voice runs them on one lane, the voice
// bank on two or four voices side by side. Arrays are structures of arrays,
// one element per voice; a call handles the V::kWidth voices from index i.

#include "engine/LaneMath.h"

namespace odl::dsp
{

// What the pitch stage needs from a voice's control stage.
struct VoicePitchInput
{
  double vco1Octaves = 0.0; // exponent of VCO-1's pitch factor
  double vco2Octaves = 0.0;
  double vco1BaseHz = 0.0;
  double vco2BaseHz = 0.0;
  double cutoffOctaves = 0.0; // the cutoff is cutoffScale x 2^cutoffOctaves
  double cutoffScale = 1.0;
};

// The pitch stage's results: oscillator phase increments and the cutoff
// before its floors.
struct VoicePitchOutput
{
  double vco1Increment = 0.0;
  double vco2Increment = 0.0;
  double cutoffHz = 0.0;
};

// The voice bank's lanes: the values of up to kSize voices side by side,
// one element per voice (structures of arrays, padded to whole vectors).
struct VoiceLaneArrays
{
  static constexpr int kSize = 32;
  // Per sample: what the voices' own steps write or read (the pitch stage's
  // inputs and results, the oscillators' and the mixer's outputs, the
  // filter's coefficients, the amplifier's gain) and the voices' outputs.
  alignas(32) double vco1Octaves[kSize];
  alignas(32) double vco2Octaves[kSize];
  alignas(32) double cutoffOctaves[kSize];
  alignas(32) double cutoffScale[kSize];
  alignas(32) double vco1Increment[kSize];
  alignas(32) double vco2Increment[kSize];
  alignas(32) double cutoffHz[kSize];
  alignas(32) double raw1[kSize];
  alignas(32) double raw2[kSize];
  alignas(32) double o1[kSize];
  alignas(32) double o2[kSize];
  alignas(32) double g[kSize];
  alignas(32) double k[kSize];
  alignas(32) double outputGain[kSize];
  alignas(32) double blend[kSize];
  alignas(32) double amp[kSize];
  alignas(32) double result[kSize]; // filter output x amplifier gain
  // Constant while the same voices play: the oscillators' base frequencies,
  // the waveforms' gains at the mixer, the mixer's gains, the input
  // high-pass's pole.
  alignas(32) double vco1BaseHz[kSize];
  alignas(32) double vco2BaseHz[kSize];
  alignas(32) double waveGain1[kSize];
  alignas(32) double waveGain2[kSize];
  alignas(32) double mixGain1[kSize];
  alignas(32) double mixGain2[kSize];
  alignas(32) double hpfPole[kSize];
  // Kept across samples: the filters' states (input high-pass, the ladder,
  // the output stage).
  alignas(32) double hpfIn[kSize];
  alignas(32) double hpfOut[kSize];
  alignas(32) double s0[kSize];
  alignas(32) double s1[kSize];
  alignas(32) double s2[kSize];
  alignas(32) double s3[kSize];
  alignas(32) double low1[kSize];
  alignas(32) double low2[kSize];
  alignas(32) double highIn[kSize];
  alignas(32) double high1[kSize];
  alignas(32) double high2[kSize];
  // The oscillator lanes (OscillatorLanes::Tick): the phases live here while
  // the voices play, the waveforms are constant, the pulse width is the
  // voice's of this sample.
  alignas(32) double waveform1[kSize];
  alignas(32) double waveform2[kSize];
  alignas(32) double pulseWidth[kSize];
  alignas(32) double phase1[kSize];
  alignas(32) double phase2[kSize];
  alignas(32) double previousPhase1[kSize];
  alignas(32) double previousPhase2[kSize];
  alignas(32) double wrapped1[kSize];
  alignas(32) double wrapped2[kSize];
  // The filter's control (VoiceLanes::FilterControl): per sample the floor
  // under the cutoff, the resonance and the lanes that need the voice's own
  // coefficient update; kept while the voices play, the cutoff and resonance
  // the filter holds and its jitter noise and depth.
  // The pitch stage's inputs of the last sample (VoiceLanes::PitchWhereChanged).
  alignas(32) double lastVco1Octaves[kSize];
  alignas(32) double lastVco2Octaves[kSize];
  alignas(32) double lastCutoffOctaves[kSize];
  alignas(32) double lastCutoffScale[kSize];
  alignas(32) double floorHz[kSize];
  alignas(32) double resonance[kSize];
  alignas(32) double filterUpdate[kSize];
  alignas(32) double heldCutoffHz[kSize];
  alignas(32) double heldResonance[kSize];
  alignas(32) double jitterNoise[kSize];
  alignas(32) double jitter[kSize];
  alignas(32) double jitterDepth[kSize];
};

struct VoiceLanes
{
  // Increment of an oscillator at rate for hz: NaN gives 0, limited to
  // +-rate/2 (as Oscillator::SetFrequency).
  template <class V> static V Increment(V hz, double rateHz)
  {
    const V lo = V::Set(-0.5 * rateHz);
    const V hi = V::Set(0.5 * rateHz);
    V h = Select(hz < lo, lo, Select(hi < hz, hi, hz));
    h = Select(IsNan(hz), V::Set(0.0), h);
    return h / V::Set(rateHz);
  }

  // One voice's pitch stage values (stride 1 of the scalar voice); the bank
  // passes its VoiceLaneArrays, whose arrays have the same names.
  struct PitchArrays
  {
    const double* vco1Octaves;
    const double* vco2Octaves;
    const double* vco1BaseHz;
    const double* vco2BaseHz;
    const double* cutoffOctaves;
    const double* cutoffScale;
    double* vco1Increment;
    double* vco2Increment;
    double* cutoffHz;
  };

  // Pitch for the voice bank, which keeps the results across samples: only
  // where an exponent or factor differs from the last sample's (none of the
  // stage's functions tells 0 from -0, and NaN always counts as changed).
  // The base frequencies and the rate stay while the bank holds the voices.
  template <class V> static void PitchWhereChanged(VoiceLaneArrays& a, int i, double rateHz)
  {
    const V o1 = V::Load(a.vco1Octaves + i);
    const V o2 = V::Load(a.vco2Octaves + i);
    if (V::Any(V::Or(Differs(o1, V::Load(a.lastVco1Octaves + i)), Differs(o2, V::Load(a.lastVco2Octaves + i)))))
    {
      Increment(V::Load(a.vco2BaseHz + i) * Exp2Lanes(o2), rateHz).Store(a.vco2Increment + i);
      Increment(V::Load(a.vco1BaseHz + i) * Exp2Lanes(o1), rateHz).Store(a.vco1Increment + i);
      o1.Store(a.lastVco1Octaves + i);
      o2.Store(a.lastVco2Octaves + i);
    }
    const V c = V::Load(a.cutoffOctaves + i);
    const V s = V::Load(a.cutoffScale + i);
    if (V::Any(V::Or(Differs(c, V::Load(a.lastCutoffOctaves + i)), Differs(s, V::Load(a.lastCutoffScale + i)))))
    {
      (s * Exp2Lanes(c)).Store(a.cutoffHz + i);
      c.Store(a.lastCutoffOctaves + i);
      s.Store(a.lastCutoffScale + i);
    }
  }

  template <class V, class A> static void Pitch(A& a, int i, double rateHz)
  {
    const V hz2 = V::Load(a.vco2BaseHz + i) * Exp2Lanes(V::Load(a.vco2Octaves + i));
    Increment(hz2, rateHz).Store(a.vco2Increment + i);
    const V hz1 = V::Load(a.vco1BaseHz + i) * Exp2Lanes(V::Load(a.vco1Octaves + i));
    Increment(hz1, rateHz).Store(a.vco1Increment + i);
    (V::Load(a.cutoffScale + i) * Exp2Lanes(V::Load(a.cutoffOctaves + i))).Store(a.cutoffHz + i);
  }

  // The scalar voice's call: one voice's structures.
  template <class V> static void Pitch(const VoicePitchInput* in, VoicePitchOutput* out, int i, double rateHz)
  {
    const PitchArrays a{&in->vco1Octaves, &in->vco2Octaves,    &in->vco1BaseHz,     &in->vco2BaseHz, &in->cutoffOctaves,
                        &in->cutoffScale, &out->vco1Increment, &out->vco2Increment, &out->cutoffHz};
    Pitch<V>(a, i, rateHz);
  }

  // Mixer saturation: o = tanh(raw) x (1 / tanh(1)) x the waveform's gain.
  template <class V>
  static void Mix(const double* raw1, const double* raw2, const double* gain1, const double* gain2, double* o1,
                  double* o2, int i)
  {
    const V makeup = V::Set(1.3130352854993315);
    (TanhLanes(V::Load(raw1 + i)) * makeup * V::Load(gain1 + i)).Store(o1 + i);
    (TanhLanes(V::Load(raw2 + i)) * makeup * V::Load(gain2 + i)).Store(o2 + i);
  }

  // The bank's call.
  template <class V> static void Mix(VoiceLaneArrays& a, int i)
  {
    Mix<V>(a.raw1, a.raw2, a.waveGain1, a.waveGain2, a.o1, a.o2, i);
  }

  // The filter's states after the ladder (Vcf's output stage), one array
  // each: one filter's (Vcf::FinishProcess), or the bank's VoiceLaneArrays.
  struct OutputStates
  {
    double* low1; // two-pole low-pass of the ladder's output
    double* low2;
    double* highIn; // twice high-passed filter input (its previous input and poles)
    double* high1;
    double* high2;
  };

  // The filter's output stage (as Vcf::FinishProcess) for the filter input x
  // and the ladder's last stage s3 (already flushed): the ladder's output, its
  // two-pole low-pass blended in near self-oscillation and a trace of the twice
  // high-passed input.
  template <class V, class S>
  static V FilterOutput(V x, V s3, V k, V outputGain, V blend, V lowPassCoef, V highPole, S& a, int i)
  {
    const V y = (k + V::Set(1.0)) * s3 * outputGain;
    V low1 = V::Load(a.low1 + i);
    V low2 = V::Load(a.low2 + i);
    low1 = low1 + (y - low1) * lowPassCoef;
    low2 = low2 + (low1 - low2) * lowPassCoef;
    FlushTinyLanes(low1).Store(a.low1 + i);
    low2 = FlushTinyLanes(low2);
    low2.Store(a.low2 + i);

    const V prev1 = V::Load(a.high1 + i);
    const V high1 = highPole * ((x - V::Load(a.highIn + i)) + prev1);
    V high2 = highPole * ((high1 - prev1) + V::Load(a.high2 + i));
    x.Store(a.highIn + i);
    FlushTinyLanes(high1).Store(a.high1 + i);
    high2 = FlushTinyLanes(high2);
    high2.Store(a.high2 + i);

    return (y + (low2 - y) * blend) + V::Set(0.029) * high2;
  }

  // The ladder of one vector of voices between the filter's input and output.
  template <class V> struct Ladder
  {
    V x, g, k, s0, s1, s2, s3;

    static Ladder Begin(VoiceLaneArrays& a, int i)
    {
      // Input high-pass (Hpf::Process) of the mix, halved.
      const V mixed = V::Load(a.o2 + i) * V::Load(a.mixGain2 + i) + V::Load(a.o1 + i) * V::Load(a.mixGain1 + i);
      const V hp = FlushTinyLanes(V::Load(a.hpfPole + i) * ((mixed - V::Load(a.hpfIn + i)) + V::Load(a.hpfOut + i)));
      mixed.Store(a.hpfIn + i);
      hp.Store(a.hpfOut + i);
      return {V::Set(0.5) * hp,  V::Load(a.g + i),  V::Load(a.k + i), V::Load(a.s0 + i),
              V::Load(a.s1 + i), V::Load(a.s2 + i), V::Load(a.s3 + i)};
    }
    void Iterate()
    {
      const V u0 = TanhLanes(x - k * s3);
      const V t0 = TanhLanes(s0);
      const V t1 = TanhLanes(s1);
      const V t2 = TanhLanes(s2);
      const V t3 = TanhLanes(s3);
      s0 = s0 + g * (u0 - t0);
      s1 = s1 + g * (t0 - t1);
      s2 = s2 + g * (t1 - t2);
      s3 = s3 + g * (t2 - t3);
    }
    void End(VoiceLaneArrays& a, int i, double lowPassCoef, double highPole)
    {
      FlushTinyLanes(s0).Store(a.s0 + i);
      FlushTinyLanes(s1).Store(a.s1 + i);
      FlushTinyLanes(s2).Store(a.s2 + i);
      const V last = FlushTinyLanes(s3);
      last.Store(a.s3 + i);
      const V y = FilterOutput(x, last, k, V::Load(a.outputGain + i), V::Load(a.blend + i), V::Set(lowPassCoef),
                               V::Set(highPole), a, i);
      (y * V::Load(a.amp + i)).Store(a.result + i);
    }
  };

  // A voice's whole filter path after the mixer (Voice::FilterInput, Vcf::Process,
  // the amplifier's gain) for voices without the VCO-2 high shelf in between.
  template <class V> static void Filter(VoiceLaneArrays& a, int i, int iterations, double lowPassCoef, double highPole)
  {
    Ladder<V> l = Ladder<V>::Begin(a, i);
    for (int n = 0; n < iterations; ++n)
      l.Iterate();
    l.End(a, i, lowPassCoef, highPole);
  }

  // The same on two vectors at once: the ladder's iterations depend on each
  // other, so the two vectors' iterations are interleaved to overlap their
  // latencies (each lane runs the same operations).
  template <class V>
  static void FilterTwo(VoiceLaneArrays& a, int i, int iterations, double lowPassCoef, double highPole)
  {
    Ladder<V> l = Ladder<V>::Begin(a, i);
    Ladder<V> m = Ladder<V>::Begin(a, i + V::kWidth);
    for (int n = 0; n < iterations; ++n)
    {
      l.Iterate();
      m.Iterate();
    }
    l.End(a, i, lowPassCoef, highPole);
    m.End(a, i + V::kWidth, lowPassCoef, highPole);
  }

  // Filter on the elements begin..end (whole vectors), two vectors at a time
  // where the ladder iterates more than once per sample (below 4x: with one
  // iteration there is little latency to hide).
  template <class V>
  static void FilterRange(VoiceLaneArrays& a, int begin, int end, int iterations, double lowPassCoef, double highPole)
  {
    int i = begin;
    if (iterations > 1)
      for (; i + 2 * V::kWidth <= end; i += 2 * V::kWidth)
        FilterTwo<V>(a, i, iterations, lowPassCoef, highPole);
    for (; i < end; i += V::kWidth)
      Filter<V>(a, i, iterations, lowPassCoef, highPole);
  }

  // Voice::UpdateFilter up to the filter's coefficient update, which only the
  // lanes marked in filterUpdate need (their cutoff or resonance changed, or
  // their tuning jitters): the cutoff's floors and limit, the resonance's
  // clamp and the jitter noise's step (Vcf::StepJitter, its 32-bit generator
  // in exact double arithmetic). Returns whether any lane needs the update.
  template <class V>
  static bool FilterControl(VoiceLaneArrays& a, int i, double limitHz, double jitterInput, double jitterPole)
  {
    const V zero = V::Set(0.0);
    const V one = V::Set(1.0);
    const V unfloored = V::Load(a.cutoffHz + i);
    const V floor = V::Load(a.floorHz + i);
    // std::max(1.0, std::max(unfloored, floor)), NaN giving 1.
    const V inner = Select(unfloored < floor, floor, unfloored);
    const V cutoff = Select(one < inner, inner, one);
    const V limit = V::Set(limitHz);
    const V fc = Select(limit < cutoff, limit, cutoff);
    const V in = V::Load(a.resonance + i);
    const V r = Select(IsNan(in), zero, Select(in < zero, zero, Select(one < in, one, in)));
    const V heldFc = V::Load(a.heldCutoffHz + i);
    const V heldR = V::Load(a.heldResonance + i);
    const typename V::Mask changed = V::Or(V::Or(fc < heldFc, heldFc < fc), V::Or(r < heldR, heldR < r));
    fc.Store(a.heldCutoffHz + i);
    r.Store(a.heldResonance + i);

    // mLcg * 1664525 + 1013904223 modulo 2^32: below 2^53, so exact; the
    // quotient by 2^32 is floored with the 2^52 rounding trick.
    const V two32 = V::Set(4294967296.0);
    const V s = V::Load(a.jitterNoise + i) * V::Set(1664525.0) + V::Set(1013904223.0);
    const V q = s / two32;
    const V magic = V::Set(4503599627370496.0);
    const V rounded = (q + magic) - magic;
    const V quotient = Select(q < rounded, rounded - one, rounded);
    const V noise = s - quotient * two32;
    noise.Store(a.jitterNoise + i);
    const V white = noise / V::Set(4294967295.0) * V::Set(2.0) - one;
    (white * V::Set(jitterInput) + V::Set(jitterPole) * V::Load(a.jitter + i)).Store(a.jitter + i);

    const V depth = V::Load(a.jitterDepth + i);
    const typename V::Mask update = V::Or(changed, V::Or(depth < zero, zero < depth));
    Select(update, one, zero).Store(a.filterUpdate + i);
    return V::Any(update);
  }
};

} // namespace odl::dsp
