/*
 * Renders the room: the diffuser chain's output feeds both the early-reflection ring with its
 * twelve taps and the eight-line modulated network. SetUpForRate derives the lengths and the early
 * filter from mSampleRate, UpdateFeedback turns the stored decay into the network gain, and
 * UpdateDiffuserGains scales the diffuser gains by the diffusion. Prepare runs all three, then
 * Reset; damping changes only in SetDamping, at the rate current at that call.
 */
#include "engine/fx/RoomCore.h"

#include <algorithm>
#include <cmath>

#include "engine/fx/EffectBase.h"

namespace odl::dsp
{

namespace
{

constexpr std::array<double, RoomCore::kDiffuserCount> kDiffuserSeconds = {0.0007, 0.00885, 0.0217};
constexpr std::array<double, RoomCore::kDiffuserCount> kDiffuserGainPerUnit = {0.5, 0.5, 0.625};
// Left and right use different tap times; at 48 kHz they span 240 to 1608 samples, well inside the
// 8188 limit.
constexpr std::array<double, RoomCore::kEarlyTapCount> kEarlyLeftSeconds = {0.005,  0.0097, 0.0142,
                                                                            0.0186, 0.0234, 0.0301};
constexpr std::array<double, RoomCore::kEarlyTapCount> kEarlyRightSeconds = {0.0063, 0.0115, 0.0159,
                                                                             0.021,  0.0267, 0.0335};
constexpr std::array<double, RoomCore::kLineCount> kLineSeconds = {0.019, 0.022, 0.025, 0.028,
                                                                   0.031, 0.034, 0.037, 0.041};
// The same spread of the lines' damping cutoffs as the hall (octaves).
constexpr std::array<double, RoomCore::kLineCount> kDampingOctaves = {-1.0 / 4.0, 1.0 / 8.0,  1.0 / 4.0, -1.0 / 8.0,
                                                                      -1.0 / 6.0, 1.0 / 24.0, 1.0 / 6.0, -1.0 / 24.0};
constexpr std::array<double, RoomCore::kLineCount> kLfoHz = {0.71, 0.83, 0.97, 1.13, 1.27, 1.41, 1.55, 0.89};
// Three times the mean line time: g = 10^(-this / T) loses 60 dB in T seconds.
constexpr double kThreeMeanLineSeconds = 0.088875;
constexpr double kMinFeedback = 0.05;
constexpr double kMaxFeedback = 0.97;
constexpr double kEarlyLowPassHz = 9000.0;
constexpr double kLateGain = 0.175;
constexpr double kEarlyGain = 0.65;

} // namespace

RoomCore::RoomCore()
    : mNetwork(kModulationDepthSamples)
{
  UpdateDiffuserGains();
  SetUpForRate();
  Reset();
}

void RoomCore::SetUpForRate()
{
  for (std::size_t i = 0; i < kDiffuserCount; ++i)
    mDiffusers.SetLength(i, RoundedLength(mSampleRate * kDiffuserSeconds[i], 1, kMaxDiffuserLength));
  for (std::size_t t = 0; t < kEarlyTapCount; ++t)
  {
    mEarlyTapLeft[t] = RoundedLength(mSampleRate * kEarlyLeftSeconds[t], 1, kMaxEarlyTap);
    mEarlyTapRight[t] = RoundedLength(mSampleRate * kEarlyRightSeconds[t], 1, kMaxEarlyTap);
  }
  // The modulation restarts only when the rate is set up: Reset leaves it running.
  mNetwork.SetUp(mSampleRate, kLineSeconds, kLfoHz, kMaxLineLength);
  mEarlyCoefficient = LowpassCoefficient(kEarlyLowPassHz, mSampleRate);
}

void RoomCore::Prepare(double sampleRate)
{
  mSampleRate = SanitizeSampleRate(sampleRate);
  SetUpForRate();
  UpdateDiffuserGains();
  UpdateFeedback();
  Reset();
}

void RoomCore::Reset() noexcept
{
  mDiffusers.Clear();
  mEarly.Clear();
  mNetwork.Clear();
  mEarlyStateLeft = 0.0;
  mEarlyStateRight = 0.0;
}

void RoomCore::SetDecay(double seconds)
{
  // For example, 2 s stores 1 s; a negative, zero or NaN time fails the comparison and stores the
  // 1 microsecond floor.
  const double halved = 0.5 * seconds;
  mDecaySeconds = halved > 0.000001 ? halved : 0.000001;
  UpdateFeedback();
}

void RoomCore::UpdateFeedback()
{
  // Worked: a stored 1 s gives 10^-0.088875, about 0.815; the 0.97 ceiling is reached at a stored
  // 6.7 s (13.4 s given), and very short decays are raised to 0.05.
  mFeedback = std::clamp(std::pow(10.0, -kThreeMeanLineSeconds / mDecaySeconds), kMinFeedback, kMaxFeedback);
}

void RoomCore::SetDamping(double amount)
{
  const double v = ClampUnit(amount);
  // Maps damping 0 to an 8000 Hz base cutoff and 1 to 200 Hz, a 40:1 fall; the network spreads it
  // per line by the octave offsets.
  const double baseHz = 200.0 * std::pow(40.0, 1.0 - std::pow(v, 0.85));
  mNetwork.SetDamping(baseHz, kDampingOctaves, mSampleRate);
}

void RoomCore::SetDiffusion(double amount)
{
  mDiffusion = ClampUnit(amount);
  UpdateDiffuserGains();
}

void RoomCore::UpdateDiffuserGains()
{
  mDiffusers.SetGains(kDiffuserGainPerUnit, mDiffusion);
}

void RoomCore::Process(double input, double& left, double& right) noexcept
{
  const double d = mDiffusers.Process(input);

  // Written before the taps are read, so Delayed(1) would return d itself; every tap is at least 1
  // sample.
  mEarly.Write(d);
  double earlyLeft = 0.0;
  double earlyRight = 0.0;
  for (std::size_t t = 0; t < kEarlyTapCount; ++t)
  {
    earlyLeft += mEarly.Delayed(mEarlyTapLeft[t]);
    earlyRight += mEarly.Delayed(mEarlyTapRight[t]);
  }
  // Scales each six-tap sum by 1/sqrt(6), then low-passes each side with a one-pole at 9 kHz.
  const double earlyScale = 1.0 / std::sqrt(6.0);
  mEarlyStateLeft = FlushDenormal(mEarlyStateLeft + mEarlyCoefficient * (earlyLeft * earlyScale - mEarlyStateLeft));
  mEarlyStateRight = FlushDenormal(mEarlyStateRight + mEarlyCoefficient * (earlyRight * earlyScale - mEarlyStateRight));

  const auto damped = mNetwork.ReadDamped();
  // Feed mixes what it is given in place; the output needs the reads as they are.
  auto mixed = damped;
  mNetwork.Feed(d, mixed, mFeedback);

  // Even lines feed the left output and odd lines the right, using the reads taken before Feed
  // mixed them.
  left = kLateGain * (damped[0] + damped[2] + damped[4] + damped[6]) + kEarlyGain * mEarlyStateLeft;
  right = kLateGain * (damped[1] + damped[3] + damped[5] + damped[7]) + kEarlyGain * mEarlyStateRight;
}

} // namespace odl::dsp
