#include "engine/fx/Flanger.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "engine/FastTanh.h"
#include "engine/fx/CatmullRom.h"

namespace odl::dsp
{

namespace
{

// Triangle of a phase in 0..2 pi: +1 at 0, -1 at pi.
double Triangle(double phase)
{
  return std::fabs(phase / kTwoPi - 0.5) * 4.0 - 1.0;
}

} // namespace

void Flanger::Prepare(double sampleRate)
{
  mSampleRate = sampleRate > 0.0 && std::isfinite(sampleRate) ? sampleRate : 48000.0;
  if (mPhaseIncrement == 0.0)
    mPhaseIncrement = kTwoPi * 0.3 / mSampleRate;
  mHighpass = PoleForCutoff(100.0, mSampleRate);
  mLowpass = LowpassCoefficient(9000.0, mSampleRate);
  mManualSamples = mManualMs * 0.001 * mSampleRate;
  Reset();
}

void Flanger::ResetPhases()
{
  mChannels[0].phase = 0.0;
  mChannels[1].phase = mStereo ? std::numbers::pi : 0.0;
}

void Flanger::Reset()
{
  for (Channel& c : mChannels)
  {
    c.line.fill(0.0);
    c.lastOutput = c.hpIn = c.hpOut = c.lowpass = 0.0;
  }
  mWriteIndex = 0;
  ResetPhases();
}

void Flanger::SetParam(unsigned index, double value)
{
  const double v = ClampUnit(value);
  switch (index)
  {
  case 0:
    mPhaseIncrement = kTwoPi * 0.05 * std::pow(160.0, v) / mSampleRate;
    break;
  case 1:
    mDepth = 2.0 * v;
    break;
  case 2:
    mFeedback = 0.97 * v;
    break;
  case 3:
    mManualMs = 0.5 * std::pow(24.0, v);
    mManualSamples = mManualMs * 0.001 * mSampleRate;
    break;
  case 4:
  {
    const bool stereo = RoundHalfAway(v) > 0.0;
    if (stereo != mStereo)
    {
      mStereo = stereo;
      double right = mChannels[0].phase + (stereo ? std::numbers::pi : 0.0);
      if (right >= kTwoPi)
        right -= kTwoPi;
      mChannels[1].phase = right;
    }
    break;
  }
  case 5:
    mMix = v;
    break;
  case 6:
    mPolarity = v >= 0.5 ? -1.0 : 1.0;
    break;
  case 7:
    mThroughZero = v >= 0.5;
    break;
  default:
    break;
  }
}

double Flanger::DelaySamples(double lfo) const
{
  return std::clamp(mManualSamples * std::exp2(lfo * mDepth), kMinDelaySamples, kMaxDelaySamples);
}

void Flanger::Process(double& left, double& right)
{
  std::array<double, 2> io{left, right};
  const double manual = std::clamp(mManualSamples, kMinDelaySamples, kMaxDelaySamples);
  const auto w = static_cast<std::size_t>(mWriteIndex);
  for (std::size_t ch = 0; ch < 2; ++ch)
  {
    Channel& c = mChannels[ch];
    const double delay = DelaySamples(Triangle(c.phase));
    c.phase += mPhaseIncrement;
    if (c.phase >= kTwoPi)
      c.phase -= kTwoPi;

    const double o = c.lastOutput;
    c.hpOut = FlushDenormal(mHighpass * c.hpOut + (o - c.hpIn));
    c.hpIn = o;
    c.lowpass = FlushDenormal(c.lowpass + mLowpass * (c.hpOut - c.lowpass));
    const double input = io[ch];
    // A non-finite sample from upstream must not settle in the line.
    c.line[w] = mPolarity * FastTanh(c.lowpass * mFeedback) + (std::isfinite(input) ? input : 0.0);

    const double wet = CatmullRomRead(c.line.data(), kLineSize, WrapBehind(mWriteIndex, delay, kLineSize));
    c.lastOutput = wet;
    const double reference =
        mThroughZero ? CatmullRomRead(c.line.data(), kLineSize, WrapBehind(mWriteIndex, manual, kLineSize)) : input;
    io[ch] = (mPolarity * wet + reference) * 0.5 * mMix + (1.0 - mMix) * input;
  }
  mWriteIndex = (mWriteIndex + 1) & (kLineSize - 1);
  left = io[0];
  right = io[1];
}

} // namespace odl::dsp
