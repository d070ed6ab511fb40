#pragma once
// ReverbCore: the interface of the reverberation cores behind Reverb (hall,
// plate, room). A core takes one mono sample and renders one stereo pair.
// Every core holds its decay, damping and diffusion whatever the mode, so
// that Reverb can crossfade between two of them.
//
// Contract:
// - Prepare: a rate that is not greater than 0 (or not finite) means 48000;
//   sets the line lengths, derives the feedback and the diffuser gains from
//   the stored decay and diffusion, restarts the LFO phases and clears every
//   line and state. The damping coefficients keep the values of the last
//   SetDamping.
// - Reset: clears every line, index and filter state; the LFOs run on (a
//   bypass, a type or mode change or a patch load does not restart the
//   modulation). It costs O(1) (see ReverbRing), so it may run on the audio
//   thread.
// - Setters clamp: decay is at least 1 microsecond, damping and diffusion
//   0..1 (NaN counts as the lower bound).

#include <cmath>

namespace odl::dsp
{

class ReverbCore
{
public:
  virtual ~ReverbCore() = default;

  virtual void Prepare(double sampleRate) = 0;
  virtual void Reset() noexcept = 0;
  virtual void SetDecay(double seconds) = 0;
  virtual void SetDamping(double amount) = 0;
  virtual void SetDiffusion(double amount) = 0;
  virtual void Process(double input, double& left, double& right) noexcept = 0;

protected:
  // The usable sample rate of Prepare.
  static double SanitizeSampleRate(double sampleRate)
  {
    return (sampleRate > 0.0 && std::isfinite(sampleRate)) ? sampleRate : 48000.0;
  }
};

} // namespace odl::dsp
