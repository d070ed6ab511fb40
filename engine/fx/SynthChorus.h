#pragma once
// SynthChorus: the bucket-brigade chorus of classic polysynths. The mono sum
// feeds two lines whose delays one triangle LFO modulates in opposite
// directions; the LFO divides the delay, as a modulated BBD clock would.
// Two families ("60", "106") with the buttons "I", "II" and "I+II" select one
// of six voicings.

#include <array>

#include "engine/fx/EffectBase.h"

namespace odl::dsp
{

class SynthChorus final : public EffectBase
{
public:
  static constexpr int kLineSize = 4096;

  SynthChorus();

  void Prepare(double sampleRate) override;
  void Reset() noexcept override;
  // P0 model (0 "60", 1 "106"), P1 mode (0 "I", 1 "II", 2 "I+II"), P2 width 0..2,
  // P3 amount (wet/dry balance of the whole effect).
  void SetParam(unsigned index, double value) override;
  void SetTempo(double) override {}
  void Process(double& left, double& right) noexcept override;

  int Model() const { return mModel; }
  int Mode() const { return mMode; }
  // Delay of line A in samples while the triangle LFO stands at lfo (-1..1);
  // line B runs at -lfo.
  double LineDelaySamples(double lfo) const;

private:
  void UpdateVoicing();
  void UpdateNormalisation();
  double ReadLine(const std::array<double, kLineSize>& line, double delaySamples) const;

  double mSampleRate = 48000.0;
  std::array<double, kLineSize> mLineA{};
  std::array<double, kLineSize> mLineB{};
  int mWriteIndex = 0;
  double mPreA = 0.0;
  double mPreB = 0.0;
  double mPostA = 0.0;
  double mPostB = 0.0;

  int mModel = 0;
  int mMode = 0;
  double mWidth = 1.0;
  double mAmount = 1.0;

  double mBaseDelaySamples = 0.0;
  double mDepth = 0.0;
  double mWet = 0.0;
  double mDry = 0.0;
  double mInputGain = 0.0;
  double mWidthScale = 1.0;
  double mNormalisation = 1.0;
  double mPhase = 0.0;
  double mPhaseIncrement = 0.0;
  double mPreCoefficient = 0.5;
  double mPostCoefficient = 0.5;
};

} // namespace odl::dsp
