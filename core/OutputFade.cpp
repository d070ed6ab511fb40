/*
 * Drives an output fade held in one atomic word that packs a length and a count of remaining
 * samples. The gain falls to zero over the first quarter, stays silent, and rises again over the
 * last quarter. Start may replace a running fade and NextGain advances one sample per call; both
 * retry by compare-exchange, so neither loses the other's update.
 */
#include "core/OutputFade.h"

#include <algorithm>
#include <cmath>

namespace odl
{

namespace
{
int32_t Quarter(int32_t length)
{
  // Each ramp is at least one sample: a length of 8 gives 2, and a length of 7 gives 1.
  return length / 4 < 2 ? 1 : length / 4;
}
} // namespace

double OutputFade::GainAt(int32_t length, int32_t elapsed)
{
  const int32_t q = Quarter(length);
  double f = 0.0;
  // With length 8, the gains run 1, 0.5, then 0 for elapsed 2 to 5, then 0, 0.5.
  if (elapsed < q)
    f = 1.0 - static_cast<double>(elapsed) / q;
  else if (elapsed >= length - q)
    f = 1.0 - static_cast<double>(length - elapsed) / q;
  return std::clamp(f, 0.0, 1.0);
}

int32_t OutputFade::SilenceLeft(State s)
{
  // The samples left before the closing ramp begins.
  return s.remaining - Quarter(s.length);
}

void OutputFade::Start(int32_t samples)
{
  if (samples < 1)
    return;
  uint64_t cur = mState.load(std::memory_order_acquire);
  for (;;)
  {
    const State s = Unpack(cur);
    State next{samples, samples};
    if (s.remaining > 0 && s.length > 0)
    {
      // The gain the running fade gave last; the new fade takes over at the
      // first of its own samples that is no louder, so nothing jumps.
      const int32_t elapsed = s.length - s.remaining;
      const double last = elapsed > 0 ? GainAt(s.length, elapsed - 1) : 1.0;
      const int32_t q = Quarter(samples);
      // With q 100 and a last gain of 0.25, 75 samples are skipped, which lands on a gain of 0.25.
      const double into = std::ceil((1.0 - last) * q - 1e-9);
      next.remaining = samples - static_cast<int32_t>(std::clamp(into, 0.0, static_cast<double>(q)));
      // The running fade stays silent at least as long: it goes on.
      if (SilenceLeft(next) <= SilenceLeft(s))
        return;
    }
    if (mState.compare_exchange_weak(cur, Pack(next), std::memory_order_acq_rel))
      return;
  }
}

bool OutputFade::Silent() const
{
  const State s = Unpack(mState.load(std::memory_order_acquire));
  if (s.remaining <= 0 || s.length <= 0)
    return false;
  const int32_t q = Quarter(s.length);
  const int32_t e = s.length - s.remaining;
  return e >= q && e < s.length - q;
}

double OutputFade::NextGain()
{
  uint64_t cur = mState.load(std::memory_order_acquire);
  for (;;)
  {
    const State s = Unpack(cur);
    if (s.remaining <= 0)
      return 1.0;
    double f = 1.0;
    State next = s;
    if (s.length <= 0)
    {
      next.remaining = 0;
    }
    else
    {
      f = GainAt(s.length, s.length - s.remaining);
      next.remaining = s.remaining - 1;
    }
    if (mState.compare_exchange_weak(cur, Pack(next), std::memory_order_acq_rel))
      return f;
  }
}

} // namespace odl
