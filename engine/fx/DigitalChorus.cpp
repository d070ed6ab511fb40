/*
 * Runs a chorus in which up to four voices per channel read one power-of-two line per channel at
 * sine-modulated delays around a fixed base delay. Prepare derives the base delay and the feedback
 * filter coefficients from the rate, and UpdateIncrements turns rate, voice count and detune into
 * per-voice phase steps. Each Process call advances every active voice and sums its reads: left at
 * base + (1 + s) halfDepth, right at base + (1 - s) halfDepth. The sum is high-passed, low-passed
 * and soft-clipped, then written back with the input. The wet sum is finally widened in mid/side
 * and mixed with the dry signal.
 */
#include "engine/fx/DigitalChorus.h"

#include <algorithm>
#include <cmath>

#include "engine/FastTanh.h"

namespace odl::dsp
{

void DigitalChorus::Prepare(double sampleRate)
{
  mSampleRate = sampleRate > 0.0 && std::isfinite(sampleRate) ? sampleRate : 48000.0;
  // 7 ms, which is 336 samples at 48 kHz; the cap of 4096 is half the line.
  mBaseDelaySamples = std::min(4096.0, 0.007 * mSampleRate);
  mHighpass = PoleForCutoff(100.0, mSampleRate);
  mLowpass = LowpassCoefficient(9000.0, mSampleRate);
  UpdateIncrements();
  Reset();
}

void DigitalChorus::Reset() noexcept
{
  mLineL.fill(0.0);
  mLineR.fill(0.0);
  mWriteIndex = 0;
  mHpIn.fill(0.0);
  mHpOut.fill(0.0);
  mLowpassState.fill(0.0);
  // Voices start evenly spread over the cycle.
  for (int i = 0; i < kMaxVoices; ++i)
    mPhases[static_cast<std::size_t>(i)] = mVoices >= 2 ? i * kTwoPi / mVoices : 0.0;
}

void DigitalChorus::SetParam(unsigned index, double value)
{
  const double v = ClampUnit(value);
  switch (index)
  {
  case 0:
    // Ranges from 0.05 to 6 Hz (0.05 x 120).
    mRateHz = 0.05 * std::pow(120.0, v);
    UpdateIncrements();
    break;
  case 1:
    // Up to 15 ms (720 samples at 48 kHz), capped so base plus depth stays four samples inside the
    // line. At 48 kHz the cap is 8192 - 336 - 4 = 7852.
    mDepthSamples = std::min(std::max(kLineSize - mBaseDelaySamples - 4.0, 0.0), 15.0 * v * 0.001 * mSampleRate);
    break;
  case 2:
    mWidth = 2.0 * v;
    break;
  case 3:
    mFeedback = 0.7 * v;
    break;
  case 4:
    mMix = v;
    break;
  case 5:
  {
    // Gives 1..4 voices. The steps are only recomputed on a change.
    const int voices = UnitToChoice(v, 3) + 1;
    if (voices != mVoices)
    {
      mVoices = voices;
      UpdateIncrements();
    }
    break;
  }
  case 6:
    mDetune = v;
    UpdateIncrements();
    break;
  default:
    break;
  }
}

void DigitalChorus::UpdateIncrements()
{
  const double w = kTwoPi * mRateHz;
  for (int i = 0; i < kMaxVoices; ++i)
  {
    double increment = w / mSampleRate;
    if (i < mVoices && mVoices >= 2)
    {
      // Example, four voices: spreads are -1, -1/3, 1/3 and 1. With detune 1 the outer voices run
      // at 0.95 and 1.05 of the rate.
      const double spread = 2.0 * i / (mVoices - 1) - 1.0; // -1 .. +1 across the voices
      increment = w * (1.0 + spread * mDetune * 0.05) / mSampleRate;
    }
    mIncrements[static_cast<std::size_t>(i)] = increment;
  }
}

double DigitalChorus::ReadLine(const std::array<double, kLineSize>& line, double delaySamples) const
{
  // The upper limit only matters when a depth set at one rate meets a much
  // higher rate later; the line is never read outside itself.
  double position = static_cast<double>(mWriteIndex) - std::clamp(delaySamples, 1.0, kLineSize - 4.0);
  if (position < 0.0)
    position += kLineSize;
  // The line size is a power of two, so masking wraps a position that rounded to the size back to
  // 0.
  const int i = static_cast<int>(position) & (kLineSize - 1);
  const double f = position - std::floor(position);
  return (1.0 - f) * line[static_cast<std::size_t>(i)] + f * line[static_cast<std::size_t>((i + 1) & (kLineSize - 1))];
}

void DigitalChorus::Process(double& left, double& right) noexcept
{
  double sumL = 0.0;
  double sumR = 0.0;
  // Each delay therefore swings between the base and base + depth.
  const double halfDepth = mDepthSamples * 0.5;
  for (int i = 0; i < mVoices; ++i)
  {
    double& phase = mPhases[static_cast<std::size_t>(i)];
    const double s = std::sin(phase);
    phase += mIncrements[static_cast<std::size_t>(i)];
    if (phase >= kTwoPi)
      phase -= kTwoPi;
    // The right voice runs at the opposite point of the cycle: sin(phase + pi) = -sin(phase).
    sumL += ReadLine(mLineL, (s + 1.0) * halfDepth + mBaseDelaySamples);
    sumR += ReadLine(mLineR, (1.0 - s) * halfDepth + mBaseDelaySamples);
  }

  const double n = static_cast<double>(mVoices);
  // Scaling by 1/sqrt(n) keeps the level of independent voices near one voice. The feedback uses
  // 1/n, so loop gain does not grow with the voice count; for four voices these are 0.5 and 0.25.
  const double wetScale = mVoices > 1 ? 1.0 / std::sqrt(n) : 1.0;
  const double feedbackScale = mVoices > 1 ? 1.0 / n : 1.0;
  const double wetL = sumL * wetScale;
  const double wetR = sumR * wetScale;
  const std::array<double, 2> feedbackSource{sumL * feedbackScale, sumR * feedbackScale};
  // A non-finite sample from upstream must not settle in the lines.
  const std::array<double, 2> input{std::isfinite(left) ? left : 0.0, std::isfinite(right) ? right : 0.0};
  std::array<double, 2> toLine{};
  for (std::size_t c = 0; c < 2; ++c)
  {
    const double f = feedbackSource[c];
    // First-order high-pass y[n] = p y[n-1] + x[n] - x[n-1]; it keeps DC from building up in the
    // loop.
    const double y = FlushDenormal(mHighpass * mHpOut[c] + f - mHpIn[c]);
    mHpIn[c] = f;
    mHpOut[c] = y;
    mLowpassState[c] = FlushDenormal(mLowpassState[c] + mLowpass * (y - mLowpassState[c]));
    // The saturator bounds only the recirculated part; the input is added after it, unshaped.
    toLine[c] = FastTanh(mLowpassState[c] * mFeedback) + input[c];
  }
  const auto w = static_cast<std::size_t>(mWriteIndex);
  mLineL[w] = toLine[0];
  mLineR[w] = toLine[1];
  // The mask wraps the write index at the line size.
  mWriteIndex = (mWriteIndex + 1) & (kLineSize - 1);

  const double side = (wetL - wetR) * 0.5 * mWidth;
  const double mid = (wetL + wetR) * 0.5;
  left = (mid + side) * mMix + (1.0 - mMix) * left;
  right = (mid - side) * mMix + (1.0 - mMix) * right;
}

} // namespace odl::dsp
