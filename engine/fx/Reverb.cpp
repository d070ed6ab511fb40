#include "engine/fx/Reverb.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace odl::dsp
{

namespace
{

constexpr double kInputLowPassHz = 9000.0;
constexpr double kDcBlockHz = 10.0;
// Far above any audio level, far below where the networks could overflow.
constexpr double kMaxInput = 1e9;
constexpr double kCrossfadeSeconds = 0.05;
constexpr double kMaxPreDelaySeconds = 0.2;
constexpr double kMinDecaySeconds = 0.3;
// 10 s / 0.3 s: P2 spans 0.3..10 s exponentially.
constexpr double kDecayRatio = 33.333333333333336;

double RampStepFor(double sampleRate)
{
  return 1.0 / std::max(1.0, std::trunc(kCrossfadeSeconds * sampleRate + 0.5));
}

} // namespace

Reverb::Reverb()
{
  mInputCoefficient = LowpassCoefficient(kInputLowPassHz, mSampleRate);
  mDcBlockCoefficient = PoleForCutoff(kDcBlockHz, mSampleRate);
  mRampStep = RampStepFor(mSampleRate);
}

ReverbCore& Reverb::Core(std::size_t index)
{
  switch (index)
  {
  case 0:
    return mHall;
  case 1:
    return mPlate;
  default:
    return mRoom;
  }
}

void Reverb::Prepare(double sampleRate)
{
  mSampleRate = (sampleRate > 0.0 && std::isfinite(sampleRate)) ? sampleRate : 48000.0;
  mInputCoefficient = LowpassCoefficient(kInputLowPassHz, mSampleRate);
  mDcBlockCoefficient = PoleForCutoff(kDcBlockHz, mSampleRate);
  mRampStep = RampStepFor(mSampleRate);
  for (std::size_t i = 0; i < kCoreCount; ++i)
    Core(i).Prepare(mSampleRate);
  ClearSignal();
}

void Reverb::Reset() noexcept
{
  ClearSignal();
}

void Reverb::ClearSignal()
{
  mPreDelay.Clear();
  mInputState = 0.0;
  mDcBlockInput = 0.0;
  mDcBlockOutput = 0.0;
  mToneLeft = 0.0;
  mToneRight = 0.0;
  for (std::size_t i = 0; i < kCoreCount; ++i)
    Core(i).Reset();
  mCoreGain = mCoreTarget;
}

void Reverb::SetTempo(double) {}

void Reverb::SetMode(Mode mode)
{
  if (mode == mMode)
    return;
  const auto incoming = static_cast<std::size_t>(mode);
  // A core still fading out keeps its tail and fades back in from where it is.
  if (mCoreGain[incoming] <= 0.0)
    Core(incoming).Reset();
  mMode = mode;
  for (std::size_t i = 0; i < kCoreCount; ++i)
    mCoreTarget[i] = i == incoming ? 1.0 : 0.0;
}

void Reverb::SetParam(unsigned index, double value)
{
  const double v = ClampUnit(value);
  switch (index)
  {
  case 0:
    SetMode(static_cast<Mode>(UnitToChoice(v, 2)));
    break;
  case 1:
    mPreDelaySamples = std::min(kMaxPreDelaySamples, kMaxPreDelaySeconds * v * mSampleRate);
    break;
  case 2:
  {
    const double seconds = kMinDecaySeconds * std::pow(kDecayRatio, v);
    for (std::size_t i = 0; i < kCoreCount; ++i)
      Core(i).SetDecay(seconds);
    break;
  }
  case 3:
    for (std::size_t i = 0; i < kCoreCount; ++i)
      Core(i).SetDamping(v);
    break;
  case 4:
    for (std::size_t i = 0; i < kCoreCount; ++i)
      Core(i).SetDiffusion(v);
    break;
  case 5:
    mToneCoefficient = LowpassCoefficient(1000.0 * std::pow(16.0, v), mSampleRate);
    break;
  case 6:
    mWidth = 2.0 * v;
    break;
  case 7:
    mDryGain = std::cos(v * std::numbers::pi / 2.0);
    mWetGain = std::sin(v * std::numbers::pi / 2.0);
    break;
  default:
    break;
  }
}

void Reverb::Process(double& left, double& right) noexcept
{
  double x = (left + right) * 0.5;
  // A non-finite input would poison every line until the next reset, and an
  // absurdly large one could overflow the networks' sums.
  x = std::isfinite(x) ? std::clamp(x, -kMaxInput, kMaxInput) : 0.0;
  mPreDelay.Write(FlushDenormal(x));
  // One sample behind the write index is the sample just written (pre-delay 0).
  const double delayed = mPreDelay.InterpolatedBehind(mPreDelaySamples + 1.0);
  mInputState = FlushDenormal(mInputState + mInputCoefficient * (delayed - mInputState));
  mDcBlockOutput = FlushDenormal(mInputState - mDcBlockInput + mDcBlockCoefficient * mDcBlockOutput);
  mDcBlockInput = mInputState;
  const double e = mDcBlockOutput;

  std::array<double, kCoreCount> coreLeft = {0.0, 0.0, 0.0};
  std::array<double, kCoreCount> coreRight = {0.0, 0.0, 0.0};
  for (std::size_t i = 0; i < kCoreCount; ++i)
    if (mCoreGain[i] > 0.0 || mCoreTarget[i] > 0.0)
      Core(i).Process(e, coreLeft[i], coreRight[i]);

  for (std::size_t i = 0; i < kCoreCount; ++i)
  {
    if (mCoreGain[i] == mCoreTarget[i])
      continue;
    double gain = mCoreGain[i] < mCoreTarget[i] ? mCoreGain[i] + mRampStep : mCoreGain[i] - mRampStep;
    // Lands on the target within half a step, so that the rounding of the
    // summed steps cannot add one more sample to a 50 ms crossfade.
    if (std::fabs(mCoreTarget[i] - gain) < 0.5 * mRampStep ||
        (gain - mCoreTarget[i]) * (mCoreGain[i] - mCoreTarget[i]) < 0.0)
      gain = mCoreTarget[i];
    mCoreGain[i] = gain;
  }

  double wetLeft = 0.0;
  double wetRight = 0.0;
  for (std::size_t i = 0; i < kCoreCount; ++i)
  {
    wetLeft += mCoreGain[i] * coreLeft[i];
    wetRight += mCoreGain[i] * coreRight[i];
  }

  mToneLeft = FlushDenormal(mToneLeft + mToneCoefficient * (wetLeft - mToneLeft));
  mToneRight = FlushDenormal(mToneRight + mToneCoefficient * (wetRight - mToneRight));

  // Mix 0 passes the input untouched, bit for bit (a sum with a zero wet
  // part would still turn -0 into +0).
  if (mWetGain == 0.0)
  {
    left *= mDryGain;
    right *= mDryGain;
    return;
  }
  const double mid = (mToneLeft + mToneRight) * 0.5;
  const double side = (mToneLeft - mToneRight) * 0.5 * mWidth;
  left = FlushDenormal((mid + side) * mWetGain + left * mDryGain);
  right = FlushDenormal((mid - side) * mWetGain + right * mDryGain);
}

} // namespace odl::dsp
