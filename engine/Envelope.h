#pragma once
// Envelope generator of a voice: exponential attack (aiming at 1.3, stopping at
// 1), decay and release covering 8/9 of their distance in their time, keyboard
// follow of the times, velocity dynamics of level and times, a retrigger mode
// that first damps to near zero, and role extras (amplifier level table, filter
// decay-time table and overshoot kick, reshaped decay).

#include "engine/Breakpoints.h"
#include "engine/DspMath.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>

namespace odl::dsp
{

enum class EnvelopeState : std::uint8_t
{
  Idle = 0,
  Damp = 1,
  Attack = 2,
  Decay = 3,
  Sustain = 4,
  Release = 5,
};

// The reshaped decay curve's points.
inline constexpr std::array<Breakpoint, 30> kShapedDecayCurve{
    {{0, 0},         {0.005, 0.0009}, {0.01, 0.0046}, {0.015, 0.0137}, {0.02, 0.0266}, {0.025, 0.0418},
     {0.03, 0.0599}, {0.035, 0.0766}, {0.04, 0.0917}, {0.045, 0.1056}, {0.05, 0.1214}, {0.1, 0.239},
     {0.15, 0.3251}, {0.2, 0.3999},   {0.25, 0.4561}, {0.3, 0.5175},   {0.35, 0.5606}, {0.4, 0.6074},
     {0.45, 0.6475}, {0.5, 0.6835},   {0.55, 0.7247}, {0.6, 0.763},    {0.65, 0.7915}, {0.7, 0.8173},
     {0.75, 0.8379}, {0.8, 0.8609},   {0.85, 0.8886}, {0.9, 0.921},    {0.95, 0.9581}, {1, 1}}};

// The reshaped decay curve (input clamped 0..1, NaN counting as 0), also used
// by the voice amplifier.
double ShapedDecayCurve(double e);
// The same, starting its table search at segment and storing the one found.
// Per sample, so defined here where the voice can inline it.
template <class Hint> [[gnu::always_inline]] inline double ShapedDecayCurve(double e, Hint& segment)
{
  return InterpolateBreakpoints(kShapedDecayCurve, ClampUnit(e), 1.0, segment);
}

class Envelope
{
public:
  // Prepared for 48000 Hz.
  Envelope();

  // Rates not above 0 count as 48000. Level and kick 0, idle, coefficients dirty.
  void Prepare(double rateHz);
  // Gate on with the key and velocity already stored.
  void Trigger(bool legato);
  // Gate off; nothing when idle.
  void Release();
  // Next output sample.
  double Tick();
  // Tick for an owner that does not need this sample's output: the same
  // state afterwards, without computing the output.
  void Advance();
  // Idle, level 0, kick 0.
  void Clear();

  bool IsIdle() const { return mState == EnvelopeState::Idle; }
  bool IsAttack() const { return mState == EnvelopeState::Attack; }
  bool IsDecay() const { return mState == EnvelopeState::Decay; }
  bool IsSustain() const { return mState == EnvelopeState::Sustain; }
  bool IsRelease() const { return mState == EnvelopeState::Release; }
  EnvelopeState State() const { return mState; }

  // Velocity scale of the output for the stored velocity and dynamics settings.
  double DynamicsScale() const;
  // Attack time in ms after key follow and velocity dynamics (at least 2).
  double AttackTime() const;
  // Velocity factor of the decay time.
  double DecayTimeFactor() const;

  // Times in ms: attack at least 2, decay and release at least 0.1.
  void SetAttack(double ms);
  void SetDecay(double ms);
  void SetRelease(double ms);
  void SetSustain(double level);
  void SetKeyFollow(double amount);
  void SetDynamicsOn(bool on) { mDynamicsOn = on; }
  void SetEnvReset(bool on) { mEnvReset = on; }
  void SetDynamicsLevel(double amount);
  void SetDynamicsTime(double amount);
  void SetDynamicsSens(double amount);

  // Role flags, set once by the owning voice.
  void SetVcaRole(bool on) { mVcaRole = on; }
  void SetVcfRole(bool on) { mVcfRole = on; }
  void SetKick(bool on) { mKickEnabled = on; }
  void SetShapedDecay(bool on)
  {
    mShapedDecay = on;
    mDecayIsShaped = mShapedDecay && mSustain < 1.0;
  }

  // Key (note + 12 x octave shift) and velocity (clamped 0..1) for the next trigger.
  void SetKey(int key) { mKey = key; }
  void SetVelocity(double velocity);

  double Level() const { return mLevel; }
  double LevelAtRelease() const { return mLevelAtRelease; }
  double Sustain() const { return mSustain; }
  double Kick() const { return mKick; }
  double Scale() const { return mScale; }
  double RateHz() const { return mRateHz; }

private:
  void UpdateCoefficients();
  // The level and state part of Tick.
  void StepState();
  double KeyFactor() const;
  double ShapedLevel();

  double mRateHz = 48000.0;
  double mAttackMs = 10.0;
  double mDecayMs = 200.0;
  double mReleaseMs = 300.0;
  double mSustain = 0.7;
  double mKeyFollow = 0.0;
  int mReferenceKey = 60;
  bool mDynamicsOn = true;
  double mDynamicsLevel = 0.7;
  double mDynamicsTime = 0.0;
  double mDynamicsSens = 1.0;
  bool mEnvReset = true;
  bool mVcaRole = false;
  bool mVcfRole = false;
  bool mKickEnabled = false;
  bool mShapedDecay = false;
  // The decay takes the reshaped curve: reshaped, and a sustain under 1
  // (at 1 there is nothing to decay through).
  bool mDecayIsShaped = false;
  int mKey = 60;
  double mVelocity = 1.0;
  double mAttackTarget = 1.3;
  double mAttackCoef = 0.0;
  double mDecayCoef = 0.0;
  double mReleaseCoef = 0.0;
  double mKickAmount = 0.0;
  double mKickCoef = 0.0;
  bool mDirty = true;
  EnvelopeState mState = EnvelopeState::Idle;
  double mLevel = 0.0;
  BreakpointSegment mShapedSegment; // the decay curve's segment found last
  double mKick = 0.0;
  double mScale = 1.0;
  double mPendingScale = 1.0;
  double mDampCoef = 0.0;
  double mLevelAtRelease = 0.0;
};

// Per sample, so defined here where the voice can inline them.

[[gnu::always_inline]] inline void Envelope::Advance()
{
  if (mState == EnvelopeState::Idle)
    return;
  StepState();
  if (mKick > 0.0)
  {
    mKick *= mKickCoef;
    if (mKick < 1e-4)
      mKick = 0.0;
  }
}

[[gnu::always_inline]] inline void Envelope::StepState()
{
  if (mDirty && mState != EnvelopeState::Idle)
    UpdateCoefficients();

  // Tested in the order of how long each state usually lasts.
  if (mState == EnvelopeState::Decay)
  {
    mLevel = (mLevel - mSustain) * mDecayCoef + mSustain;
    if (mLevel - mSustain < 1e-5)
    {
      mLevel = mSustain;
      mState = EnvelopeState::Sustain;
    }
  }
  else if (mState == EnvelopeState::Sustain)
  {
    mLevel = mSustain;
  }
  else if (mState == EnvelopeState::Release)
  {
    mLevel *= mReleaseCoef;
    if (mLevel < 1e-5)
    {
      mLevel = 0.0;
      mState = EnvelopeState::Idle;
    }
  }
  else if (mState == EnvelopeState::Attack)
  {
    mLevel = mAttackTarget - (mAttackTarget - mLevel) * mAttackCoef;
    if (mLevel >= 1.0)
    {
      mLevel = 1.0;
      mState = EnvelopeState::Decay;
      mKick = mKickAmount;
    }
  }
  else if (mState == EnvelopeState::Damp)
  {
    mLevel *= mDampCoef;
    if (mLevel <= 0.02)
    {
      mScale = mPendingScale;
      mState = EnvelopeState::Attack;
    }
  }
}

[[gnu::always_inline]] inline double Envelope::ShapedLevel()
{
  // The sqrt below needs e >= 0: a sustain raised during the decay puts the
  // level under the sustain for a moment.
  const double e = ClampUnit((mLevel - mSustain) / (1.0 - mSustain));
  // e is clamped already: the curve's table directly.
  const double c = InterpolateBreakpoints(kShapedDecayCurve, e, 1.0, mShapedSegment);
  return mSustain + (1.0 - mSustain) * (e + (c - e) * std::sqrt(e));
}

[[gnu::always_inline]] inline double Envelope::Tick()
{
  if (mState == EnvelopeState::Idle)
    return 0.0;
  StepState();
  double b = mLevel;
  // At the sustain the reshaped level is the sustain itself (its curve starts
  // at 0), so only the decay needs the curve.
  if (mDecayIsShaped && mState == EnvelopeState::Decay)
    b = ShapedLevel();

  double out = mScale * b;
  if (mKick > 0.0)
  {
    const double s = std::min(1.0, mScale);
    out += s * s * mKick;
    mKick *= mKickCoef;
    if (mKick < 1e-4)
      mKick = 0.0;
  }
  return out;
}

} // namespace odl::dsp
