/*
 * Builds the hall: the mono input passes the diffusers, then the eight-line network; even lines
 * feed the left output taps and odd lines the right ones, and each side then loses a little of its
 * lows. Rate-dependent lengths, taps and the low-cut coefficient come from SetUpForRate, and the
 * feedback follows the decay time through UpdateFeedback.
 */
#include "engine/fx/HallCore.h"

#include <algorithm>
#include <cmath>

#include "engine/fx/EffectBase.h"

namespace odl::dsp
{

namespace
{

constexpr std::array<double, HallCore::kDiffuserCount> kDiffuserSeconds = {0.0047, 0.0098, 0.0175, 0.0314};
constexpr std::array<double, HallCore::kDiffuserCount> kDiffuserGainPerUnit = {0.65, 0.6, 0.55, 0.5};
constexpr std::array<double, HallCore::kLineCount> kLineSeconds = {0.065, 0.078, 0.092, 0.107,
                                                                   0.121, 0.134, 0.149, 0.165};
// Spreads the lines' damping cutoffs around the base cutoff (octaves).
constexpr std::array<double, HallCore::kLineCount> kDampingOctaves = {-1.0 / 4.0, 1.0 / 8.0,  1.0 / 4.0, -1.0 / 8.0,
                                                                      -1.0 / 6.0, 1.0 / 24.0, 1.0 / 6.0, -1.0 / 24.0};
constexpr std::array<double, HallCore::kLineCount> kLfoHz = {0.41, 0.59, 0.71, 0.89, 1.03, 1.19, 1.31, 1.49};
// Output taps sit at these fractions of each line's length behind its write index.
constexpr std::array<double, 3> kTapFactors = {0.6, 0.85, 1.0};
// Three times the mean line time: g = 10^(-this / T) loses 60 dB in T seconds.
constexpr double kThreeMeanLineSeconds = 0.341625;
constexpr double kMinFeedback = 0.3;
constexpr double kMaxFeedback = 0.99;
constexpr double kLowCutHz = 180.0;
// The output keeps the sum minus this share of its 180 Hz low-pass, so lows drop to about 0.891 of
// their level, about 1 dB.
constexpr double kLowCutAmount = 0.108749;

} // namespace

HallCore::HallCore()
    : mNetwork(kModulationDepthSamples)
{
  // Usable before the first Prepare: lengths for 48 kHz, the damping open
  // halfway (the network's own start).
  UpdateDiffuserGains();
  SetUpForRate();
  Reset();
}

void HallCore::SetUpForRate()
{
  for (std::size_t i = 0; i < kDiffuserCount; ++i)
    mDiffusers.SetLength(i, RoundedLength(mSampleRate * kDiffuserSeconds[i], 1, kMaxDiffuserLength));
  // The modulation restarts only when the rate is set up: Reset (bypass, type
  // and mode changes, patch loads) leaves it running.
  mNetwork.SetUp(mSampleRate, kLineSeconds, kLfoHz, kMaxLineLength);
  for (std::size_t k = 0; k < kLineCount; ++k)
    for (std::size_t t = 0; t < kTapFactors.size(); ++t)
      mTapDistance[k][t] = static_cast<double>(mNetwork.LineLength(k)) * kTapFactors[t];
  mLowCutCoefficient = LowpassCoefficient(kLowCutHz, mSampleRate);
}

void HallCore::Prepare(double sampleRate)
{
  mSampleRate = SanitizeSampleRate(sampleRate);
  SetUpForRate();
  UpdateFeedback();
  UpdateDiffuserGains();
  Reset();
}

void HallCore::Reset() noexcept
{
  mDiffusers.Clear();
  mNetwork.Clear();
  mLowCutLeft = 0.0;
  mLowCutRight = 0.0;
}

void HallCore::SetDecay(double seconds)
{
  mDecaySeconds = seconds > 0.000001 ? seconds : 0.000001;
  UpdateFeedback();
}

void HallCore::UpdateFeedback()
{
  // A decay of 4 s gives 10^(-0.0854), about 0.82; 0.2 s would give about 0.02, so it is clamped
  // up to 0.3.
  mFeedback = std::clamp(std::pow(10.0, -kThreeMeanLineSeconds / mDecaySeconds), kMinFeedback, kMaxFeedback);
}

void HallCore::SetDamping(double amount)
{
  const double v = ClampUnit(amount);
  // Cutoff is 200 x 80^(1 - v): 16 kHz at 0, about 1.79 kHz at 0.5, 200 Hz at 1.
  const double baseHz = 200.0 * std::pow(80.0, 1.0 - v);
  mNetwork.SetDamping(baseHz, kDampingOctaves, mSampleRate);
}

void HallCore::SetDiffusion(double amount)
{
  mDiffusion = ClampUnit(amount);
  UpdateDiffuserGains();
}

void HallCore::UpdateDiffuserGains()
{
  mDiffusers.SetGains(kDiffuserGainPerUnit, mDiffusion);
}

void HallCore::Process(double input, double& left, double& right) noexcept
{
  const double x = mDiffusers.Process(input);

  // mixed is a copy of the reads, which Feed overwrites with the Hadamard mix.
  auto mixed = mNetwork.ReadDamped();
  mNetwork.Feed(x, mixed, mFeedback);

  double sumLeft = 0.0;
  double sumRight = 0.0;
  // Four lines per side times three taps makes twelve reads per side, hence the 1 / sqrt(12) scale
  // below.
  for (std::size_t k = 0; k < kLineCount; k += 2)
    for (std::size_t t = 0; t < kTapFactors.size(); ++t)
    {
      sumLeft += mNetwork.Line(k).InterpolatedBehind(mTapDistance[k][t]);
      sumRight += mNetwork.Line(k + 1).InterpolatedBehind(mTapDistance[k + 1][t]);
    }
  const double tapScale = 1.0 / std::sqrt(12.0);
  sumLeft *= tapScale;
  sumRight *= tapScale;

  mLowCutLeft = FlushDenormal(mLowCutLeft + mLowCutCoefficient * (sumLeft - mLowCutLeft));
  mLowCutRight = FlushDenormal(mLowCutRight + mLowCutCoefficient * (sumRight - mLowCutRight));
  left = sumLeft - kLowCutAmount * mLowCutLeft;
  right = sumRight - kLowCutAmount * mLowCutRight;
}

} // namespace odl::dsp
