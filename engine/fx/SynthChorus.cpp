/*
 * Sums the input to mono, low-passes two copies into lines A and B, and reads A at an LFO-set
 * delay and B at its mirror. It then low-passes, widens and mixes the reads with a dry share.
 * UpdateVoicing loads one of six table rows and derives every rate-dependent value, ending in
 * UpdateNormalisation, which width changes also call. Amount crossfades the result with the
 * untouched input.
 */
#include "engine/fx/SynthChorus.h"

#include <algorithm>
#include <cmath>

namespace odl::dsp
{

namespace
{

struct Voicing
{
  double lfoHz;
  double delaySeconds;
  double depth;
  double wet;
  double dry;
  double inputGain;
  double preHz;
  double postHz;
  double widthScale;
};

// Row = model x 3 + mode.
constexpr std::array<Voicing, 6> kVoicings{{
    {0.51, 0.0072, 0.16, 0.86, 0.92, 1.18, 7200.0, 5200.0, 1.0},
    {0.86, 0.0067, 0.24, 0.94, 0.9, 1.24, 7200.0, 5200.0, 1.0},
    {7.1, 0.0058, 0.12, 0.72, 0.95, 1.12, 7600.0, 5600.0, 1.04},
    {0.6, 0.0066, 0.18, 0.88, 0.9, 1.1, 8400.0, 6300.0, 1.08},
    {1.08, 0.0061, 0.28, 1.0, 0.88, 1.14, 8500.0, 6500.0, 1.14},
    {6.7, 0.0053, 0.15, 0.8, 0.92, 1.08, 9000.0, 7000.0, 1.16},
}};

} // namespace

SynthChorus::SynthChorus()
{
  // Voicing of row 0 at 48 kHz; the LFO stands and the filters are neutral
  // halves until Prepare sets the real rate.
  const Voicing& v = kVoicings[0];
  mBaseDelaySamples = 48000.0 * v.delaySeconds;
  mDepth = v.depth;
  mWet = v.wet;
  mDry = v.dry;
  mInputGain = v.inputGain;
  mWidthScale = v.widthScale;
}

void SynthChorus::Prepare(double sampleRate)
{
  mSampleRate = sampleRate > 0.0 && std::isfinite(sampleRate) ? sampleRate : 48000.0;
  UpdateVoicing();
  Reset();
}

void SynthChorus::Reset() noexcept
{
  mLineA.fill(0.0);
  mLineB.fill(0.0);
  mWriteIndex = 0;
  mPreA = mPreB = mPostA = mPostB = 0.0;
  mPhase = 0.0;
}

void SynthChorus::SetParam(unsigned index, double value)
{
  const double v = ClampUnit(value);
  switch (index)
  {
  case 0:
  {
    // Model is 1 only when RoundHalfAway of v is positive; the voicing is reloaded only when model
    // or mode actually changes.
    const int model = RoundHalfAway(v) > 0.0 ? 1 : 0;
    if (model != mModel)
    {
      mModel = model;
      UpdateVoicing();
    }
    break;
  }
  case 1:
  {
    const int mode = UnitToChoice(v, 2);
    if (mode != mMode)
    {
      mMode = mode;
      UpdateVoicing();
    }
    break;
  }
  case 2:
    mWidth = 2.0 * v;
    // Width enters the normalisation, so that is recomputed; amount is read per sample and needs
    // nothing.
    UpdateNormalisation();
    break;
  case 3:
    mAmount = v;
    break;
  default:
    break;
  }
}

void SynthChorus::UpdateVoicing()
{
  // Rows 0-2 are model 0 with modes I, II and I+II, and rows 3-5 are model 1; the clamp keeps any
  // out-of-range pair on row 0 or 5.
  const int row = std::clamp(mModel * 3 + mMode, 0, static_cast<int>(kVoicings.size()) - 1);
  const Voicing& v = kVoicings[static_cast<std::size_t>(row)];
  mBaseDelaySamples = mSampleRate * v.delaySeconds;
  mDepth = v.depth;
  mWet = v.wet;
  mDry = v.dry;
  mInputGain = v.inputGain;
  mWidthScale = v.widthScale;
  mPreCoefficient = LowpassCoefficient(v.preHz, mSampleRate);
  mPostCoefficient = LowpassCoefficient(v.postHz, mSampleRate);
  mPhaseIncrement = kTwoPi * v.lfoHz / mSampleRate;
  UpdateNormalisation();
}

void SynthChorus::UpdateNormalisation()
{
  // Keeps the loudest combination of wet width and dry share near unity.
  mNormalisation = 1.0 / (std::max(1.0, mWidthScale * mWidth) * mInputGain * mWet + mDry);
}

double SynthChorus::LineDelaySamples(double lfo) const
{
  // The LFO scales a clock that divides the delay, so a positive LFO shortens it: row 0 at 48 kHz
  // gives 345.6 / 1.16, about 298, at +1 and 345.6 / 0.84, about 411, at -1.
  const double clock = std::clamp(1.0 + mDepth * lfo, 0.55, 1.55);
  return std::clamp(mBaseDelaySamples / clock, 1.0, static_cast<double>(kLineSize - 4));
}

double SynthChorus::ReadLine(const std::array<double, kLineSize>& line, double delaySamples) const
{
  double position = static_cast<double>(mWriteIndex) - delaySamples;
  if (position < 0.0)
    position += kLineSize;
  const int i = static_cast<int>(position) & (kLineSize - 1);
  const double f = position - std::floor(position);
  return (1.0 - f) * line[static_cast<std::size_t>(i)] + f * line[static_cast<std::size_t>((i + 1) & (kLineSize - 1))];
}

void SynthChorus::Process(double& left, double& right) noexcept
{
  const double t = TriangleOfPhase(mPhase);
  mPhase += mPhaseIncrement;
  if (mPhase >= kTwoPi)
    mPhase -= kTwoPi;

  // A non-finite sample from upstream must not settle in the lines and filters.
  const double x = ((std::isfinite(left) ? left : 0.0) + (std::isfinite(right) ? right : 0.0)) * 0.5;
  const double in = x * mInputGain;

  const auto w = static_cast<std::size_t>(mWriteIndex);
  mPreA = FlushDenormal(mPreA + mPreCoefficient * (in - mPreA));
  mPreB = FlushDenormal(mPreB + mPreCoefficient * (in - mPreB));
  mLineA[w] = mPreA;
  mLineB[w] = mPreB;

  // Both reads come after the write and share one write index, which advances only afterwards.
  const double readA = ReadLine(mLineA, LineDelaySamples(t));
  const double readB = ReadLine(mLineB, LineDelaySamples(-t));
  mWriteIndex = (mWriteIndex + 1) & (kLineSize - 1);

  mPostA = FlushDenormal(mPostA + mPostCoefficient * (readA - mPostA));
  mPostB = FlushDenormal(mPostB + mPostCoefficient * (readB - mPostB));
  const double a = mPostA;
  const double b = mPostB;

  const double side = (a - b) * 0.5 * mWidth * mWidthScale;
  const double mid = (a + b) * 0.5;
  // The dry share is the sanitised mono sum, scaled with the wet by normalisation times amount.
  // Amount 0 returns the input untouched; amount 1 leaves none of it.
  const double d = x * mDry;
  const double gain = mNormalisation * mAmount;
  left = ((mid + side) * mWet + d) * gain + (1.0 - mAmount) * left;
  right = ((mid - side) * mWet + d) * gain + (1.0 - mAmount) * right;
}

} // namespace odl::dsp
