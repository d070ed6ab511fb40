/*
 * Produces one LFO sample per Tick from a phase in [0, 1) that advances by a per-sample increment.
 * The random wave advances by its own increment and draws a new xorshift value each time its phase
 * wraps. Both frequencies are stored as increments over mRateHz, so Prepare must recover the old
 * frequency before it replaces the rate.
 */
#include "engine/Lfo.h"

#include <algorithm>
#include <cmath>

namespace odl::dsp
{

namespace
{

double ClampHz(double hz, double lo, double hi)
{
  return std::isnan(hz) ? lo : std::clamp(hz, lo, hi);
}

} // namespace

void Lfo::Prepare(double rateHz)
{
  const double rate = rateHz > 0.0 ? rateHz : 48000.0;
  // Recovers the frequency from the old increment and rate. For example, 0.0001 at 48000 Hz is 4.8
  // Hz, which is stored as 0.00005 at 96000 Hz.
  const double hz = ClampHz(mIncrement * mRateHz, 0.02, 64.0);
  mRateHz = rate;
  mIncrement = hz / rate;
  mRandomRateHz = ClampHz(mRandomRateHz, 0.02, 250.0);
  mRandomIncrement = mRandomRateHz / rate;
  mPhase = 0.0;
  mPrevPhase = 0.0;
  mRandomValue = 0.0;
}

void Lfo::SetRate(double hz)
{
  mIncrement = ClampHz(hz, 0.02, 64.0) / mRateHz;
}

void Lfo::SetRandomRate(double hz)
{
  mRandomRateHz = ClampHz(hz, 0.02, 250.0);
  mRandomIncrement = mRandomRateHz / mRateHz;
}

void Lfo::StepRandom()
{
  std::uint32_t x = mRandomState;
  x ^= x << 13;
  x ^= x >> 17;
  x ^= x << 5;
  mRandomState = x;
  // x / 2^31 lies in 0..2, so the value runs from -1 up to just under 1.
  mRandomValue = static_cast<double>(x) * (1.0 / 2147483648.0) - 1.0;
}

double Lfo::Tick()
{
  mPrevPhase = mPhase;
  mPhase += mWave == kRandom ? mRandomIncrement : mIncrement;
  if (mPhase >= 1.0 || mPhase < 0.0)
  {
    // Handles steps past either end; for example, -0.25 becomes 0.75. The second check catches a
    // result that rounds up to 1.
    mPhase -= std::floor(mPhase);
    if (mPhase >= 1.0)
      mPhase = 0.0;
    if (mWave == kRandom)
      StepRandom();
  }
  const double p = mPhase;
  double value = 0.0;
  switch (mWave)
  {
  case kTriangle:
    value = p < 0.5 ? 4.0 * p - 1.0 : 3.0 - 4.0 * p;
    break;
  case kSawUp:
    value = 2.0 * p - 1.0;
    break;
  case kSawDown:
    value = 1.0 - 2.0 * p;
    break;
  case kSquare:
    value = p < 0.5 ? 1.0 : -1.0;
    break;
  case kRandom:
    value = mRandomValue;
    break;
  default:
    break;
  }
  return value;
}

void Lfo::Restart()
{
  mPhase = 0.0;
  mPrevPhase = 0.0;
  StepRandom();
}

void Lfo::Reset() noexcept
{
  mPhase = 0.0;
  mPrevPhase = 0.0;
  mRandomValue = 0.0;
}

} // namespace odl::dsp
