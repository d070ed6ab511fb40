#pragma once
// StudioChorus: a two-channel rack chorus. Each channel runs its own input
// through a high-pass, a low-pass and a compander around a modulated delay;
// the two delays move in opposite directions. The dry signal always passes
// at unity, the wet level comes from the mode.

#include <array>

#include "engine/fx/EffectBase.h"

namespace odl::dsp
{

class StudioChorus final : public EffectBase
{
public:
  static constexpr int kLineSize = 4096;

  StudioChorus();

  void Prepare(double sampleRate) override;
  void Reset() noexcept override;
  // P0 mode 0..3 (labels "1".."4"), P1 width 0..2.
  void SetParam(unsigned index, double value) override;
  void SetTempo(double) override {}
  void Process(double& left, double& right) noexcept override;

  int Mode() const { return mMode; }
  double WetGain() const { return mWetGain; }
  // Delay of the left channel in samples while the LFO stands at lfo (-1..1);
  // the right channel runs at -lfo. Never beyond the line, whatever the rate.
  double ChannelDelaySamples(double lfo) const { return mBaseDelaySamples + lfo * mDepthSamples; }

private:
  struct Channel
  {
    std::array<double, kLineSize> line{};
    int writeIndex = 0;
    double hpIn = 0.0;
    double hpOut = 0.0;
    double preLowpass = 0.0;
    double outLowpass = 0.0;
    double envelope = 0.0;
  };

  void UpdateCoefficients();
  void UpdateMode();
  double ProcessChannel(Channel& c, double x, double delaySamples) const noexcept;

  double mSampleRate = 48000.0;
  std::array<Channel, 2> mChannels{};
  double mBaseDelaySamples = 0.0;
  double mDepthSamples = 0.0;
  double mPhase = 0.0;
  double mPhaseIncrement = 0.0;
  int mMode = 0;
  double mWetGain = 0.0;
  double mWidth = 1.0;
  double mHighpass = 0.0;
  double mLowpass = 1.0;
  double mAttack = 0.0;
  double mRelease = 0.0;
};

} // namespace odl::dsp
