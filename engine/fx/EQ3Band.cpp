/*
 * Runs a stereo three-band EQ as a cascade of biquad sections: low-shelf sections, one peak
 * section, then high-shelf sections, run in array order on both channels each sample. Each gain or
 * frequency setter redesigns only its own band's sections. Prepare designs all of them for the new
 * rate and clears the histories. Every shelf section is designed for a third of its band's gain in
 * dB.
 */
#include "engine/fx/EQ3Band.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace odl::dsp
{

double EQ3Band::GainDbForValue(double v)
{
  const double u = ClampUnit(v);
  // Maps 0 to -36 dB, 0.25 to -18 dB, 0.5 to 0 dB and 1 to +12 dB.
  return u < 0.5 ? -36.0 * (1.0 - 2.0 * u) : 24.0 * (u - 0.5);
}

void EQ3Band::Section::Run(double& left, double& right)
{
  const double yL = b0 * left + b1 * x1L + b2 * x2L - a1 * y1L - a2 * y2L;
  const double yR = b0 * right + b1 * x1R + b2 * x2R - a1 * y1R - a2 * y2R;
  x2L = x1L;
  x1L = left;
  x2R = x1R;
  x1R = right;
  y2L = y1L;
  y2R = y1R;
  // The recursion decays towards zero in silence; flushing keeps it out of
  // the subnormal range.
  y1L = FlushDenormal(yL);
  y1R = FlushDenormal(yR);
  left = yL;
  right = yR;
}

void EQ3Band::Section::Clear()
{
  x1L = x2L = y1L = y2L = 0.0;
  x1R = x2R = y1R = y2R = 0.0;
}

double EQ3Band::DesignFrequencyHz(double hz) const
{
  // Below 22.2 Hz of sample rate the two bounds cross; the upper one wins, as
  // a design frequency at or above Nyquist would put the poles on the unit
  // circle.
  return std::min(std::max(hz, 10.0), 0.45 * mSampleRate);
}

void EQ3Band::UpdateLowShelf()
{
  const double w = 2.0 * std::numbers::pi * DesignFrequencyHz(mLowFreqHz) / mSampleRate;
  // Here k is 2 sqrt(a) alpha with Q = 1/sqrt2. Every low-shelf section gets the same
  // coefficients, so a0 is computed once.
  const double a = std::pow(10.0, (mLowGainDb / 3.0) / 40.0);
  const double cw = std::cos(w);
  const double k = 2.0 * std::sqrt(a) * std::sin(w) / std::numbers::sqrt2;
  const double a0 = (a + 1.0) + (a - 1.0) * cw + k;
  for (int i = 0; i < kShelfSections; ++i)
  {
    Section& s = mSections[i];
    s.b0 = a * ((a + 1.0) - (a - 1.0) * cw + k) / a0;
    s.b1 = 2.0 * a * ((a - 1.0) - (a + 1.0) * cw) / a0;
    s.b2 = a * ((a + 1.0) - (a - 1.0) * cw - k) / a0;
    s.a1 = -2.0 * ((a - 1.0) + (a + 1.0) * cw) / a0;
    s.a2 = ((a + 1.0) + (a - 1.0) * cw - k) / a0;
  }
}

void EQ3Band::UpdatePeak()
{
  const double w = 2.0 * std::numbers::pi * DesignFrequencyHz(mMidFreqHz) / mSampleRate;
  const double a = std::pow(10.0, mMidGainDb / 40.0);
  const double alpha = std::sin(w) / 2.0; // Q = 1
  const double d = 1.0 + alpha / a;
  Section& s = mSections[kPeakSection];
  s.b0 = (1.0 + alpha * a) / d;
  s.b1 = -2.0 * std::cos(w) / d;
  // In the peaking form the first feedback coefficient equals the first feedforward one.
  s.a1 = s.b1;
  s.b2 = (1.0 - alpha * a) / d;
  s.a2 = (1.0 - alpha / a) / d;
}

void EQ3Band::UpdateHighShelf()
{
  const double w = 2.0 * std::numbers::pi * DesignFrequencyHz(mHighFreqHz) / mSampleRate;
  const double a = std::pow(10.0, (mHighGainDb / 3.0) / 40.0);
  const double cw = std::cos(w);
  const double k = 2.0 * std::sqrt(a) * std::sin(w) / std::numbers::sqrt2;
  const double a0 = (a + 1.0) - (a - 1.0) * cw + k;
  // The high shelves are the sections after the peak.
  for (int i = kPeakSection + 1; i < kSectionCount; ++i)
  {
    Section& s = mSections[i];
    s.b0 = a * ((a + 1.0) + (a - 1.0) * cw + k) / a0;
    s.b1 = -2.0 * a * ((a - 1.0) + (a + 1.0) * cw) / a0;
    s.b2 = a * ((a + 1.0) + (a - 1.0) * cw - k) / a0;
    s.a1 = 2.0 * ((a - 1.0) - (a + 1.0) * cw) / a0;
    s.a2 = ((a + 1.0) - (a - 1.0) * cw - k) / a0;
  }
}

void EQ3Band::Prepare(double sampleRate)
{
  mSampleRate = sampleRate > 0.0 ? sampleRate : 48000.0;
  UpdateLowShelf();
  UpdatePeak();
  UpdateHighShelf();
  Reset();
}

void EQ3Band::Reset() noexcept
{
  // Only the histories are cleared; the coefficients stay as designed.
  for (Section& s : mSections)
    s.Clear();
}

void EQ3Band::SetTempo(double) {}

void EQ3Band::SetParam(unsigned index, double value)
{
  const double v = ClampUnit(value);
  switch (index)
  {
  case 0:
    mLowGainDb = GainDbForValue(v);
    UpdateLowShelf();
    break;
  case 1:
    // Ranges from 50 to 500 Hz.
    mLowFreqHz = 50.0 * std::pow(10.0, v);
    UpdateLowShelf();
    break;
  case 2:
    mMidGainDb = GainDbForValue(v);
    UpdatePeak();
    break;
  case 3:
    // Ranges from 200 to 5000 Hz.
    mMidFreqHz = 200.0 * std::pow(25.0, v);
    UpdatePeak();
    break;
  case 4:
    mHighGainDb = GainDbForValue(v);
    UpdateHighShelf();
    break;
  case 5:
    // Ranges from 2 to 12 kHz.
    mHighFreqHz = 2000.0 * std::pow(6.0, v);
    UpdateHighShelf();
    break;
  default:
    break;
  }
}

void EQ3Band::Process(double& left, double& right) noexcept
{
  // A non-finite sample would stick in the histories for good; it is heard
  // as silence instead.
  double l = std::isfinite(left) ? left : 0.0;
  double r = std::isfinite(right) ? right : 0.0;
  // Each section's output feeds the next one, for both channels at once.
  for (Section& s : mSections)
    s.Run(l, r);
  left = l;
  right = r;
}

} // namespace odl::dsp
