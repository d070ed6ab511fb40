/*
 * Implements a stereo echo whose two lines share one write index and one fill bound. Prepare sizes
 * the lines and the crossfade from the rate, jumps straight to the current delay and then resets.
 * SetParam and SetTempo recompute the delay through UpdateTime, which starts a crossfade from the
 * previous delay to the new one. Process reads both lines (blending two positions while a fade
 * runs), low-passes the echoes, writes the input's mono sum plus feedback, then applies width and
 * the dry/wet mix. Read treats samples at or past mFilled as silence, so Reset never has to clear
 * the lines.
 */
#include "engine/fx/Delay.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

namespace odl::dsp
{

namespace
{
// A count of samples as an int in [least, the largest int]: computed in
// double, so no rate overflows the cast.
int SampleCount(double samples, int least)
{
  constexpr double kLargest = static_cast<double>(std::numeric_limits<int>::max());
  // The negated test also sends NaN to the lower bound.
  if (!(samples >= least))
    return least;
  return samples >= kLargest ? std::numeric_limits<int>::max() : static_cast<int>(samples);
}
} // namespace

int Delay::LineLength(double sampleRate)
{
  // At 48 kHz: ceil(120000) = 120000 samples; at 10 Hz, ceil(25) = 25 is raised to 64.
  return SampleCount(std::ceil(2.5 * sampleRate), 64);
}

int Delay::CrossfadeLength(double sampleRate)
{
  // At 48 kHz: 0.02 x 48000 = 960 samples.
  return SampleCount(0.02 * sampleRate, 1);
}

void Delay::Prepare(double sampleRate)
{
  mSampleRate = sampleRate > 0.0 && std::isfinite(sampleRate) ? sampleRate : 48000.0;
  mLength = LineLength(mSampleRate);
  mLineA.assign(static_cast<std::size_t>(mLength), 0.0);
  mLineB.assign(static_cast<std::size_t>(mLength), 0.0);
  mCrossfadeLength = CrossfadeLength(mSampleRate);
  // Must follow the sizing above, because the delay is clamped to the new length. Passing false
  // sets both delays at once, so nothing fades in after a setup.
  UpdateTime(false);
  // The tone coefficient depends on the rate; it stays open until the Tone
  // value is set again (the plug-in re-sends every value after a setup).
  mToneCoefficient = 1.0;
  // Reset makes the previous delay equal the current one and fills the fade counter, so no
  // crossfade is pending afterwards.
  Reset();
}

void Delay::Reset() noexcept
{
  // Marking every sample unwritten silences both lines in constant time.
  mFilled = 0;
  mPreviousDelay = mCurrentDelay;
  mCrossfadeCounter = mCrossfadeLength;
  mWriteIndex = 0;
  mToneA = 0.0;
  mToneB = 0.0;
}

void Delay::UpdateTime(bool smooth)
{
  double seconds;
  if (mMode == Mode::Free)
  {
    seconds = mFreeTimeMs * 0.001;
  }
  else
  {
    const double bpm = mTempoBpm > 0.0 ? mTempoBpm : 120.0;
    // Example: 120 bpm, index 3 (1/4 beat): 0.5 s per beat x 0.25 = 0.125 s, which is 6000 samples
    // at 48 kHz.
    seconds = 60.0 / bpm * kStepBeats[static_cast<std::size_t>(std::clamp(mSyncIndex, 0, 11))];
  }
  // The longest delay the lines hold, leaving room for the interpolation.
  const double longest = mLength < 5 ? 1.0 : static_cast<double>(mLength - 4);
  const double d = std::max(1.0, std::min(seconds * mSampleRate, longest));

  if (!smooth || mCrossfadeLength <= 0)
  {
    mCurrentDelay = d;
    mPreviousDelay = d;
    mCrossfadeCounter = mCrossfadeLength;
    return;
  }
  // Moves of less than one sample, such as small tempo drift, never restart a fade.
  if (std::fabs(d - mCurrentDelay) < 1.0)
    return;
  mPreviousDelay = mCurrentDelay;
  mCurrentDelay = d;
  mCrossfadeCounter = 0;
}

void Delay::SetParam(unsigned index, double value)
{
  const double v = ClampUnit(value);
  switch (index)
  {
  case 0:
    mMode = static_cast<Mode>(UnitToChoice(v, 1));
    UpdateTime(true);
    break;
  case 1:
    mSyncIndex = UnitToChoice(v, 11);
    if (mMode == Mode::Sync)
      UpdateTime(true);
    break;
  case 2:
    // Ranges from 1 to 2000 ms; v = 0.5 gives about 44.7 ms.
    mFreeTimeMs = std::pow(2000.0, v);
    if (mMode == Mode::Free)
      UpdateTime(true);
    break;
  case 3:
    mPingPong = UnitToChoice(v, 1) == 1;
    break;
  case 4:
    mFeedback = 0.95 * v;
    break;
  case 5:
  {
    // Ranges from 500 Hz to 18 kHz (500 x 36).
    const double cutoffHz = 500.0 * std::pow(36.0, v);
    mToneCoefficient = LowpassCoefficient(cutoffHz, mSampleRate);
    break;
  }
  case 6:
    mWidth = 2.0 * v;
    break;
  case 7:
    // An equal-power law: at v = 0.5 both gains are cos(pi/4) = 0.707.
    mDry = std::cos(v * std::numbers::pi / 2.0);
    mWet = std::sin(v * std::numbers::pi / 2.0);
    break;
  default:
    break;
  }
}

void Delay::SetTempo(double bpm)
{
  // Rejects zero, negative and NaN tempos, and changes too small to move the delay.
  if (!(bpm > 0.0) || std::fabs(bpm - mTempoBpm) <= 0.000001)
    return;
  mTempoBpm = bpm;
  if (mMode == Mode::Sync)
    UpdateTime(true);
}

double Delay::Read(const std::vector<double>& line, double delaySamples) const
{
  // The delay lies in 1..length-4 and the write index in 0..length-1, so one wrap in either
  // direction is enough.
  double p = static_cast<double>(mWriteIndex) - delaySamples;
  if (p < 0.0)
    p += mLength;
  else if (p >= mLength)
    p -= mLength;
  int i = static_cast<int>(p);
  double f = p - i;
  // p just below 0 can round up to exactly the length when wrapped.
  if (i >= mLength)
  {
    i = 0;
    f = 0.0;
  }
  const int next = i + 1 < mLength ? i + 1 : 0;
  // Slots at or past mFilled have not been written since the last Reset and read as zero.
  const double here = i < mFilled ? line[static_cast<std::size_t>(i)] : 0.0;
  const double after = next < mFilled ? line[static_cast<std::size_t>(next)] : 0.0;
  return (1.0 - f) * here + f * after;
}

void Delay::Process(double& left, double& right) noexcept
{
  if (mLength <= 0)
    return;

  double a;
  double b;
  if (mCrossfadeCounter < mCrossfadeLength)
  {
    // The angle runs from 0 to pi/2 and cos^2 + sin^2 = 1. Example: counter 480 of 960 gives pi/4,
    // so both positions are weighted 0.707.
    const double angle = static_cast<double>(mCrossfadeCounter) / mCrossfadeLength * (std::numbers::pi / 2.0);
    const double fadeOut = std::cos(angle);
    const double fadeIn = std::sin(angle);
    a = Read(mLineA, mPreviousDelay) * fadeOut + Read(mLineA, mCurrentDelay) * fadeIn;
    b = Read(mLineB, mPreviousDelay) * fadeOut + Read(mLineB, mCurrentDelay) * fadeIn;
    ++mCrossfadeCounter;
  }
  else
  {
    a = Read(mLineA, mCurrentDelay);
    b = Read(mLineB, mCurrentDelay);
  }

  // One-pole low-pass y += c (x - y). A coefficient of 1 passes the echo unchanged.
  mToneA = FlushDenormal(mToneA + mToneCoefficient * (a - mToneA));
  mToneB = FlushDenormal(mToneB + mToneCoefficient * (b - mToneB));

  // A non-finite input would circulate in the lines for good; it is written
  // as silence instead (the dry path still carries it).
  double x = (left + right) * 0.5;
  if (!std::isfinite(x))
    x = 0.0;
  const std::size_t w = static_cast<std::size_t>(mWriteIndex);
  // In ping-pong only line A takes the input. A is fed back from B's filtered echo and B only from
  // A's, so the repeats alternate sides.
  if (mPingPong)
  {
    mLineA[w] = FlushDenormal(x + mFeedback * mToneB);
    mLineB[w] = FlushDenormal(mFeedback * mToneA);
  }
  else
  {
    mLineA[w] = FlushDenormal(x + mFeedback * mToneA);
    mLineB[w] = FlushDenormal(x + mFeedback * mToneB);
  }
  // Writing restarts at index 0 after Reset, so the bound grows until the first wrap and then
  // stays at the full length.
  if (mWriteIndex >= mFilled)
    mFilled = mWriteIndex + 1;
  if (++mWriteIndex >= mLength)
    mWriteIndex = 0;

  const double mid = (a + b) * 0.5;
  // Width 0 collapses the echoes to mono; 2 doubles their side signal.
  const double side = (a - b) * 0.5 * mWidth;
  left = (mid + side) * mWet + left * mDry;
  right = (mid - side) * mWet + right * mDry;
}

} // namespace odl::dsp
