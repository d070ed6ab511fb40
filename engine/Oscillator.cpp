/*
 * Implements the scalar oscillator. Tick builds each sample from the current phase, applying
 * PolyBLEP or PolyBLAMP corrections, then advances the phase; the noise waveform uses TickNoise
 * instead. The triangle's added harmonics are cached as a Chebyshev polynomial that is rebuilt
 * only when a fade weight changes. HardSync records the slave's value at the reset so that the
 * next Tick can correct that jump, and it starts the decaying transient. The noise mixes three
 * shift-register generators: a per-sample noise, an amplitude wobble and a filtered low rumble.
 */
#include "engine/Oscillator.h"

#include "engine/BiquadDesign.h"
#include "engine/DspMath.h"

#include <algorithm>
#include <cmath>

namespace odl::dsp
{

namespace
{

// Added triangle harmonics K = 2..14 (amplitudes of cos(2 pi K p)).
constexpr std::array<double, 13> kTriangleHarmonics{0.0236,  -0.03,  0.0098,  -0.012, 0.0052,   -0.0057, 0.003,
                                                    -0.0034, 0.0022, -0.0023, 0.0015, -0.00145, 0.00095};

// Corner correction of a unit slope change; x in samples from the corner.
double PolyBlamp(double x)
{
  // The correction is nonzero only within one sample of the corner, and both halves meet at 1/12
  // when x is 0.
  if (x < -1.0 || x >= 1.0)
    return 0.0;
  if (x < 0.0)
  {
    const double y = x + 1.0;
    return y * y * y / 12.0;
  }
  const double y = 1.0 - x;
  return y * y * y / 12.0;
}

double Smoothstep(double y)
{
  return y * y * (3.0 - 2.0 * y);
}

// A harmonic at or below 0.38 cycles per sample keeps full weight, one at or above 0.47 is
// dropped, and the weight falls smoothly in between.
double HarmonicFade(double y)
{
  if (y <= 0.38)
    return 1.0;
  if (y >= 0.47)
    return 0.0;
  return 1.0 - Smoothstep((y - 0.38) / 0.09);
}

} // namespace

void Oscillator::Prepare(double rateHz)
{
  const double rate = rateHz > 0.0 ? rateHz : 48000.0;
  // Recovers the frequency from the old increment and rate, then limits it to the new Nyquist
  // range, so a change of rate keeps the pitch.
  const double hz = std::clamp(mIncrement * mRateHz, -0.5 * rate, 0.5 * rate);
  mRateHz = rate;
  mIncrement = hz / rate;
  mNoiseClockInc = 1.0;
  // The gain is 0.632 at 96000 Hz and about 0.447 at 48000 Hz.
  mNoiseGain = std::sqrt(rate / 96000.0) * 0.632;
  mWobbleInc = 29.3 / rate;
  mRumbleInc = 1000.0 / rate;
  // The time constant is 4 samples at 96000 Hz and 2 samples at 48000 Hz, so its length in seconds
  // stays the same.
  mTransientTau = 4.0 * rate / 96000.0;
  mTransientEnd = 8.0 * mTransientTau;
  const double dt = 1.0 / rate;
  // These are one-pole coefficients dt / (dt + RC). The 1 MHz output corner gives about 0.992 at
  // 48000 Hz.
  mAmplitudeCoef = dt / (dt + 1.0 / (kTwoPi * 1000.0));
  mOutputCoef = dt / (dt + 1.0 / (kTwoPi * 1000000.0));
  DesignNoiseSections();
  ClearStates();
}

void Oscillator::DesignNoiseSections()
{
  mColour[0].SetCoefficients(DesignLowShelf(62.0, 10.7, 0.94, mRateHz));
  mColour[1].SetCoefficients(DesignHighShelf(14678.61, -7.91, 0.799, mRateHz));
  mColour[2].SetCoefficients(DesignHighShelf(2931.0, -15.6, 0.53, mRateHz));
  mRumbleFilter[0].SetCoefficients(DesignLowPass(35.0, 5.0, mRateHz));
  mRumbleFilter[1].SetCoefficients(DesignPeaking(55.0, -3.0, 2.0, mRateHz));
}

void Oscillator::ClearStates()
{
  mPhase = 0.0;
  mPrevPhase = 0.0;
  // 1e9 lies past mTransientEnd, so no transient runs until HardSync sets this to 0.
  mTransientN = 1e9;
  mWrapped = false;
  mSyncPending = false;
  mSyncValue = 0.0;
  mLastOutput = 0.0;
  mNoiseClockPhase = 0.0;
  mNoiseHeld = 0.0;
  mWobblePhase = 0.0;
  mWobbleLevel = 0.5;
  mAmplitude = 0.0;
  mRumblePhase = 0.0;
  mRumbleValue = 0.0;
  for (Biquad& b : mColour)
    b.Reset();
  for (Biquad& b : mRumbleFilter)
    b.Reset();
  mOutputState = 0.0;
}

void Oscillator::Reset() noexcept
{
  ClearStates();
}

void Oscillator::SetFrequency(double hz)
{
  const double h = std::isnan(hz) ? 0.0 : std::clamp(hz, -0.5 * mRateHz, 0.5 * mRateHz);
  mIncrement = h / mRateHz;
}

void Oscillator::SetPhase(double x)
{
  mPhase = std::isfinite(x) ? Wrap01(x) : 0.0;
}

double Oscillator::TickPulse(double p, double dt, double width) const
{
  const double rise = PolyBlep(p, dt);
  double q = p - width;
  if (q < 0.0)
    q += 1.0;
  const double fall = PolyBlep(q, dt);
  double level = 1.0;
  // Narrow pulses lose level: the level is 0.59 at widths of 0.014 and below, and it rises
  // smoothly to 1 at 0.05.
  if (width < 0.05)
    level = 0.59 + 0.41 * Smoothstep(std::clamp((width - 0.014) / 0.036, 0.0, 1.0));
  // The naive pulse is +1 while the phase is below the width and -1 after it. The rise correction
  // smooths the upward jump at the wrap, and the subtracted fall correction smooths the downward
  // jump at the width.
  return (rise + (width > p ? 1.0 : -1.0) - fall) * level;
}

double Oscillator::TickTriangle(double p, double dt)
{
  double out = p < 0.5 ? 4.0 * p - 1.0 : 3.0 - 4.0 * p;
  // Corners only with a usable increment: at dt = 0 the divisions give NaN.
  if (dt > 0.0)
  {
    // u is the distance to the peak at 0.5, in samples. The slope changes by 8 per cycle there,
    // which is 8 dt per sample.
    const double u = (p - 0.5) / dt;
    if (u > -1.0 && u < 1.0)
      out -= PolyBlamp(u) * 8.0 * dt;
    // The trough lies at the wrap, so it is corrected from both sides: just after the wrap and
    // just before it.
    if (p < dt)
      out += PolyBlamp(p / dt) * 8.0 * dt;
    if (p > 1.0 - dt)
      out += PolyBlamp((p - 1.0) / dt) * 8.0 * dt;
  }

  // For a steady pitch, the fades are computed only once.
  if (dt != mTriCachedIncrement)
    UpdateTriangleHarmonics(dt);
  if (mTriHasHarmonics)
  {
    // Clenshaw sum of c_K T_K(cos w) = sum of c_K cos(K w), K = 2..14.
    const double c = std::cos(kTwoPi * p);
    double b1 = 0.0;
    double b2 = 0.0;
    // The coefficients at indices 0 and 1 are 0, so the k = 1 step only completes the recurrence.
    for (int k = 14; k >= 1; --k)
    {
      const double b0 = mTriPoly[static_cast<std::size_t>(k)] + 2.0 * c * b1 - b2;
      b2 = b1;
      b1 = b0;
    }
    out += c * b1 - b2 + mTriPoly[0];
  }
  return out;
}

void Oscillator::UpdateTriangleHarmonics(double dt)
{
  // A negative cached increment marks the first call, which forces a rebuild even though every
  // weight still equals its initial 0.
  const bool first = mTriCachedIncrement < 0.0;
  mTriCachedIncrement = dt;
  bool changed = first;
  for (std::size_t i = 0; i < mTriWeights.size(); ++i)
  {
    // Harmonic K = i + 2 sits at K dt cycles per sample; for example, at dt = 0.03 harmonic 14 is
    // at 0.42 and keeps a weight of about 0.58.
    const double w = HarmonicFade(static_cast<double>(i + 2) * dt);
    if (w != mTriWeights[i])
      changed = true;
    mTriWeights[i] = w;
  }
  if (!changed)
    return;
  mTriHasHarmonics = false;
  mTriPoly.fill(0.0);
  for (std::size_t i = 0; i < mTriWeights.size(); ++i)
  {
    mTriPoly[i + 2] = kTriangleHarmonics[i] * mTriWeights[i];
    if (mTriWeights[i] > 0.0)
      mTriHasHarmonics = true;
  }
}

double Oscillator::NaiveValue(double b) const
{
  switch (mWaveform)
  {
  case kTriangle:
    return b < 0.5 ? 4.0 * b - 1.0 : 3.0 - 4.0 * b;
  case kSawtooth:
    return 2.0 * b - 1.0;
  case kPulse:
    return b < mPulseWidth ? 1.0 : -1.0;
  case kSquare:
    return b < 0.5 ? 1.0 : -1.0;
  case kNoise:
    return mLastOutput;
  default:
    return 0.0;
  }
}

void Oscillator::HardSync(double f)
{
  const double frac = ClampUnit(f);
  // b is the phase the slave had reached at the master's wrap. For example, a previous phase of
  // 0.9, an increment of 0.05 and f = 0.4 give b = 0.93, and the new phase is 0.02.
  const double b = Wrap01(mPrevPhase + (1.0 - frac) * mIncrement);
  mSyncValue = NaiveValue(b);
  mPhase = Wrap01(frac * mIncrement);
  mTransientN = 0.0;
  mSyncPending = true;
}

double Oscillator::TickNoise()
{
  // With the clock increment at 1, the register shifts once per sample.
  mNoiseClockPhase += mNoiseClockInc;
  while (mNoiseClockPhase >= 1.0)
  {
    mNoiseClockPhase -= 1.0;
    const std::uint32_t out = mNoiseReg & 1u;
    mNoiseReg >>= 1;
    if (out != 0u)
      mNoiseReg ^= 0xD0000001u;
    // The register read as a signed 32-bit value over 2^31 gives a held value in [-1, 1).
    mNoiseHeld = static_cast<double>(static_cast<std::int32_t>(mNoiseReg)) * (1.0 / 2147483648.0);
  }

  mWobblePhase += mWobbleInc;
  if (mWobblePhase >= 1.0)
  {
    mWobblePhase -= 1.0;
    const unsigned out = mWobbleReg & 1u;
    mWobbleReg = static_cast<std::uint8_t>(mWobbleReg >> 1);
    if (out != 0u)
      mWobbleReg = static_cast<std::uint8_t>(mWobbleReg ^ 0xB8u);
    // The magnitude of the register read as a signed 8-bit value sets a level between 0.6 and 1.
    mWobbleLevel = 0.6 + 0.4 * std::fabs(static_cast<double>(static_cast<std::int8_t>(mWobbleReg))) / 128.0;
  }

  // The target follows a raised cosine over each wobble cycle, moving from 0.5 up to 0.5 plus half
  // the level.
  const double target = 0.5 + mWobbleLevel * 0.5 * (0.5 - 0.5 * std::cos(kTwoPi * mWobblePhase));
  mAmplitude += (target - mAmplitude) * mAmplitudeCoef;

  double w = mNoiseHeld * mAmplitude * mNoiseGain;
  for (Biquad& b : mColour)
    w = b.Process(w);

  mRumblePhase += mRumbleInc;
  if (mRumblePhase >= 1.0)
  {
    mRumblePhase -= 1.0;
    const std::uint32_t out = mRumbleReg & 1u;
    mRumbleReg >>= 1;
    if (out != 0u)
      mRumbleReg ^= 0xE10000u;
    // The low 24 bits, centred and scaled, give a value in [-1, 1) that changes 1000 times per
    // second and is held in between.
    mRumbleValue = (static_cast<double>(mRumbleReg & 0xFFFFFFu) - static_cast<double>(0x800000)) * (1.0 / 8388608.0);
  }
  double r = mRumbleValue;
  for (Biquad& b : mRumbleFilter)
    r = b.Process(r);

  // The coloured noise and 0.082 times the filtered rumble pass through the final one-pole
  // together.
  mOutputState += (w + 0.082 * r - mOutputState) * mOutputCoef;
  return mOutputState;
}

} // namespace odl::dsp
