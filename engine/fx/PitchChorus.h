#pragma once
// PitchChorus: a detune chorus. Voice A (left) and voice B (right) each shift
// the mono sum by a few cents, delayed and slowly modulated, with filtered
// feedback, and are mixed with the dry signal at equal power. The chorus is
// the beating of the detuned copies against the dry signal and each other.

#include "engine/fx/EffectBase.h"
#include "engine/fx/PitchChorusVoice.h"

namespace odl::dsp
{

class PitchChorus final : public EffectBase
{
public:
  PitchChorus();

  // Grows both voices' lines for the rate (the effect's only allocation).
  void Prepare(double sampleRate) override;
  void Reset() noexcept override;
  // P0/P1 pitch of voice A/B, -50..+50 cents; P2/P3 delay of A/B, 0..500 ms
  // (converted with the rate and line of the moment); P4 modulation depth
  // 0..2 ms; P5 modulation rate 0.05..6 Hz; P6 feedback 0..0.7; P7 mix.
  void SetParam(unsigned index, double value) override;
  void SetTempo(double) override {}
  // Passes the input through until Prepare has sized the lines.
  void Process(double& left, double& right) noexcept override;

  // Needed line length for a rate: modulation, longest delay and grain travel.
  static int LineLengthFor(double sampleRate);

  const PitchChorusVoice& VoiceA() const { return mVoiceA; }
  const PitchChorusVoice& VoiceB() const { return mVoiceB; }
  double ModRateHz() const { return mRateHz; }

private:
  void SetPitch(PitchChorusVoice& voice, double& cents, double v);
  void SetDelay(PitchChorusVoice& voice, double& ms, double v);

  double mSampleRate = 48000.0;
  PitchChorusVoice mVoiceA;
  PitchChorusVoice mVoiceB;

  double mCentsA = 9.0;
  double mCentsB = -9.0;
  double mDelayMsA = 0.0;
  double mDelayMsB = 25.0;
  double mDepth = 0.0; // normalised; 1 = 2 ms
  double mRateHz = 0.5;
  double mFeedback = 0.0;
  double mMix = 0.5;

  double mLfoIncrement = 0.0;
  double mDepthSamples = 0.0;
  double mLowpassCoefficient = 0.0;
  double mWetGain = 0.0;
  double mDryGain = 0.0;
};

} // namespace odl::dsp
