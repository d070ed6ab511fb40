#pragma once
// The sawtooth oscillators of many voices side by side, one voice per lane:
// Oscillator::Tick of a plain sawtooth (Oscillator::IsPlainSawtooth: no sync
// reset pending, no transient running) with the same operations in the same
// order, so every lane width gives the scalar oscillator's samples bit for
// bit. The phase lives in the arrays while the voices play.

#include "engine/LaneMath.h"
#include "engine/Oscillator.h"

namespace odl::dsp
{

struct OscillatorLanes
{
  struct SawArrays
  {
    double* phase;         // read and advanced
    double* previousPhase; // the phase this sample started from
    double* wrapped;       // 1 where the phase wrapped this sample, else 0
    const double* increment;
    double* out;
  };

  // The elements i..i + V::kWidth of the arrays.
  template <class V> static void Saw(const SawArrays& a, int i)
  {
    const V one = V::Set(1.0);
    const V two = V::Set(2.0);
    const V zero = V::Set(0.0);
    const V p = V::Load(a.phase + i);
    const V increment = V::Load(a.increment + i);
    const V dt = Abs(increment);
    // Oscillator::PolyBlep(p, dt): its three cases as selects, the first
    // that applies winning; 0 unless a lane is within a step of its wrap,
    // which the divisions are left out for.
    V blep = zero;
    const V lateEdge = one - dt;
    if (V::Any(V::Or(p<dt, p> lateEdge)))
    {
      const V x0 = p / dt;
      const V early = ((two * x0 - x0 * x0) - one);
      const V x1 = (p - one) / dt;
      const V late = ((x1 * x1 + two * x1) + one);
      blep = Select(p > lateEdge, late, zero);
      blep = Select(p < dt, early, blep);
      blep = Select(dt > zero, blep, zero);
    }
    ((two * p - one) - blep).Store(a.out + i);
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
