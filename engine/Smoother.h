#pragma once
// Smoother: one-pole glide of a parameter towards its target, one step per
// sample, landing exactly on the target so a settled smoother costs only a
// comparison.

#include <cmath>

#include "engine/DspMath.h"

namespace odl::dsp
{

struct Smoother
{
  double value = 0.0;
  double target = 0.0;
  double coefficient = 1.0; // fraction of the remaining distance per step; 1 = no smoothing

  double Step()
  {
    if (target == value)
      return value;
    value += (target - value) * coefficient;
    if (std::fabs(target - value) <= (std::fabs(target) + 1.0) * 1e-9)
      value = target;
    return value;
  }

  // Jump: value and target together.
  void Snap(double v)
  {
    value = v;
    target = v;
  }

  // 1 - exp(-1 / (fs * T)); 1 when the rate or the time is not above 0.
  static double CoefficientFor(double timeSeconds, double sampleRate)
  {
    if (!(sampleRate > 0.0) || !(timeSeconds > 0.0))
      return 1.0;
    return 1.0 - PoleForTimeConstant(sampleRate * timeSeconds);
  }
};

} // namespace odl::dsp
