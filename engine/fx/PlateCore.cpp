/*
 * Scales the tank's reference lengths to the running rate, then, per sample, runs the input
 * through the diffuser chain into two cross-coupled halves and builds each output from seven taps.
 * The constructor sets the diffuser gains and lengths and clears the lines. Prepare additionally
 * recomputes the feedback from the decay. SetDecay, SetDamping and SetDiffusion each refresh the
 * coefficient they control. Process advances one LFO that modulates the two halves in opposite
 * phase.
 */
#include "engine/fx/PlateCore.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "engine/fx/EffectBase.h"

namespace odl::dsp
{

namespace
{

// Lengths in samples at the reference rate.
constexpr std::array<double, PlateCore::kDiffuserCount> kDiffuserLengths = {142.0, 107.0, 379.0, 277.0};
// Diffuser gains at full diffusion; UpdateDiffuserGains passes them to the chain together with
// mDiffusion.
constexpr std::array<double, PlateCore::kDiffuserCount> kDiffuserGainPerUnit = {0.75, 0.75, 0.625, 0.625};
// Modulated allpass, first delay, allpass, second delay.
constexpr std::array<double, 4> kLeftHalfLengths = {672.0, 4453.0, 1800.0, 3720.0};
constexpr std::array<double, 4> kRightHalfLengths = {908.0, 4217.0, 2656.0, 3163.0};
// Peak swing of each modulated allpass in reference samples; 8 x 48000 / 29761 ≈ 12.9 samples at
// 48 kHz.
constexpr double kExcursion = 8.0;
constexpr std::array<double, PlateCore::kTapCount> kLeftTaps = {266.0, 2974.0, 1913.0, 1996.0, 1990.0, 187.0, 1066.0};
constexpr std::array<double, PlateCore::kTapCount> kRightTaps = {353.0, 3627.0, 1228.0, 2673.0, 2111.0, 335.0, 121.0};
constexpr double kModulatedAllpassGain = -0.7;
constexpr double kAllpassGain = 0.5;
constexpr double kOutputGain = 0.6;
constexpr double kLfoHz = 0.7;
// Three times half the tank's loop time: g = 10^(-this / T).
constexpr double kThreeHalfLoopSeconds = 1.0881186788078356;
// Bounds of the decay gain; a decay short or long enough to leave them is pinned here.
constexpr double kMinFeedback = 0.05;
constexpr double kMaxFeedback = 0.95;

} // namespace

PlateCore::PlateCore()
{
  UpdateDiffuserGains();
  SetUpForRate();
  Reset();
}

void PlateCore::SetUpForRate()
{
  // At 48 kHz r ≈ 1.6128, so the 142-sample diffuser becomes about 229 samples.
  const double r = mSampleRate / kReferenceRateHz;
  for (std::size_t i = 0; i < kDiffuserCount; ++i)
    mDiffusers.SetLength(i, RoundedLength(r * kDiffuserLengths[i], 1, kMaxDiffuserLength));

  auto setHalf = [&](Half& half, const std::array<double, 4>& lengths)
  {
    // Kept as a double because ProcessHalf adds the modulation to it for a fractional read.
    half.modulatedBaseSamples = static_cast<double>(RoundedLength(r * lengths[0], 1, kMaxTankLength));
    half.firstDelayLength = RoundedLength(r * lengths[1], 1, kMaxTankLength);
    half.allpassLength = RoundedLength(r * lengths[2], 1, kMaxTankLength);
    half.secondDelayLength = RoundedLength(r * lengths[3], 1, kMaxTankLength);
  };
  setHalf(mLeft, kLeftHalfLengths);
  setHalf(mRight, kRightHalfLengths);
  mExcursionSamples = r * kExcursion;

  for (std::size_t t = 0; t < kTapCount; ++t)
  {
    mLeftTap[t] = RoundedLength(r * kLeftTaps[t], 1, kMaxTankLength);
    mRightTap[t] = RoundedLength(r * kRightTaps[t], 1, kMaxTankLength);
  }
  // At 48 kHz the 0.7 Hz phase steps about 9.16e-5 radians per sample.
  mLfoIncrement = kTwoPi * kLfoHz / mSampleRate;
  // The modulation restarts only when the rate is set up: Reset leaves it running.
  mLfoPhase = 0.0;
}

void PlateCore::Prepare(double sampleRate)
{
  mSampleRate = SanitizeSampleRate(sampleRate);
  SetUpForRate();
  // UpdateFeedback brings mFeedback in line with mDecaySeconds, which the constructor leaves at
  // the field default.
  UpdateDiffuserGains();
  UpdateFeedback();
  Reset();
}

void PlateCore::Reset() noexcept
{
  mDiffusers.Clear();
  for (Half* half : {&mLeft, &mRight})
  {
    half->modulatedAllpass.Clear();
    half->firstDelay.Clear();
    half->allpass.Clear();
    half->secondDelay.Clear();
    half->dampingState = 0.0;
    half->lastOutput = 0.0;
  }
}

void PlateCore::SetDecay(double seconds)
{
  // The floor of one microsecond keeps UpdateFeedback's division finite for a zero, negative or
  // NaN decay.
  mDecaySeconds = seconds > 0.000001 ? seconds : 0.000001;
  UpdateFeedback();
}

void PlateCore::UpdateFeedback()
{
  // At 3 s: 10^(-1.0881/3) ≈ 0.434; at 10 s ≈ 0.779. Decays below about 0.84 s pin to 0.05, and
  // decays above about 49 s pin to 0.95.
  mFeedback = std::clamp(std::pow(10.0, -kThreeHalfLoopSeconds / mDecaySeconds), kMinFeedback, kMaxFeedback);
}

void PlateCore::SetDamping(double amount)
{
  const double v = ClampUnit(amount);
  // Cutoff is 16 kHz at damping 0, about 1789 Hz at 0.5 and 200 Hz at 1.
  mDampingCoefficient = LowpassCoefficient(200.0 * std::pow(80.0, 1.0 - v), mSampleRate);
}

void PlateCore::SetDiffusion(double amount)
{
  mDiffusion = ClampUnit(amount);
  UpdateDiffuserGains();
}

void PlateCore::UpdateDiffuserGains()
{
  mDiffusers.SetGains(kDiffuserGainPerUnit, mDiffusion);
}

double PlateCore::ProcessHalf(Half& half, double input, double modulation) noexcept
{
  // The read distance swings by ±mExcursionSamples around the base length and never drops below
  // one sample.
  const double distance = std::max(1.0, half.modulatedBaseSamples + modulation * mExcursionSamples);
  const double delayed = half.modulatedAllpass.InterpolatedBehind(distance);
  // Allpass with gain 0.7: v = in + 0.7 d is stored and -0.7 v + d goes on.
  const double v = FlushDenormal(input - kModulatedAllpassGain * delayed);
  half.modulatedAllpass.Write(v);
  const double diffused = kModulatedAllpassGain * v + delayed;

  // The sample leaving the first delay is read before the new one enters, and it alone feeds the
  // damping low-pass.
  const double fromFirst = half.firstDelay.Delayed(half.firstDelayLength);
  half.firstDelay.Write(diffused);
  half.dampingState = FlushDenormal(half.dampingState + mDampingCoefficient * (fromFirst - half.dampingState));

  // This half's second application of the decay gain; the first is on the input in Process.
  const double damped = mFeedback * half.dampingState;
  const double allpassDelayed = half.allpass.Delayed(half.allpassLength);
  // Plain allpass with gain 0.5: w = in - 0.5 d is stored and 0.5 w + d goes on.
  const double w = FlushDenormal(damped - kAllpassGain * allpassDelayed);
  half.allpass.Write(w);
  const double allpassOut = kAllpassGain * w + allpassDelayed;

  const double fromSecond = half.secondDelay.Delayed(half.secondDelayLength);
  half.secondDelay.Write(allpassOut);
  return fromSecond;
}

void PlateCore::Process(double input, double& left, double& right) noexcept
{
  const double m = mDiffusers.Process(input);

  const double oA = std::sin(mLfoPhase);
  // The right half gets the same sine half a cycle on, so its delay moves opposite to the left.
  const double oB = std::sin(mLfoPhase + std::numbers::pi);
  mLfoPhase += mLfoIncrement;
  if (mLfoPhase >= kTwoPi)
    mLfoPhase -= kTwoPi;

  // Both halves take the other's output of the previous sample.
  const double leftLast = mLeft.lastOutput;
  // Both copies are taken first, because mLeft.lastOutput is overwritten before the right half
  // runs.
  const double rightLast = mRight.lastOutput;
  mLeft.lastOutput = ProcessHalf(mLeft, m + mFeedback * rightLast, oA);
  mRight.lastOutput = ProcessHalf(mRight, m + mFeedback * leftLast, oB);

  // a..c: right half's first delay, allpass, second delay; d..f: the left half's.
  const auto& a = mRight.firstDelay;
  const auto& b = mRight.allpass;
  const auto& c = mRight.secondDelay;
  const auto& d = mLeft.firstDelay;
  const auto& e = mLeft.allpass;
  const auto& f = mLeft.secondDelay;
  // Left adds taps on the right half's first and second delays, subtracts one on its allpass, and
  // subtracts three on the left half. Right mirrors this with the halves swapped, all scaled by
  // 0.6.
  left =
      kOutputGain * (a.Delayed(mLeftTap[0]) + a.Delayed(mLeftTap[1]) - b.Delayed(mLeftTap[2]) + c.Delayed(mLeftTap[3]) -
                     d.Delayed(mLeftTap[4]) - e.Delayed(mLeftTap[5]) - f.Delayed(mLeftTap[6]));
  right = kOutputGain *
          (d.Delayed(mRightTap[0]) + d.Delayed(mRightTap[1]) - e.Delayed(mRightTap[2]) + f.Delayed(mRightTap[3]) -
           a.Delayed(mRightTap[4]) - b.Delayed(mRightTap[5]) - c.Delayed(mRightTap[6]));
}

} // namespace odl::dsp
