#pragma once
// RoomCore: the room of Reverb. Three diffusers in series; their output feeds
// twelve early-reflection taps (six per side) and an eight-line modulated
// feedback delay network of short lines (ModulatedLineNetwork). The room is meant to sound
// shorter than the hall: it rings for half the decay time it is given.
//
// About 0.8 MB of fixed lines; build it on the heap.

#include <array>
#include <cstdint>

#include "engine/fx/DiffuserChain.h"
#include "engine/fx/ModulatedLineNetwork.h"
#include "engine/fx/ReverbCore.h"
#include "engine/fx/ReverbRing.h"

namespace odl::dsp
{

class RoomCore final : public ReverbCore
{
public:
  static constexpr std::size_t kDiffuserCount = 3;
  static constexpr std::size_t kEarlyTapCount = 6;
  static constexpr std::uint32_t kCapacity = 8192;
  // How far the LFOs move each line's read either way.
  static constexpr double kModulationDepthSamples = 5.0;
  static constexpr std::size_t kLineCount = ModulatedLineNetwork<kCapacity>::kLineCount;
  static constexpr std::uint32_t kMaxDiffuserLength = 8188;
  static constexpr std::uint32_t kMaxEarlyTap = 8188;
  // Room is left for the interpolation and the +-5 sample modulation.
  static constexpr std::uint32_t kMaxLineLength = 8184;

  RoomCore();

  void Prepare(double sampleRate) override;
  void Reset() noexcept override;
  // Stores half the time given: the room decays twice as fast as asked.
  void SetDecay(double seconds) override;
  void SetDamping(double amount) override;
  void SetDiffusion(double amount) override;
  void Process(double input, double& left, double& right) noexcept override;

  // The stored (already halved) decay time.
  double GetDecaySeconds() const { return mDecaySeconds; }
  double GetFeedback() const { return mFeedback; }
  double GetDampingCoefficient(std::size_t line) const { return mNetwork.DampingCoefficient(line); }
  std::uint32_t GetLineLength(std::size_t line) const { return mNetwork.LineLength(line); }

private:
  void SetUpForRate();
  void UpdateFeedback();
  void UpdateDiffuserGains();

  double mSampleRate = 48000.0;

  DiffuserChain<kDiffuserCount, kCapacity> mDiffusers;

  ReverbRing<kCapacity> mEarly;
  std::array<std::uint32_t, kEarlyTapCount> mEarlyTapLeft{};
  std::array<std::uint32_t, kEarlyTapCount> mEarlyTapRight{};
  double mEarlyStateLeft = 0.0;
  double mEarlyStateRight = 0.0;
  double mEarlyCoefficient = 0.0;

  ModulatedLineNetwork<kCapacity> mNetwork;

  double mDecaySeconds = 1.0;
  double mFeedback = 0.5;
  double mDiffusion = 1.0;
};

} // namespace odl::dsp
