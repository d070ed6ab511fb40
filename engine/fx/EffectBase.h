#pragma once
// EffectBase: the one interface of every effect in the rack. An effect slot
// holds one instance of each effect class and calls the active one through
// this interface, so switching effects only moves a pointer.
//
// Contract shared by every effect:
// - Prepare may allocate (it runs at a sample-rate setup, never on the audio
//   path); a rate that is not greater than 0 means 48000. It also clears the
//   signal state.
// - Reset clears the signal state (delay lines, filter states, followers,
//   phases) and keeps every parameter: afterwards the effect renders exactly
//   what a freshly prepared instance with the same parameters renders.
// - SetParam takes P0..P7 as index 0..7 and a normalised value. The value is
//   first clamped into 0..1 (NaN counts as 0); enumerations round half away
//   from zero; an index without a meaning for the effect is ignored.
// - SetTempo follows the host tempo in beats per minute; most effects ignore it.
// - Process works on one stereo sample in place; it never allocates, locks or
//   logs, and never produces NaN, Inf or denormals.

#include <algorithm>
#include <cmath>

#include "engine/DspMath.h"

namespace odl::dsp
{

// Number of values P0..P7 that every slot carries.
inline constexpr unsigned kEffectParamCount = 8;

class EffectBase
{
public:
  virtual ~EffectBase() = default;

  virtual void Prepare(double sampleRate) = 0;
  virtual void Reset() noexcept = 0;
  virtual void SetParam(unsigned index, double value) = 0;
  virtual void SetTempo(double bpm) = 0;
  virtual void Process(double& left, double& right) noexcept = 0;
};

// Rounds half away from zero (0.5 -> 1, -0.5 -> -1), independent of the
// floating-point rounding mode.
inline double RoundHalfAway(double v)
{
  return std::round(v);
}

// The choice clamp(round(maxIndex * v), 0, maxIndex) of an enumerated value,
// with v first clamped into 0..1.
inline int UnitToChoice(double v, int maxIndex)
{
  const double r = RoundHalfAway(static_cast<double>(maxIndex) * ClampUnit(v));
  return std::clamp(static_cast<int>(r), 0, maxIndex);
}

} // namespace odl::dsp
