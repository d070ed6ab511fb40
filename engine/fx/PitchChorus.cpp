/*
 * Detunes the mono sum of the input through two pitch-shifting voices, A feeding the left output
 * and B the right, and blends each with its dry channel at equal power. The constructor derives
 * the LFO increment, low-pass coefficient and gains from the field defaults. Prepare sizes both
 * lines for the rate and recomputes those values before Reset restarts the voices. Process feeds
 * both voices the same input with opposite-phase modulation.
 */
#include "engine/fx/PitchChorus.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace odl::dsp
{

namespace
{
constexpr double kHalfPi = 0.5 * std::numbers::pi;
// Room kept behind the longest delay for the grains' travel and the reads.
constexpr int kGrainHeadroom = 4096 + 16;
} // namespace

PitchChorus::PitchChorus()
{
  mLfoIncrement = kTwoPi * mRateHz / mSampleRate;
  mLowpassCoefficient = LowpassCoefficient(6000.0, mSampleRate);
  mWetGain = std::sin(mMix * kHalfPi);
  mDryGain = std::cos(mMix * kHalfPi);
}

int PitchChorus::LineLengthFor(double sampleRate)
{
  // At 48 kHz this is 96 + 24000 + 4160 = 28256 samples.
  return static_cast<int>(std::trunc(0.002 * sampleRate)) + static_cast<int>(std::trunc(0.5 * sampleRate)) + 4160;
}

void PitchChorus::Prepare(double sampleRate)
{
  mSampleRate = sampleRate > 0.0 && std::isfinite(sampleRate) ? sampleRate : 48000.0;
  const int length = LineLengthFor(mSampleRate);
  mVoiceA.EnsureLineLength(length);
  mVoiceB.EnsureLineLength(length);
  mLfoIncrement = kTwoPi * mRateHz / mSampleRate;
  // Depth stays normalised so that a new rate can rescale it; 1 means 2 ms, or 96 samples at 48
  // kHz.
  mDepthSamples = mDepth * 2.0 * 0.001 * mSampleRate;
  mLowpassCoefficient = LowpassCoefficient(6000.0, mSampleRate);
  Reset();
}

void PitchChorus::Reset() noexcept
{
  mVoiceA.Reset(0.0);
  // Voice B's LFO starts half a cycle on, so the two delays swing in opposite directions.
  mVoiceB.Reset(std::numbers::pi);
}

void PitchChorus::SetPitch(PitchChorusVoice& voice, double& cents, double v)
{
  // v = 0.5 gives no shift. 0 and 1 give -50 and +50 cents, ratios of about 0.9715 and 1.0293.
  cents = (v - 0.5) * 100.0;
  voice.SetRatio(std::exp2(cents / 1200.0));
}

void PitchChorus::SetDelay(PitchChorusVoice& voice, double& ms, double v)
{
  ms = 500.0 * v;
  // Delay is capped at the line minus the grain headroom, or 0 when the line is empty. At 48 kHz
  // the cap is 28256 - 4112 = 24144 samples, above the 24000 of 500 ms.
  const double room = std::max(static_cast<double>(voice.LineLength() - kGrainHeadroom), 0.0);
  voice.SetDelaySamples(std::min(room, ms * 0.001 * mSampleRate));
}

void PitchChorus::SetParam(unsigned index, double value)
{
  const double v = ClampUnit(value);
  switch (index)
  {
  case 0:
    SetPitch(mVoiceA, mCentsA, v);
    break;
  case 1:
    SetPitch(mVoiceB, mCentsB, v);
    break;
  case 2:
    SetDelay(mVoiceA, mDelayMsA, v);
    break;
  case 3:
    SetDelay(mVoiceB, mDelayMsB, v);
    break;
  case 4:
    mDepth = v;
    mDepthSamples = v * 2.0 * 0.001 * mSampleRate;
    break;
  case 5:
    // 0.05 Hz at 0, about 0.55 Hz at 0.5, 6 Hz at 1.
    mRateHz = 0.05 * std::pow(120.0, v);
    mLfoIncrement = kTwoPi * mRateHz / mSampleRate;
    break;
  case 6:
    mFeedback = 0.7 * v;
    break;
  case 7:
    mMix = v;
    // wet² + dry² = 1; at 0.5 both are about 0.707.
    mWetGain = std::sin(v * kHalfPi);
    mDryGain = std::cos(v * kHalfPi);
    break;
  default:
    break;
  }
}

void PitchChorus::Process(double& left, double& right) noexcept
{
  // Unprepared lines are empty: pass the input through rather than read them.
  if (mVoiceA.LineLength() < 4 || mVoiceB.LineLength() < 4)
    return;

  // A non-finite sample from upstream must not settle in the lines.
  const double x = ((std::isfinite(left) ? left : 0.0) + (std::isfinite(right) ? right : 0.0)) * 0.5;
  // Both phases advance by the same increment from pi apart, so mB is the negative of mA.
  const double mA = mVoiceA.NextLfo(mLfoIncrement) * mDepthSamples;
  const double mB = mVoiceB.NextLfo(mLfoIncrement) * mDepthSamples;
  const double outA = mVoiceA.Process(x, mA, mFeedback, mLowpassCoefficient);
  const double outB = mVoiceB.Process(x, mB, mFeedback, mLowpassCoefficient);
  // Each side keeps its own dry sample and takes only its own voice.
  left = mWetGain * outA + mDryGain * left;
  right = mWetGain * outB + mDryGain * right;
}

} // namespace odl::dsp
