#pragma once
// Phaser: per channel a cascade of 2 to 6 second-order allpass sections whose
// centre frequency a triangle LFO sweeps exponentially; the allpass output
// summed with the input makes the notches. Feedback runs through a 140 Hz
// high-pass, a 9 kHz low-pass and a soft saturation.

#include <array>
#include <numbers>

#include "engine/fx/EffectBase.h"
#include "engine/fx/StereoTriangleLfo.h"

namespace odl::dsp
{

class Phaser final : public EffectBase
{
public:
  static constexpr int kMaxSections = 6;

  void Prepare(double sampleRate) override;
  void Reset() noexcept override;
  // P0 rate 0.05..10 Hz, P1 depth (3 octaves either way at 1), P2 feedback
  // 0..0.97, P3 stages ("4", "6", "8", "12" poles), P4 centre 200..4000 Hz,
  // P5 stereo, P6 mix, P7 sharpness (Q 0.5..4).
  void SetParam(unsigned index, double value) override;
  void SetTempo(double) override {}
  void Process(double& left, double& right) noexcept override;

  int SectionCount() const { return mSections; }
  // The LFO rate and the sections' sharpness (Q) that P0 and P7 set.
  double RateHz() const { return mLfo.Increment() * mSampleRate / (2.0 * std::numbers::pi); }
  double Sharpness() const { return mQ; }
  // Centre of the allpass sections for a triangle LFO value (-1..1), held
  // within 20 Hz .. 0.45 x the sample rate.
  double SweepHz(double lfo) const;

private:
  struct Section
  {
    double x1 = 0.0;
    double x2 = 0.0;
    double y1 = 0.0;
    double y2 = 0.0;
  };

  struct Channel
  {
    std::array<Section, kMaxSections> sections{};
    double lastOutput = 0.0;
    double hpIn = 0.0;
    double hpOut = 0.0;
    double lowpass = 0.0;
  };

  // One channel's allpass cascade at the sweep of the LFO value lfo (-1..1).
  double ProcessChannel(Channel& c, double lfo, double input) noexcept;

  double mSampleRate = 48000.0;
  std::array<Channel, 2> mChannels{};
  StereoTriangleLfo mLfo;
  double mHighpass = 0.0;
  double mLowpass = 1.0;

  double mDepth = 0.5;
  double mFeedback = 0.0;
  int mSections = 2;
  double mCenterHz = 700.0;
  double mMix = 0.0;
  double mQ = 0.5;
};

} // namespace odl::dsp
