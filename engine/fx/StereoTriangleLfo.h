#pragma once
// StereoTriangleLfo: the sweep of the phaser and the flanger. One triangle per
// channel at a common rate; with the stereo offset on, the right channel runs
// half a cycle (pi) from the left, so the two sweeps move in opposite
// directions. Phases are radians in 0..2 pi.
//
// Turning the offset on or off moves the right phase at once to the left
// phase plus the new offset; the left phase runs on undisturbed. Restart puts
// both phases back at their start: left at 0, right at the offset.
//
// Header only: Next runs twice per stereo sample. Audio thread only; nothing
// here allocates.

#include <array>
#include <cstddef>
#include <numbers>

#include "engine/DspMath.h"

namespace odl::dsp
{

class StereoTriangleLfo
{
public:
  // The phase advance per sample, in radians; callers compute it from their
  // own rate formula.
  void SetIncrement(double radiansPerSample) noexcept { mIncrement = radiansPerSample; }
  double Increment() const noexcept { return mIncrement; }

  void SetStereo(bool stereo) noexcept
  {
    if (stereo == mStereo)
      return;
    mStereo = stereo;
    double right = mPhase[0] + Offset();
    if (right >= kTwoPi)
      right -= kTwoPi;
    mPhase[1] = right;
  }
  bool Stereo() const noexcept { return mStereo; }

  void Restart() noexcept
  {
    mPhase[0] = 0.0;
    mPhase[1] = Offset();
  }

  // The triangle of the channel's phase (+1 at 0, -1 at pi), then one step
  // on. channel is 0 (left) or 1 (right).
  double Next(std::size_t channel) noexcept
  {
    double& phase = mPhase[channel];
    const double value = TriangleOfPhase(phase);
    phase += mIncrement;
    if (phase >= kTwoPi)
      phase -= kTwoPi;
    return value;
  }

private:
  double Offset() const noexcept { return mStereo ? std::numbers::pi : 0.0; }

  std::array<double, 2> mPhase{};
  double mIncrement = 0.0;
  bool mStereo = false;
};

} // namespace odl::dsp
