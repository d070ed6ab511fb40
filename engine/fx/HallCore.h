#pragma once
// HallCore: the hall of Reverb. Four Schroeder allpass diffusers in series
// feed an eight-line modulated feedback delay network (ModulatedLineNetwork)
// of long lines. The stereo output sums three taps of the even lines on the
// left and of the odd lines on the right, then takes a little of the lows
// away.
//
// About 2.3 MB of fixed lines; build it on the heap.

#include <array>
#include <cstdint>

#include "engine/fx/DiffuserChain.h"
#include "engine/fx/ModulatedLineNetwork.h"
#include "engine/fx/ReverbCore.h"
#include "engine/fx/ReverbRing.h"

namespace odl::dsp
{

class HallCore final : public ReverbCore
{
public:
  static constexpr std::size_t kDiffuserCount = 4;
  static constexpr std::uint32_t kDiffuserCapacity = 8192;
  static constexpr std::uint32_t kLineCapacity = 32768;
  // How far the LFOs move each line's read either way.
  static constexpr double kModulationDepthSamples = 3.0;
  static constexpr std::size_t kLineCount = ModulatedLineNetwork<kLineCapacity>::kLineCount;
  // Longest lengths: room is left for the interpolation and the +-3 sample modulation.
  static constexpr std::uint32_t kMaxDiffuserLength = 8188;
  static constexpr std::uint32_t kMaxLineLength = 32760;

  HallCore();

  void Prepare(double sampleRate) override;
  void Reset() noexcept override;
  void SetDecay(double seconds) override;
  void SetDamping(double amount) override;
  void SetDiffusion(double amount) override;
  void Process(double input, double& left, double& right) noexcept override;

  double GetDecaySeconds() const { return mDecaySeconds; }
  double GetFeedback() const { return mFeedback; }
  double GetDampingCoefficient(std::size_t line) const { return mNetwork.DampingCoefficient(line); }
  std::uint32_t GetDiffuserLength(std::size_t diffuser) const { return mDiffusers.Length(diffuser); }
  std::uint32_t GetLineLength(std::size_t line) const { return mNetwork.LineLength(line); }

private:
  void SetUpForRate();
  void UpdateFeedback();
  void UpdateDiffuserGains();

  double mSampleRate = 48000.0;

  DiffuserChain<kDiffuserCount, kDiffuserCapacity> mDiffusers;

  ModulatedLineNetwork<kLineCapacity> mNetwork;
  // The three output taps of each line, in samples behind its write index.
  std::array<std::array<double, 3>, kLineCount> mTapDistance{};

  double mLowCutLeft = 0.0;
  double mLowCutRight = 0.0;
  double mLowCutCoefficient = 0.0;

  double mDecaySeconds = 4.0;
  double mFeedback = 0.7;
  double mDiffusion = 1.0;
};

} // namespace odl::dsp
