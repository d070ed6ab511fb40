#pragma once
// PlateCore: the plate of Reverb, the figure-eight tank of Dattorro's plate
// reverberator (J. Dattorro, "Effect Design, Part 1", JAES 1997) with his
// lengths, given at 29761 Hz and scaled to the running rate. Four input
// diffusers feed two halves; each half is a modulated allpass, a delay, a
// damping low-pass, the decay gain, an allpass and a second delay, and feeds
// the other half. The stereo output sums seven taps spread over both halves.
//
// The decay gain g is applied twice on the way through each half (once where
// a half takes the other's output, once after its damping), so the tank loses
// g^2 per half loop and rings for about half the set decay time.
//
// About 4.1 MB of fixed lines; build it on the heap.

#include <array>
#include <cstdint>

#include "engine/fx/DiffuserChain.h"
#include "engine/fx/ReverbCore.h"
#include "engine/fx/ReverbRing.h"

namespace odl::dsp
{

class PlateCore final : public ReverbCore
{
public:
  static constexpr double kReferenceRateHz = 29761.0;
  static constexpr std::size_t kDiffuserCount = 4;
  static constexpr std::size_t kTapCount = 7;
  static constexpr std::uint32_t kDiffuserCapacity = 4096;
  static constexpr std::uint32_t kTankCapacity = 65536;
  static constexpr std::uint32_t kMaxDiffuserLength = 4092;
  static constexpr std::uint32_t kMaxTankLength = 65532;

  PlateCore();

  void Prepare(double sampleRate) override;
  void Reset() noexcept override;
  void SetDecay(double seconds) override;
  void SetDamping(double amount) override;
  void SetDiffusion(double amount) override;
  void Process(double input, double& left, double& right) noexcept override;

  double GetDecaySeconds() const { return mDecaySeconds; }
  double GetFeedback() const { return mFeedback; }
  double GetDampingCoefficient() const { return mDampingCoefficient; }

private:
  // One half of the tank: modulated allpass, delay, damping, decay gain,
  // allpass, delay.
  struct Half
  {
    ReverbRing<kTankCapacity> modulatedAllpass;
    ReverbRing<kTankCapacity> firstDelay;
    ReverbRing<kTankCapacity> allpass;
    ReverbRing<kTankCapacity> secondDelay;
    double modulatedBaseSamples = 1.0;
    std::uint32_t firstDelayLength = 1;
    std::uint32_t allpassLength = 1;
    std::uint32_t secondDelayLength = 1;
    double dampingState = 0.0;
    // The second delay's latest read, taken in by the other half on the next sample.
    double lastOutput = 0.0;
  };

  void SetUpForRate();
  void UpdateFeedback();
  void UpdateDiffuserGains();
  double ProcessHalf(Half& half, double input, double modulation) noexcept;

  double mSampleRate = 48000.0;

  DiffuserChain<kDiffuserCount, kDiffuserCapacity> mDiffusers;

  Half mLeft;
  Half mRight;
  double mExcursionSamples = 0.0;
  double mDampingCoefficient = 0.5;

  double mLfoPhase = 0.0;
  double mLfoIncrement = 0.0;

  std::array<std::uint32_t, kTapCount> mLeftTap{};
  std::array<std::uint32_t, kTapCount> mRightTap{};

  double mDecaySeconds = 3.0;
  double mFeedback = 0.5;
  double mDiffusion = 1.0;
};

} // namespace odl::dsp
