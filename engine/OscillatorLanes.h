#pragma once
// The oscillators of many voices side by side, one voice per lane:
// Oscillator::Tick of a sawtooth, pulse or square that is plain
// (Oscillator::IsPlain: no sync reset pending, no transient running), with
// the same operations in the same order, so every lane width gives the scalar
// oscillator's samples bit for bit. The phase lives in the arrays while the
// voices play.

#include "engine/LaneMath.h"
#include "engine/Oscillator.h"

namespace odl::dsp
{

struct OscillatorLanes
{
  struct Arrays
  {
    double* phase;         // read and advanced
    double* previousPhase; // the phase this sample started from
    double* wrapped;       // 1 where the phase wrapped this sample, else 0
    const double* increment;
    const double* waveform;   // Oscillator::kSawtooth, kPulse or kSquare
    const double* pulseWidth; // as the voice sets it (Oscillator::SetPulseWidth)
    double* out;
  };

  // Oscillator::PolyBlep(t, dt): its three cases as selects, the first that
  // applies winning; 0 unless a lane is within a step of its wrap, which the
  // divisions are left out for.
  template <class V> static V PolyBlep(V t, V dt)
  {
    const V zero = V::Set(0.0);
    const V one = V::Set(1.0);
    const V two = V::Set(2.0);
    const V lateEdge = one - dt;
    if (!V::Any(V::Or(t<dt, t> lateEdge)))
      return zero;
    const V x0 = t / dt;
    const V early = ((two * x0 - x0 * x0) - one);
    const V x1 = (t - one) / dt;
    const V late = ((x1 * x1 + two * x1) + one);
    V blep = Select(t > lateEdge, late, zero);
    blep = Select(t < dt, early, blep);
    return Select(dt > zero, blep, zero);
  }

  // The elements i..i + V::kWidth of the arrays.
  template <class V> static void Tick(const Arrays& a, int i)
  {
    const V zero = V::Set(0.0);
    const V one = V::Set(1.0);
    const V p = V::Load(a.phase + i);
    const V increment = V::Load(a.increment + i);
    const V dt = Abs(increment);
    const V waveform = V::Load(a.waveform + i);
    const V rise = PolyBlep(p, dt);
    // The sawtooth: 2p - 1 less its step correction.
    const V saw = (V::Set(2.0) * p - one) - rise;
    V out = saw;
    const typename V::Mask pulseLanes = waveform > V::Set(1.5);
    if (V::Any(pulseLanes))
    {
      // Oscillator::TickPulse at the voice's width (SetPulseWidth: NaN is
      // 0.5, clamped 0..1), or 0.5 for the square.
      const V in = V::Load(a.pulseWidth + i);
      V width = Select(IsNan(in), V::Set(0.5), Select(in < zero, zero, Select(one < in, one, in)));
      width = Select(waveform > V::Set(2.5), V::Set(0.5), width);
      const V shifted = p - width;
      const V q = Select(shifted < zero, shifted + one, shifted);
      const V fall = PolyBlep(q, dt);
      const V r = (width - V::Set(0.014)) / V::Set(0.036);
      const V y = Select(r < zero, zero, Select(one < r, one, r));
      const V narrow = V::Set(0.59) + V::Set(0.41) * (y * y * (V::Set(3.0) - V::Set(2.0) * y));
      const V level = Select(width < V::Set(0.05), narrow, one);
      const V pulse = ((rise + Select(width > p, one, V::Set(-1.0))) - fall) * level;
      out = Select(pulseLanes, pulse, saw);
    }
    out.Store(a.out + i);
    p.Store(a.previousPhase + i);

    const V next = p + increment;
    next.Store(a.phase + i);
    const typename V::Mask wrap = V::Or(next >= one, next < zero);
    Select(wrap, one, zero).Store(a.wrapped + i);
    if (V::Any(wrap))
      for (int l = i; l < i + V::kWidth; ++l)
        if (a.wrapped[l] != 0.0)
          a.phase[l] = Oscillator::Wrap01(a.phase[l]);
  }
};

} // namespace odl::dsp
