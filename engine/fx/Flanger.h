#pragma once
// Flanger: a short delay per channel swept exponentially around a manual time
// by a triangle LFO and read with four-point interpolation, summed with a dry
// reference. Normal or inverted comb polarity; in through-zero mode the
// reference is itself delayed by the manual time, so the sweep passes
// through zero delay difference. Feedback runs through a 100 Hz high-pass,
// a 9 kHz low-pass and a soft saturation.

#include <array>
#include <numbers>

#include "engine/fx/EffectBase.h"
#include "engine/fx/StereoTriangleLfo.h"

namespace odl::dsp
{

class Flanger final : public EffectBase
{
public:
  static constexpr int kLineSize = 16384;
  static constexpr double kMinDelaySamples = 2.0;
  static constexpr double kMaxDelaySamples = 16380.0;

  void Prepare(double sampleRate) override;
  void Reset() noexcept override;
  // P0 rate 0.05..8 Hz, P1 depth (2 octaves either way at 1), P2 feedback
  // 0..0.97, P3 manual 0.5..12 ms, P4 stereo, P5 mix, P6 colour (inverted at
  // 0.5 and above), P7 through-zero (on at 0.5 and above).
  void SetParam(unsigned index, double value) override;
  void SetTempo(double) override {}
  void Process(double& left, double& right) noexcept override;

  double ManualSamples() const { return mManualSamples; }
  // The LFO rate that P0 sets.
  double RateHz() const { return mLfo.Increment() * mSampleRate / (2.0 * std::numbers::pi); }
  // Delay in samples for a triangle LFO value (-1..1).
  double DelaySamples(double lfo) const;

private:
  struct Channel
  {
    std::array<double, kLineSize> line{};
    double lastOutput = 0.0;
    double hpIn = 0.0;
    double hpOut = 0.0;
    double lowpass = 0.0;
  };

  double mSampleRate = 48000.0;
  std::array<Channel, 2> mChannels{};
  int mWriteIndex = 0;
  StereoTriangleLfo mLfo;
  double mHighpass = 0.0;
  double mLowpass = 1.0;

  double mDepth = 0.0;
  double mFeedback = 0.0;
  double mManualMs = 2.0;
  double mManualSamples = 0.0;
  double mMix = 0.0;
  double mPolarity = 1.0;
  bool mThroughZero = false;
};

} // namespace odl::dsp
