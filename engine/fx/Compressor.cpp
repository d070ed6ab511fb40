#include "engine/fx/Compressor.h"

#include <algorithm>
#include <cmath>

namespace odl::dsp
{

namespace
{
// The pole of a smoothing time of `samples`, never shorter than one sample.
double SmoothingCoefficient(double samples)
{
  return PoleForTimeConstant(std::max(1.0, samples));
}

// tanh(1.2 * 0.08): the offset that keeps the FET curve passing through 0.
const double kFetOffset = std::tanh(0.096);

// The Vari-Mu polynomial w - 0.072 w |w| peaks at |w| = 1 / 0.144; beyond it
// the curve would fold back and grow without bound with the opposite sign, so
// the input is held at the peak (continuous, monotonic, |output| <= 3.47).
constexpr double kVariMuPeak = 1.0 / 0.144;

// 20 / ln 10: dB = kDbPerNeper * ln(gain), the cheaper form of 20 log10.
constexpr double kDbPerNeper = 8.6858896380650365530;
} // namespace

void Compressor::Prepare(double sampleRate)
{
  mSampleRate = sampleRate > 0.0 ? sampleRate : 48000.0;
  UpdateTimeConstants();
  Reset();
}

void Compressor::Reset() noexcept
{
  mReduction = 0.0;
  mOpticalReduction = 0.0;
  mProgramMemory = 0.0;
}

void Compressor::SetTempo(double) {}

void Compressor::UpdateTimeConstants()
{
  const double releaseSamples = mReleaseMs * 0.001 * mSampleRate;
  mAttackCoeff = SmoothingCoefficient(mAttackMs * 0.001 * mSampleRate);
  mReleaseCoeff = SmoothingCoefficient(releaseSamples);
  mRelease5Coeff = SmoothingCoefficient(5.0 * releaseSamples);
  mRelease15Coeff = SmoothingCoefficient(15.0 * releaseSamples);
  mMemoryRiseCoeff = SmoothingCoefficient(mSampleRate);
  mMemoryFallCoeff = SmoothingCoefficient(3.0 * mSampleRate);
}

void Compressor::SetParam(unsigned index, double value)
{
  const double v = ClampUnit(value);
  switch (index)
  {
  case 0:
    mThresholdDb = 60.0 * v - 60.0;
    break;
  case 1:
    mRatio = 19.0 * v * v + 1.0;
    mSlope = 1.0 - 1.0 / mRatio;
    break;
  case 2:
    mAttackMs = 0.1 * std::pow(2000.0, v);
    UpdateTimeConstants();
    break;
  case 3:
    mReleaseMs = 5.0 * std::pow(200.0, v);
    UpdateTimeConstants();
    break;
  case 4:
    mMix = v;
    break;
  case 5:
    mMode = static_cast<Mode>(UnitToChoice(v, 3));
    break;
  case 6:
    mKneeDb = 24.0 * v;
    break;
  default:
    break;
  }
}

double Compressor::TargetReductionDb(double levelDb) const
{
  const double knee = mKneeDb + (mMode == Mode::VariMu ? 12.0 : 0.0);
  const double over = levelDb - mThresholdDb;
  if (knee <= 0.0)
    return over <= 0.0 ? 0.0 : mSlope * over;
  const double half = 0.5 * knee;
  if (over < -half)
    return 0.0;
  if (over > half)
    return mSlope * over;
  return mSlope * (over + half) * (over + half) / (2.0 * knee);
}

double Compressor::MakeUpDb() const
{
  return std::min(18.0, mSlope * -mThresholdDb * 0.5);
}

double Compressor::Saturate(double wet) const
{
  switch (mMode)
  {
  case Mode::Fet:
    return (std::tanh(1.2 * (wet + 0.08)) - kFetOffset) / 1.2;
  case Mode::VariMu:
  {
    const double w = std::clamp(wet, -kVariMuPeak, kVariMuPeak);
    return w - 0.072 * w * std::fabs(w);
  }
  case Mode::Clean:
  case Mode::Opto:
    break;
  }
  return wet;
}

void Compressor::Process(double& left, double& right) noexcept
{
  // A non-finite sample would stick in the followers for good; it is heard
  // as silence instead.
  const double inL = std::isfinite(left) ? left : 0.0;
  const double inR = std::isfinite(right) ? right : 0.0;

  const double peak = std::max({std::fabs(inL), std::fabs(inR), 0.000001});
  const double target = TargetReductionDb(kDbPerNeper * std::log(peak));

  mReduction = FlushDenormal((mReduction - target) * (target > mReduction ? mAttackCoeff : mReleaseCoeff) + target);
  double reduction = mReduction;
  if (mMode == Mode::Opto)
  {
    const double u = std::min(mReduction / 18.0, 1.0);
    mProgramMemory =
        FlushDenormal((mProgramMemory - u) * (u > mProgramMemory ? mMemoryRiseCoeff : mMemoryFallCoeff) + u);
    const double release = mRelease5Coeff + (mRelease15Coeff - mRelease5Coeff) * mProgramMemory;
    mOpticalReduction =
        FlushDenormal((mOpticalReduction - target) * (target > mOpticalReduction ? mAttackCoeff : release) + target);
    reduction = std::max(mReduction, mOpticalReduction);
  }

  const double gain = std::exp((MakeUpDb() - reduction) / kDbPerNeper);
  const double wetL = Saturate(inL * gain);
  const double wetR = Saturate(inR * gain);
  left = (1.0 - mMix) * inL + mMix * wetL;
  right = (1.0 - mMix) * inR + mMix * wetR;
}

} // namespace odl::dsp
