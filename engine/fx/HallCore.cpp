#include "engine/fx/HallCore.h"

#include <algorithm>
#include <cmath>
#include <numbers>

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
constexpr std::array<double, 3> kTapFactors = {0.6, 0.85, 1.0};
constexpr double kModulationDepthSamples = 3.0;
// Three times the mean line time: g = 10^(-this / T) loses 60 dB in T seconds.
constexpr double kThreeMeanLineSeconds = 0.341625;
constexpr double kMinFeedback = 0.3;
constexpr double kMaxFeedback = 0.99;
constexpr double kLowCutHz = 180.0;
constexpr double kLowCutAmount = 0.108749;

} // namespace

HallCore::HallCore()
{
  // Usable before the first Prepare: lengths for 48 kHz, the damping open halfway.
  mDampingCoefficient.fill(0.5);
  UpdateDiffuserGains();
  SetUpForRate();
  Reset();
}

void HallCore::SetUpForRate()
{
  for (std::size_t i = 0; i < kDiffuserCount; ++i)
    mDiffusers.SetLength(i, RoundedLength(mSampleRate * kDiffuserSeconds[i], 1, kMaxDiffuserLength));
  for (std::size_t k = 0; k < kLineCount; ++k)
  {
    mLineLength[k] = RoundedLength(mSampleRate * kLineSeconds[k], 1, kMaxLineLength);
    for (std::size_t t = 0; t < kTapFactors.size(); ++t)
      mTapDistance[k][t] = static_cast<double>(mLineLength[k]) * kTapFactors[t];
    mLfoIncrement[k] = kTwoPi * kLfoHz[k] / mSampleRate;
    // The modulation restarts only when the rate is set up: Reset (bypass,
    // type and mode changes, patch loads) leaves it running.
    mLfoPhase[k] = static_cast<double>(k) * std::numbers::pi / 4.0;
  }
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

void HallCore::Reset()
{
  mDiffusers.Clear();
  for (auto& ring : mLine)
    ring.Clear();
  mDampingState.fill(0.0);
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
  mFeedback = std::clamp(std::pow(10.0, -kThreeMeanLineSeconds / mDecaySeconds), kMinFeedback, kMaxFeedback);
}

void HallCore::SetDamping(double amount)
{
  const double v = ClampUnit(amount);
  const double baseHz = 200.0 * std::pow(80.0, 1.0 - v);
  for (std::size_t k = 0; k < kLineCount; ++k)
    mDampingCoefficient[k] = LowpassCoefficient(baseHz * std::exp2(kDampingOctaves[k]), mSampleRate);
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

void HallCore::Process(double input, double& left, double& right)
{
  const double x = mDiffusers.Process(input);

  std::array<double, kLineCount> mixed;
  for (std::size_t k = 0; k < kLineCount; ++k)
  {
    mLfoPhase[k] += mLfoIncrement[k];
    if (mLfoPhase[k] > kTwoPi)
      mLfoPhase[k] -= kTwoPi;
    const double modulation = kModulationDepthSamples * std::sin(mLfoPhase[k]);
    // Never less than one sample behind, so a read can never reach the
    // position about to be written (only possible at absurdly low rates).
    const double distance = std::max(1.0, static_cast<double>(mLineLength[k]) + modulation);
    const double read = mLine[k].InterpolatedBehind(distance);
    mDampingState[k] = FlushDenormal(mDampingState[k] + mDampingCoefficient[k] * (read - mDampingState[k]));
    mixed[k] = mDampingState[k];
  }

  Hadamard8(mixed);
  const double scale = mFeedback / std::sqrt(8.0);
  for (std::size_t k = 0; k < kLineCount; ++k)
    mLine[k].Write(FlushDenormal(x + scale * mixed[k]));

  double sumLeft = 0.0;
  double sumRight = 0.0;
  for (std::size_t k = 0; k < kLineCount; k += 2)
    for (std::size_t t = 0; t < kTapFactors.size(); ++t)
    {
      sumLeft += mLine[k].InterpolatedBehind(mTapDistance[k][t]);
      sumRight += mLine[k + 1].InterpolatedBehind(mTapDistance[k + 1][t]);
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
