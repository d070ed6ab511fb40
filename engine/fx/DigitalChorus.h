#pragma once
// DigitalChorus: one to four modulated voices per channel with slightly
// detuned LFO rates, feedback through a band-limited soft-saturating path,
// stereo width and a dry/wet mix. The right channel's voices run half an LFO
// cycle from the left's.

#include <array>

#include "engine/fx/EffectBase.h"

namespace odl::dsp
{

class DigitalChorus final : public EffectBase
{
public:
  static constexpr int kLineSize = 8192;
  static constexpr int kMaxVoices = 4;

  void Prepare(double sampleRate) override;
  void Reset() noexcept override;
  // P0 rate 0.05..6 Hz, P1 depth 0..15 ms (converted with the rate of the
  // moment), P2 width 0..2, P3 feedback 0..0.7, P4 mix, P5 voices 1..4,
  // P6 detune (LFO spread of up to +-5 %).
  void SetParam(unsigned index, double value) override;
  void SetTempo(double) override {}
  void Process(double& left, double& right) noexcept override;

  double BaseDelaySamples() const { return mBaseDelaySamples; }
  double DepthSamples() const { return mDepthSamples; }
  int VoiceCount() const { return mVoices; }
  double RateHz() const { return mRateHz; }

private:
  void UpdateIncrements();
  double ReadLine(const std::array<double, kLineSize>& line, double delaySamples) const;

  double mSampleRate = 48000.0;
  std::array<double, kLineSize> mLineL{};
  std::array<double, kLineSize> mLineR{};
  int mWriteIndex = 0;
  double mBaseDelaySamples = 350.0;
  std::array<double, kMaxVoices> mPhases{};
  std::array<double, kMaxVoices> mIncrements{};

  double mRateHz = 0.5;
  double mDepthSamples = 200.0;
  double mWidth = 1.0;
  double mFeedback = 0.0;
  double mMix = 0.0;
  int mVoices = 2;
  double mDetune = 0.3;

  // Feedback conditioning per channel: high-pass input/output, low-pass.
  std::array<double, 2> mHpIn{};
  std::array<double, 2> mHpOut{};
  std::array<double, 2> mLowpassState{};
  double mHighpass = 0.0;
  double mLowpass = 1.0;
};

} // namespace odl::dsp
