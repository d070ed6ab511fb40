#pragma once
// Per-note delay and 450 ms linear fade-in of LFO-1's pitch and cutoff depth.

namespace odl::dsp
{

class LfoDelay
{
public:
  // Rates not above 0 count as 48000. Re-applies the delay; level 1, countdown 0.
  void Prepare(double rateHz);
  // Clamped 0..10000 ms.
  void SetDelay(double ms);
  // At note-on: starts the delay (or full depth at once when there is none).
  void Trigger();
  // Depth factor 0..1 for this sample.
  double Tick();
  // Countdown 0, level 1.
  void Reset() noexcept;

  double Level() const { return mLevel; }
  double DelayMs() const { return mDelayMs; }

private:
  double mRateHz = 48000.0;
  double mDelayMs = 0.0;
  double mDelaySamples = 0.0;
  double mFadeIncrement = 1.0;
  double mCountdown = 0.0;
  double mLevel = 1.0;
};

inline double LfoDelay::Tick()
{
  if (mLevel >= 1.0)
    return 1.0;
  if (mCountdown > 0.0)
  {
    mCountdown -= 1.0;
    return mLevel;
  }
  mLevel += mFadeIncrement;
  if (mLevel > 1.0)
  {
    mLevel = 1.0;
    return 1.0;
  }
  return mLevel;
}

} // namespace odl::dsp
