#pragma once
// Plain benchmark counters with their unit in the name (ns_per_sample, not a
// rate flag that Google Benchmark would print as "1.2ks"): the loop's thread
// CPU time is measured here and divided out before the counter is set.

#include <benchmark/benchmark.h>

#include <ctime>

namespace odl::bench
{

// Thread CPU time in seconds.
inline double ThreadSeconds()
{
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

// Measures the benchmark loop: construct right before `for (auto _ : state)`,
// call Stop right after it.
class LoopTimer
{
public:
  LoopTimer()
      : mStart(ThreadSeconds())
  {
  }
  double Stop()
  {
    mSeconds = ThreadSeconds() - mStart;
    return mSeconds;
  }
  double Seconds() const { return mSeconds; }

private:
  double mStart;
  double mSeconds = 0.0;
};

// <name> = loop time / count in units of unitSeconds (1e-9 for a name that
// starts with ns_, 1e-6 for us_), and rt_factor = audio seconds rendered per
// CPU second when audioSeconds is above 0.
inline void SetTimeCounters(benchmark::State& state, const LoopTimer& timer, const char* name, double count,
                            double audioSeconds, double unitSeconds = 1e-9)
{
  const double s = timer.Seconds();
  if (count > 0.0)
    state.counters[name] = s / unitSeconds / count;
  if (audioSeconds > 0.0 && s > 0.0)
    state.counters["rt_factor"] = audioSeconds / s;
}

} // namespace odl::bench
