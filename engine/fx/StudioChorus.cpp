/*
 * Runs each channel through an 80 Hz high-pass, a 9 kHz low-pass and an envelope-driven compressor
 * into its own line, reads it back at a triangle-modulated delay, then expands and low-passes the
 * read. UpdateCoefficients holds the rate-dependent poles and UpdateMode the mode's delay, depth,
 * LFO step and wet gain. The wet pair goes through a mid/side matrix and is added to the dry
 * input.
 */
#include "engine/fx/StudioChorus.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace odl::dsp
{

namespace
{

struct ModeValues
{
  double delaySeconds;
  double depthSeconds;
  double rateHz;
  double wetDb;
};

// Per mode: base delay and depth in seconds, LFO rate and wet level; at 48 kHz mode 0 gives 480
// samples swung by 96, with a wet gain of about 0.316.
constexpr std::array<ModeValues, 4> kModes{{
    {0.01, 0.002, 0.25, -10.0},
    {0.0075, 0.0025, 0.25, -10.0},
    {0.0075, 0.0015, 0.5, -10.0},
    {0.0075, 0.0015, 0.5, -5.5},
}};

// The compander's fixed curve: compression before the line, expansion after.
constexpr double kCompanderGain = 1.18;
constexpr double kCompanderSlope = 1.6;

} // namespace

StudioChorus::StudioChorus()
{
  mWetGain = std::pow(10.0, kModes[0].wetDb / 20.0);
  UpdateCoefficients();
}

void StudioChorus::Prepare(double sampleRate)
{
  mSampleRate = sampleRate > 0.0 && std::isfinite(sampleRate) ? sampleRate : 48000.0;
  UpdateCoefficients();
  UpdateMode();
  Reset();
}

void StudioChorus::Reset() noexcept
{
  for (Channel& c : mChannels)
  {
    c.line.fill(0.0);
    c.writeIndex = 0;
    c.hpIn = c.hpOut = c.preLowpass = c.outLowpass = c.envelope = 0.0;
  }
  mPhase = 0.0;
}

void StudioChorus::SetParam(unsigned index, double value)
{
  const double v = ClampUnit(value);
  switch (index)
  {
  case 0:
    mMode = UnitToChoice(v, 3);
    UpdateMode();
    break;
  case 1:
    mWidth = 2.0 * v;
    break;
  default:
    break;
  }
}

void StudioChorus::UpdateCoefficients()
{
  mHighpass = PoleForCutoff(80.0, mSampleRate);
  mLowpass = LowpassCoefficient(9000.0, mSampleRate);
  mAttack = PoleForTimeConstant(0.003 * mSampleRate);
  mRelease = PoleForTimeConstant(0.09 * mSampleRate);
}

void StudioChorus::UpdateMode()
{
  const ModeValues& m = kModes[static_cast<std::size_t>(std::clamp(mMode, 0, 3))];
  // The base delay is held inside the line so that very high rates cannot
  // read outside it; the depth then shrinks to what is left.
  const double maxDelay = static_cast<double>(kLineSize - 4);
  // At 48 kHz mode 0 gives 480 and 96. At a rate high enough that 10 ms exceeds 4092 samples, the
  // base sits at 4092 and the depth is 0.
  mBaseDelaySamples = std::min(mSampleRate * m.delaySeconds, maxDelay);
  mDepthSamples = std::min(std::max(maxDelay - mBaseDelaySamples, 0.0), mSampleRate * m.depthSeconds);
  mPhaseIncrement = kTwoPi * m.rateHz / mSampleRate;
  mWetGain = std::pow(10.0, m.wetDb / 20.0);
}

double StudioChorus::ProcessChannel(Channel& c, double x, double delaySamples) const noexcept
{
  const double y = FlushDenormal(mHighpass * (c.hpOut + x - c.hpIn));
  c.hpIn = x;
  c.hpOut = y;
  c.preLowpass = FlushDenormal(c.preLowpass + mLowpass * (y - c.preLowpass));
  const double l = c.preLowpass;
  const double level = std::fabs(l);
  const double k = level > c.envelope ? mAttack : mRelease;
  c.envelope = FlushDenormal((1.0 - k) * level + k * c.envelope);
  // The write divides by sqrt(1 + 1.6 env) and the output multiplies by the current factor; at env
  // 0 both are 1 and the 1.18 gain cancels out, while at env 1 the factor is about 1.61.
  const double companding = std::sqrt(1.0 + kCompanderSlope * c.envelope);

  const auto w = static_cast<std::size_t>(c.writeIndex);
  c.line[w] = l * kCompanderGain / companding;

  // The read comes after the write but at least 1 sample back, so it never returns the sample just
  // stored; negative positions wrap by the line size.
  double position = static_cast<double>(c.writeIndex) - std::max(1.0, delaySamples);
  if (position < 0.0)
    position += kLineSize;
  const int i = static_cast<int>(position) & (kLineSize - 1);
  const double f = position - std::floor(position);
  const double read =
      (1.0 - f) * c.line[static_cast<std::size_t>(i)] + f * c.line[static_cast<std::size_t>((i + 1) & (kLineSize - 1))];
  c.writeIndex = (c.writeIndex + 1) & (kLineSize - 1);

  c.outLowpass = FlushDenormal(c.outLowpass + mLowpass * (read - c.outLowpass));
  return c.outLowpass * companding / kCompanderGain;
}

void StudioChorus::Process(double& left, double& right) noexcept
{
  // Triangle of the phase: 0 at 0, +1 at pi/2, -1 at 3 pi/2; the right channel takes -t.
  const double t = std::asin(std::sin(mPhase)) * (2.0 / std::numbers::pi);
  mPhase += mPhaseIncrement;
  if (mPhase >= kTwoPi)
    mPhase -= kTwoPi;

  // A non-finite sample from upstream must not settle in the lines and filters.
  const double gL = ProcessChannel(mChannels[0], std::isfinite(left) ? left : 0.0, ChannelDelaySamples(t));
  const double gR = ProcessChannel(mChannels[1], std::isfinite(right) ? right : 0.0, ChannelDelaySamples(-t));

  // Width 0 leaves a mono wet signal. The dry term is the sample as received, not the sanitised
  // copy.
  const double mid = (gL + gR) * 0.5 * 0.8;
  const double side = (gL - gR) * 0.5 * mWidth * 1.8;
  left = (mid + side) * mWetGain + left;
  right = (mid - side) * mWetGain + right;
}

} // namespace odl::dsp
