/*
 * Per sample, each channel's previous wet output passes a one-pole high-pass and low-pass, is
 * saturated, scaled by feedback and polarity and added to the input, then written into its line.
 * The wet sample is read a swept, interpolated delay behind the write index. Prepare derives the
 * rate-dependent values and calls Reset.
 */
#include "engine/fx/Flanger.h"

#include <algorithm>
#include <cmath>

#include "engine/FastTanh.h"
#include "engine/fx/CatmullRom.h"

namespace odl::dsp
{

namespace
{

} // namespace

void Flanger::Prepare(double sampleRate)
{
  mSampleRate = sampleRate > 0.0 && std::isfinite(sampleRate) ? sampleRate : 48000.0;
  // A rate set earlier by P0 keeps its old per-sample increment, so P0 must be sent again after a
  // rate change; only an unset LFO gets 0.3 Hz.
  if (mLfo.Increment() == 0.0)
    mLfo.SetIncrement(kTwoPi * 0.3 / mSampleRate);
  mHighpass = PoleForCutoff(100.0, mSampleRate);
  mLowpass = LowpassCoefficient(9000.0, mSampleRate);
  mManualSamples = mManualMs * 0.001 * mSampleRate;
  Reset();
}

void Flanger::Reset() noexcept
{
  for (Channel& c : mChannels)
  {
    c.line.fill(0.0);
    c.lastOutput = c.hpIn = c.hpOut = c.lowpass = 0.0;
  }
  mWriteIndex = 0;
  mLfo.Restart();
}

void Flanger::SetParam(unsigned index, double value)
{
  const double v = ClampUnit(value);
  switch (index)
  {
  case 0:
    // 0.05 x 160^v Hz: 0.05 Hz at 0, about 0.63 Hz at 0.5, 8 Hz at 1.
    mLfo.SetIncrement(kTwoPi * 0.05 * std::pow(160.0, v) / mSampleRate);
    break;
  case 1:
    mDepth = 2.0 * v;
    break;
  case 2:
    mFeedback = 0.97 * v;
    break;
  case 3:
    // 0.5 x 24^v ms: 0.5 ms at 0, about 2.45 ms at 0.5, 12 ms at 1 (576 samples at 48 kHz).
    mManualMs = 0.5 * std::pow(24.0, v);
    mManualSamples = mManualMs * 0.001 * mSampleRate;
    break;
  case 4:
    mLfo.SetStereo(RoundHalfAway(v) > 0.0);
    break;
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
  // Exponential sweep: with 96 manual samples and depth 2, an LFO value of 1 gives 384 samples and
  // -1 gives 24.
  return std::clamp(mManualSamples * std::exp2(lfo * mDepth), kMinDelaySamples, kMaxDelaySamples);
}

void Flanger::Process(double& left, double& right) noexcept
{
  std::array<double, 2> io{left, right};
  const double manual = std::clamp(mManualSamples, kMinDelaySamples, kMaxDelaySamples);
  const auto w = static_cast<std::size_t>(mWriteIndex);
  for (std::size_t ch = 0; ch < 2; ++ch)
  {
    Channel& c = mChannels[ch];
    const double delay = DelaySamples(mLfo.Next(ch));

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
    // Wet and reference are averaged, then crossfaded with the dry input by mix; at mix 1 with
    // inverted polarity the result is (reference - wet) / 2.
    io[ch] = (mPolarity * wet + reference) * 0.5 * mMix + (1.0 - mMix) * input;
  }
  mWriteIndex = (mWriteIndex + 1) & (kLineSize - 1);
  left = io[0];
  right = io[1];
}

} // namespace odl::dsp
