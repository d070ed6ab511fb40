#pragma once
// Compressor: feed-forward peak-sensing compressor with a soft knee, automatic
// make-up gain and four characters. One level detector serves both channels;
// the gain reduction is followed in dB.

#include "engine/fx/EffectBase.h"

namespace odl::dsp
{

class Compressor final : public EffectBase
{
public:
  enum class Mode
  {
    Clean = 0,
    Opto = 1,
    Fet = 2,
    VariMu = 3
  };

  void Prepare(double sampleRate) override;
  void Reset() noexcept override;
  void SetParam(unsigned index, double value) override;
  void SetTempo(double bpm) override;
  void Process(double& left, double& right) noexcept override;

  // Static curve: the reduction in dB that the detector settles on for a
  // steady level in dB, with the current threshold, ratio, knee and mode.
  double TargetReductionDb(double levelDb) const;
  // min(18, s * -threshold / 2) dB.
  double MakeUpDb() const;

  double GetThresholdDb() const { return mThresholdDb; }
  double GetRatio() const { return mRatio; }
  double GetAttackMs() const { return mAttackMs; }
  double GetReleaseMs() const { return mReleaseMs; }
  double GetKneeDb() const { return mKneeDb; }
  Mode GetMode() const { return mMode; }
  // The gain reduction state g in dB.
  double GetReductionDb() const { return mReduction; }

private:
  void UpdateTimeConstants();
  double Saturate(double wet) const;

  double mSampleRate = 48000.0;
  double mThresholdDb = -12.0;
  double mRatio = 4.0;
  double mSlope = 0.75;
  double mAttackMs = 10.0;
  double mReleaseMs = 100.0;
  double mMix = 1.0;
  Mode mMode = Mode::Clean;
  double mKneeDb = 6.0;

  double mAttackCoeff = 0.0;
  double mReleaseCoeff = 0.0;
  double mRelease5Coeff = 0.0;
  double mRelease15Coeff = 0.0;
  double mMemoryRiseCoeff = 0.0; // 1 s
  double mMemoryFallCoeff = 0.0; // 3 s

  double mReduction = 0.0;        // g, dB
  double mOpticalReduction = 0.0; // o, dB
  double mProgramMemory = 0.0;    // m, 0..1
};

} // namespace odl::dsp
