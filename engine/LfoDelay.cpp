/*
 * Keeps the delay in samples and the fade step that Tick uses, both derived from mRateHz; this is
 * why Prepare re-applies the delay. Trigger starts each note at level 0 with a full countdown.
 */
#include "engine/LfoDelay.h"

#include <algorithm>
#include <cmath>

namespace odl::dsp
{

void LfoDelay::Prepare(double rateHz)
{
  mRateHz = rateHz > 0.0 ? rateHz : 48000.0;
  SetDelay(mDelayMs);
  mLevel = 1.0;
  mCountdown = 0.0;
}

void LfoDelay::SetDelay(double ms)
{
  mDelayMs = std::isnan(ms) ? 0.0 : std::clamp(ms, 0.0, 10000.0);
  // For example, 250 ms at 48000 Hz gives 12000 samples.
  mDelaySamples = mRateHz * mDelayMs / 1000.0;
  // The fade-in lasts 450 ms whatever the delay.
  mFadeIncrement = mDelayMs > 0.0 ? 1.0 / (mRateHz * 0.45) : 1.0;
}

void LfoDelay::Trigger()
{
  if (mDelayMs > 0.0)
  {
    mLevel = 0.0;
    mCountdown = mDelaySamples;
  }
  else
  {
    mLevel = 1.0;
    mCountdown = 0.0;
  }
}

void LfoDelay::Reset() noexcept
{
  mCountdown = 0.0;
  mLevel = 1.0;
}

} // namespace odl::dsp
