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

  // Array-of-structures in and out for one voice (stride 1 of the scalar
  // voice), or the bank's structure of arrays.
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

  template <class V> static void Pitch(const PitchArrays& a, int i, double rateHz)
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

  // The ladder's iterations (as Vcf's scalar path), one voice per lane.
  template <class V>
  static void Ladder(const double* x, const double* g, const double* k, double* s0, double* s1, double* s2, double* s3,
                     int iterations, int i)
  {
    const V xi = V::Load(x + i);
    const V gi = V::Load(g + i);
    const V ki = V::Load(k + i);
    V a0 = V::Load(s0 + i);
    V a1 = V::Load(s1 + i);
    V a2 = V::Load(s2 + i);
    V a3 = V::Load(s3 + i);
    for (int n = 0; n < iterations; ++n)
    {
      const V u0 = TanhLanes(xi - ki * a3);
      const V t0 = TanhLanes(a0);
      const V t1 = TanhLanes(a1);
      const V t2 = TanhLanes(a2);
      const V t3 = TanhLanes(a3);
      a0 = a0 + gi * (u0 - t0);
      a1 = a1 + gi * (t0 - t1);
      a2 = a2 + gi * (t1 - t2);
      a3 = a3 + gi * (t2 - t3);
    }
    a0.Store(s0 + i);
    a1.Store(s1 + i);
    a2.Store(s2 + i);
    a3.Store(s3 + i);
  }
};

} // namespace odl::dsp
