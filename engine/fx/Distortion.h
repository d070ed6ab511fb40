#pragma once
// Distortion: stateless saturator with five curves, drive, output level and a
// linear dry/wet mix. Left and right are shaped independently with shared
// settings.

#include "engine/fx/EffectBase.h"

namespace odl::dsp
{

class Distortion final : public EffectBase
{
public:
  enum class Algo
  {
    Clip = 0,
    Overdrive = 1,
    Waveshaper = 2,
    Tube = 3,
    Tape = 4
  };

  void Prepare(double sampleRate) override;
  void Reset() noexcept override;
  void SetParam(unsigned index, double value) override;
  void SetTempo(double bpm) override;
  void Process(double& left, double& right) noexcept override;

  // The curve of an algorithm, without drive or output gain; |result| <= 1.
  static double Shape(Algo algo, double x);

  Algo GetAlgo() const { return mAlgo; }
  double GetDriveGain() const { return mDriveGain; }
  double GetOutputGain() const { return mOutputGain; }
  double GetMix() const { return mMix; }

private:
  double ProcessChannel(double x) const noexcept;

  Algo mAlgo = Algo::Overdrive;
  double mDriveGain = 2.0;
  double mOutputGain = 1.0;
  double mMix = 1.0;
};

} // namespace odl::dsp
