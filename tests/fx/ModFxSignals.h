#pragma once
// Signals and measurements shared by the effect tests: seeded
// noise, steady-state sine gain and a zero-crossing frequency counter.

#include <cmath>
#include <cstdint>
#include <numbers>
#include <vector>

#include "engine/fx/EffectBase.h"

namespace odl::test
{

// Deterministic white noise in -1..1 (xorshift), the same sequence for a seed.
class TestNoise
{
public:
  explicit TestNoise(std::uint64_t seed)
      : mState(seed ? seed : 0x9E3779B97F4A7C15ull)
  {
  }
  double Next()
  {
    mState ^= mState << 13;
    mState ^= mState >> 7;
    mState ^= mState << 17;
    return static_cast<double>(mState >> 11) * (2.0 / 9007199254740992.0) - 1.0;
  }

private:
  std::uint64_t mState;
};

struct StereoRun
{
  std::vector<double> left;
  std::vector<double> right;
};

// Runs `count` samples of seeded noise (independent channels) through fx.
inline StereoRun RunNoise(odl::dsp::EffectBase& fx, int count, std::uint64_t seed, double amplitude = 0.5)
{
  TestNoise noise(seed);
  StereoRun run;
  run.left.resize(static_cast<std::size_t>(count));
  run.right.resize(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i)
  {
    double l = amplitude * noise.Next();
    double r = amplitude * noise.Next();
    fx.Process(l, r);
    run.left[static_cast<std::size_t>(i)] = l;
    run.right[static_cast<std::size_t>(i)] = r;
  }
  return run;
}

// Ratio of output to input RMS for a unit sine at hz fed to both channels,
// measured on the left output after `settle` samples over `measure` samples.
inline double SineGain(odl::dsp::EffectBase& fx, double hz, double sampleRate, int settle, int measure)
{
  const double w = 2.0 * std::numbers::pi * hz / sampleRate;
  double sumOut = 0.0;
  double sumIn = 0.0;
  for (int n = 0; n < settle + measure; ++n)
  {
    const double x = std::sin(w * n);
    double l = x;
    double r = x;
    fx.Process(l, r);
    if (n >= settle)
    {
      sumOut += l * l;
      sumIn += x * x;
    }
  }
  return std::sqrt(sumOut / sumIn);
}

// Mean frequency of a signal from its upward zero crossings (interpolated
// between samples), in cycles per sample; 0 with fewer than two crossings.
inline double ZeroCrossingFrequency(const std::vector<double>& x, std::size_t from)
{
  double first = -1.0;
  double last = -1.0;
  long crossings = 0;
  for (std::size_t i = from + 1; i < x.size(); ++i)
  {
    if (x[i - 1] < 0.0 && x[i] >= 0.0)
    {
      const double t = static_cast<double>(i - 1) + x[i - 1] / (x[i - 1] - x[i]);
      if (first < 0.0)
        first = t;
      last = t;
      ++crossings;
    }
  }
  if (crossings < 2)
    return 0.0;
  return static_cast<double>(crossings - 1) / (last - first);
}

} // namespace odl::test
