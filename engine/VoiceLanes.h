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

  // A voice's whole filter path after the mixer (Voice::FilterInput, Vcf::Process,
  // the amplifier's gain) for voices without the VCO-2 high shelf in between.
  template <class V> static void Filter(VoiceLaneArrays& a, int i, int iterations, double lowPassCoef, double highPole)
  {
    // Input high-pass (Hpf::Process) of the mix, halved.
    const V mixed = V::Load(a.o2 + i) * V::Load(a.mixGain2 + i) + V::Load(a.o1 + i) * V::Load(a.mixGain1 + i);
    const V hp = FlushTinyLanes(V::Load(a.hpfPole + i) * ((mixed - V::Load(a.hpfIn + i)) + V::Load(a.hpfOut + i)));
    mixed.Store(a.hpfIn + i);
    hp.Store(a.hpfOut + i);
    const V x = V::Set(0.5) * hp;

    const V gi = V::Load(a.g + i);
    const V ki = V::Load(a.k + i);
    V a0 = V::Load(a.s0 + i);
    V a1 = V::Load(a.s1 + i);
    V a2 = V::Load(a.s2 + i);
    V a3 = V::Load(a.s3 + i);
    for (int n = 0; n < iterations; ++n)
    {
      const V u0 = TanhLanes(x - ki * a3);
      const V t0 = TanhLanes(a0);
      const V t1 = TanhLanes(a1);
      const V t2 = TanhLanes(a2);
      const V t3 = TanhLanes(a3);
      a0 = a0 + gi * (u0 - t0);
      a1 = a1 + gi * (t0 - t1);
      a2 = a2 + gi * (t1 - t2);
      a3 = a3 + gi * (t2 - t3);
    }
    FlushTinyLanes(a0).Store(a.s0 + i);
    FlushTinyLanes(a1).Store(a.s1 + i);
    FlushTinyLanes(a2).Store(a.s2 + i);
    a3 = FlushTinyLanes(a3);
    a3.Store(a.s3 + i);
    const V y = FilterOutput(x, a3, ki, V::Load(a.outputGain + i), V::Load(a.blend + i), V::Set(lowPassCoef),
                             V::Set(highPole), a, i);
    (y * V::Load(a.amp + i)).Store(a.result + i);
  }
};

} // namespace odl::dsp
