#pragma once
// Band-limited audio oscillator: triangle with smoothed corners and added
// harmonics, PolyBLEP sawtooth and pulse, square, and a coloured noise. Hard sync
// with step correction and a short decaying offset after each sync reset.

#include "engine/Biquad.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>

namespace odl::dsp
{

class Oscillator
{
public:
  static constexpr std::uint8_t kTriangle = 0;
  static constexpr std::uint8_t kSawtooth = 1;
  static constexpr std::uint8_t kPulse = 2;
  static constexpr std::uint8_t kSquare = 3;
  static constexpr std::uint8_t kNoise = 4;

  // Prepared for 48000 Hz.
  Oscillator() { Prepare(48000.0); }

  // Rates not above 0 count as 48000. Keeps the frequency, redesigns the noise
  // sections and clears like Reset; the noise registers keep running.
  void Prepare(double rateHz);
  // Clears phase, flags and states; the noise registers and the triangle cache stay.
  void Reset() noexcept;
  // Negative frequencies run the phase backwards; limited to +-rate/2.
  void SetFrequency(double hz);
  // The increment SetFrequency would store (VoiceLanes::Increment computes it).
  void SetIncrement(double increment) { mIncrement = increment; }
  void SetPhase(double x);
  void SetPulseWidth(double width) { mPulseWidth = std::isnan(width) ? 0.5 : std::clamp(width, 0.0, 1.0); }
  void SetWaveform(std::uint8_t waveform) { mWaveform = waveform; }

  double Tick();
  // In the noise waveform returns the shared noise sample instead of its own.
  double TickWithNoise(double noise)
  {
    if (mWaveform != kNoise)
      return Tick();
    mLastOutput = noise;
    mWrapped = false;
    mSyncPending = false;
    return noise;
  }
  // Resets the phase as if it had wrapped f (0..1) of a sample ago.
  void HardSync(double f);

  std::uint8_t Waveform() const { return mWaveform; }
  double PulseWidth() const { return mPulseWidth; }
  bool Wrapped() const { return mWrapped; }
  double Phase() const { return mPhase; }
  double PreviousPhase() const { return mPrevPhase; }
  double Increment() const { return mIncrement; }

  // Fractional part in [0, 1): a tiny negative x would otherwise round up to 1.
  // Always inlined: the AVX2 oscillator lanes use it, and no out-of-line copy
  // compiled for AVX2 may stand in for the others' calls.
  [[gnu::always_inline]] static double Wrap01(double x)
  {
    double r = x - std::floor(x);
    if (r >= 1.0)
      r = 0.0;
    return r;
  }

  // A sawtooth, pulse or square without a sync reset pending and without its
  // transient running: what OscillatorLanes::Tick computes.
  bool IsPlain() const
  {
    return (mWaveform == kSawtooth || mWaveform == kPulse || mWaveform == kSquare) && !mSyncPending &&
           !(mTransientN < mTransientEnd);
  }
  // The state after OscillatorLanes::Tick rendered this oscillator's last
  // samples (pulse width as the voice last set it).
  void SetLaneState(double phase, double previousPhase, bool wrapped, double lastOutput, double increment)
  {
    mPhase = phase;
    mPrevPhase = previousPhase;
    mWrapped = wrapped;
    mLastOutput = lastOutput;
    mIncrement = increment;
  }
  double LastOutput() const { return mLastOutput; }
  double RateHz() const { return mRateHz; }

private:
  // Step correction of a unit jump at phase 0 (t the phase, dt the increment).
  static double PolyBlep(double t, double dt)
  {
    if (!(dt > 0.0))
      return 0.0;
    if (t < dt)
    {
      const double x = t / dt;
      return 2.0 * x - x * x - 1.0;
    }
    if (t > 1.0 - dt)
    {
      const double x = (t - 1.0) / dt;
      return x * x + 2.0 * x + 1.0;
    }
    return 0.0;
  }
  double TickTriangle(double p, double dt);
  double TickPulse(double p, double dt, double width) const;
  double TickNoise();
  double NaiveValue(double b) const;
  void UpdateTriangleHarmonics(double dt);
  void DesignNoiseSections();
  void ClearStates();

  double mRateHz = 48000.0;
  double mPhase = 0.0;
  double mIncrement = 0.0;
  double mPulseWidth = 0.5;
  std::uint8_t mWaveform = kSawtooth;
  bool mWrapped = false;
  double mLastOutput = 0.0;
  double mPrevPhase = 0.0;
  bool mSyncPending = false;
  double mSyncValue = 0.0;
  double mTransientN = 1e9;
  double mTransientTau = 4.0 * 48000.0 / 96000.0;
  double mTransientEnd = 8.0 * mTransientTau; // the start transient lasts 8 time constants

  // Triangle harmonics: weights of K = 2..14 and the Chebyshev sum as a polynomial in cos.
  std::array<double, 13> mTriWeights{};
  std::array<double, 15> mTriPoly{};
  bool mTriHasHarmonics = false;
  double mTriCachedIncrement = -1.0;

  // Noise generator.
  std::uint32_t mNoiseReg = 0xACE1u;
  double mNoiseClockPhase = 0.0;
  double mNoiseClockInc = 1.0;
  double mNoiseHeld = 0.0;
  double mWobblePhase = 0.0;
  double mWobbleInc = 29.3 / 48000.0;
  std::uint8_t mWobbleReg = 0x77u;
  double mWobbleLevel = 0.5;
  double mAmplitude = 0.0;
  double mAmplitudeCoef = 0.0;
  double mNoiseGain = 0.0;
  std::array<Biquad, 3> mColour{};
  std::uint32_t mRumbleReg = 0x123456u;
  double mRumblePhase = 0.0;
  double mRumbleInc = 1000.0 / 48000.0;
  double mRumbleValue = 0.0;
  std::array<Biquad, 2> mRumbleFilter{};
  double mOutputCoef = 0.0;
  double mOutputState = 0.0;
};

// Per sample, so defined here where the voice can inline it.
[[gnu::always_inline]] inline double Oscillator::Tick()
{
  if (mWaveform == kNoise)
  {
    mWrapped = false;
    mSyncPending = false;
    mLastOutput = TickNoise();
    return mLastOutput;
  }

  const double p = mPhase;
  const double dt = std::fabs(mIncrement);
  double out = 0.0;
  double endValue = 0.0;
  // The sawtooth, the usual waveform, first.
  if (mWaveform == kSawtooth)
  {
    out = 2.0 * p - 1.0 - PolyBlep(p, dt);
    endValue = 1.0;
  }
  else if (mWaveform == kPulse)
  {
    out = TickPulse(p, dt, mPulseWidth);
    endValue = -1.0;
  }
  else if (mWaveform == kSquare)
  {
    out = TickPulse(p, dt, 0.5);
    endValue = -1.0;
  }
  else if (mWaveform == kTriangle)
  {
    out = TickTriangle(p, dt);
    endValue = -1.0;
  }

  // The waveform's own step correction assumed a jump from its end-of-cycle
  // value; a sync reset jumps from wherever the slave was.
  if (mSyncPending && dt > 0.0)
    out += PolyBlep(p, dt) * (endValue - mSyncValue) * 0.5;
  mSyncPending = false;

  if (mTransientN < mTransientEnd)
  {
    out -= 1.2 * std::exp(-mTransientN / mTransientTau);
    mTransientN += 1.0;
  }

  mPrevPhase = p;
  double next = p + mIncrement;
  mWrapped = false;
  if (next >= 1.0 || next < 0.0)
  {
    next = Wrap01(next);
    mWrapped = true;
  }
  mPhase = next;
  mLastOutput = out;
  return out;
}

} // namespace odl::dsp
