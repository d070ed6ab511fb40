#pragma once
// Signals and acoustic measurements for the reverb tests: seeded noise, an
// octave band-pass and the decay time from Schroeder's backward integration.

#include <cmath>
#include <cstdint>
#include <memory>
#include <numbers>
#include <vector>

#include "engine/fx/Reverb.h"

namespace odl::test
{

// Uniform white noise in -1..1 from a seeded 64-bit generator (splitmix64),
// the same sequence on every platform.
class ReverbNoise
{
public:
  explicit ReverbNoise(std::uint64_t seed)
      : mState(seed)
  {
  }
  double Next()
  {
    std::uint64_t z = (mState += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    z ^= z >> 31;
    return static_cast<double>(z >> 11) * (2.0 / 9007199254740992.0) - 1.0;
  }

private:
  std::uint64_t mState;
};

// Band-pass biquad (constant 0 dB peak gain), Q = sqrt(2) for one octave.
class OctaveBandPass
{
public:
  OctaveBandPass(double centreHz, double sampleRate)
  {
    const double w = 2.0 * std::numbers::pi * centreHz / sampleRate;
    const double alpha = std::sin(w) / (2.0 * std::numbers::sqrt2);
    const double a0 = 1.0 + alpha;
    mB0 = alpha / a0;
    mB2 = -alpha / a0;
    mA1 = -2.0 * std::cos(w) / a0;
    mA2 = (1.0 - alpha) / a0;
  }
  double Process(double x)
  {
    const double y = mB0 * x + mB2 * mX2 - mA1 * mY1 - mA2 * mY2;
    mX2 = mX1;
    mX1 = x;
    mY2 = mY1;
    mY1 = y;
    return y;
  }

private:
  double mB0 = 0.0, mB2 = 0.0, mA1 = 0.0, mA2 = 0.0;
  double mX1 = 0.0, mX2 = 0.0, mY1 = 0.0, mY2 = 0.0;
};

// T30: the time the backward-integrated energy takes from -5 dB to -35 dB,
// extrapolated to 60 dB (ISO 3382). Returns -1 when the curve never gets there.
inline double DecayTimeT30(const std::vector<double>& energy, double sampleRate)
{
  std::vector<double> remaining(energy.size() + 1, 0.0);
  for (std::size_t i = energy.size(); i-- > 0;)
    remaining[i] = remaining[i + 1] + energy[i];
  const double total = remaining[0];
  if (!(total > 0.0))
    return -1.0;
  std::size_t start = 0;
  for (std::size_t i = 0; i < energy.size(); ++i)
  {
    const double db = 10.0 * std::log10(remaining[i] / total);
    if (start == 0 && db < -5.0)
      start = i;
    if (db < -35.0)
      return 2.0 * static_cast<double>(i - start) / sampleRate;
  }
  return -1.0;
}

// The normalised Decay value (P2) for a time in seconds: 0.3 x 33.33^v.
inline double DecayValueFor(double seconds)
{
  return std::log(seconds / 0.3) / std::log(33.333333333333336);
}

// A reverb on the heap (it holds megabytes of lines), set up the way the
// plug-in does at a sample-rate setup: values, Prepare, the values again (so
// the ones converted with the rate follow it). No crossfade is running.
inline std::unique_ptr<odl::dsp::Reverb> MakeReverb(const std::vector<double>& params, double sampleRate = 48000.0)
{
  auto reverb = std::make_unique<odl::dsp::Reverb>();
  for (std::size_t i = 0; i < params.size(); ++i)
    reverb->SetParam(static_cast<unsigned>(i), params[i]);
  reverb->Prepare(sampleRate);
  for (std::size_t i = 0; i < params.size(); ++i)
    reverb->SetParam(static_cast<unsigned>(i), params[i]);
  return reverb;
}

} // namespace odl::test
