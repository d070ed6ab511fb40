#include "core/OutputFade.h"

#include <algorithm>

namespace odl
{

void OutputFade::Start(int32_t samples)
{
  if (samples < 1)
    return;
  uint64_t cur = mState.load(std::memory_order_acquire);
  while (Unpack(cur).remaining < samples)
  {
    if (mState.compare_exchange_weak(cur, Pack({samples, samples}), std::memory_order_acq_rel))
      return;
  }
}

bool OutputFade::Silent() const
{
  const State s = Unpack(mState.load(std::memory_order_acquire));
  if (s.remaining <= 0 || s.length <= 0)
    return false;
  const int32_t q = s.length / 4 < 2 ? 1 : s.length / 4;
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
      int32_t q = s.length / 4;
      if (q < 2)
        q = 1;
      const int32_t e = s.length - s.remaining;
      if (e < q)
        f = 1.0 - static_cast<double>(e) / q;
      else if (e >= s.length - q)
        f = 1.0 - static_cast<double>(s.remaining) / q;
      else
        f = 0.0;
      next.remaining = s.remaining - 1;
    }
    if (mState.compare_exchange_weak(cur, Pack(next), std::memory_order_acq_rel))
      return std::clamp(f, 0.0, 1.0);
  }
}

} // namespace odl
