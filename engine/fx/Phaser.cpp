/*
 * Runs each stereo channel through a cascade of second-order allpass sections whose centre
 * frequency follows the LFO, with feedback taken from the cascade's previous output. Prepare sets
 * the rate-dependent coefficients and clears state through Reset. SetParam maps normalised values
 * onto the controls, and Process runs both channels once per sample and blends each with its dry
 * input.
 */
#include "engine/fx/Phaser.h"

#include <algorithm>
#include <cmath>

#include "engine/FastTanh.h"

namespace odl::dsp
{

namespace
{

// Sections per channel for each P3 choice; each section adds two poles.
constexpr std::array<int, 4> kSectionCounts{2, 3, 4, 6};

} // namespace

void Phaser::Prepare(double sampleRate)
{
  mSampleRate = sampleRate > 0.0 && std::isfinite(sampleRate) ? sampleRate : 48000.0;
  // Only an increment still at zero gets the 0.4 Hz default, so a rate already set through
  // SetParam is kept.
  if (mLfo.Increment() == 0.0)
    mLfo.SetIncrement(kTwoPi * 0.4 / mSampleRate);
  mHighpass = PoleForCutoff(140.0, mSampleRate);
  mLowpass = LowpassCoefficient(9000.0, mSampleRate);
  Reset();
}

void Phaser::Reset() noexcept
{
  for (Channel& c : mChannels)
  {
    c.sections.fill(Section{});
    c.lastOutput = c.hpIn = c.hpOut = c.lowpass = 0.0;
  }
  mLfo.Restart();
}

void Phaser::SetParam(unsigned index, double value)
{
  const double v = ClampUnit(value);
  switch (index)
  {
  case 0:
    // 0.05 Hz at 0, about 0.71 Hz at 0.5, 10 Hz at 1.
    mLfo.SetIncrement(kTwoPi * 0.05 * std::pow(200.0, v) / mSampleRate);
    break;
  case 1:
    mDepth = v;
    break;
  case 2:
    mFeedback = 0.97 * v;
    break;
  case 3:
    mSections = kSectionCounts[static_cast<std::size_t>(UnitToChoice(v, 3))];
    break;
  case 4:
    mCenterHz = 200.0 * std::pow(20.0, v);
    break;
  case 5:
    mLfo.SetStereo(RoundHalfAway(v) > 0.0);
    break;
  case 6:
    mMix = v;
    break;
  case 7:
    mQ = 0.5 * std::pow(8.0, v);
    break;
  default:
    break;
  }
}

double Phaser::SweepHz(double lfo) const
{
  // At a 700 Hz centre with depth 1 and lfo 1 this gives 700 x 8 = 5600 Hz.
  return std::clamp(mCenterHz * std::exp2(3.0 * mDepth * lfo), 20.0, 0.45 * mSampleRate);
}

double Phaser::ProcessChannel(Channel& c, double lfo, double input) noexcept
{
  const double w = kTwoPi * SweepHz(lfo) / mSampleRate;
  // Example: Q 0.5 at 1000 Hz and 48 kHz gives w ≈ 0.131, alpha ≈ 0.1305 and a ≈ 0.769. Alpha
  // stays positive below pi, so a stays within -1..1.
  const double alpha = std::sin(w) / (2.0 * mQ);
  const double a = (1.0 - alpha) / (1.0 + alpha);
  const double b = -(1.0 + a) * std::cos(w);

  // The feedback path takes the previous sample's cascade output through a one-pole high-pass and
  // then a one-pole low-pass before it recirculates.
  const double o = c.lastOutput;
  c.hpOut = FlushDenormal(mHighpass * c.hpOut + (o - c.hpIn));
  c.hpIn = o;
  c.lowpass = FlushDenormal(c.lowpass + mLowpass * (c.hpOut - c.lowpass));

  double x = FastTanh(c.lowpass * mFeedback) + input;
  for (int i = 0; i < mSections; ++i)
  {
    Section& s = c.sections[static_cast<std::size_t>(i)];
    const double y = FlushDenormal(a * x + b * s.x1 + s.x2 - b * s.y1 - a * s.y2);
    s.x2 = s.x1;
    s.x1 = x;
    s.y2 = s.y1;
    s.y1 = y;
    x = y;
  }
  c.lastOutput = x;
  return x;
}

void Phaser::Process(double& left, double& right) noexcept
{
  // A non-finite sample from upstream must not settle in the sections.
  const double pL = ProcessChannel(mChannels[0], mLfo.Next(0), std::isfinite(left) ? left : 0.0);
  const double pR = ProcessChannel(mChannels[1], mLfo.Next(1), std::isfinite(right) ? right : 0.0);
  // Mix 1 gives (phased + dry) / 2, which cancels where the cascade is out of phase. Mix 0 gives
  // the dry sample.
  left = (pL + left) * 0.5 * mMix + (1.0 - mMix) * left;
  right = (pR + right) * 0.5 * mMix + (1.0 - mMix) * right;
}

} // namespace odl::dsp
