/*
 * Holds the envelope's parts that do not run per sample: setters that clamp input and mostly mark
 * the coefficients dirty, the velocity dynamics from breakpoint tables, the coefficient
 * calculation and the gate transitions. Trigger and Release only change state and a few levels.
 * The header's inline Tick and StepState then move the level every sample, recomputing the
 * coefficients first while they are dirty.
 */
#include "engine/Envelope.h"

#include "engine/Breakpoints.h"
#include "engine/DspMath.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace odl::dsp
{

namespace
{

// These turn a stage time into a time constant: after that time the attack's distance to its
// target is a third, and the decay's and release's is a ninth.
constexpr double kLn3 = 1.0986122886681098;
constexpr double kLn9 = 2.1972245773362196;

// Velocity -> level tables of the dynamics.
constexpr std::array<Breakpoint, 9> kVcaLevel{{{0, 0},
                                               {0.126, 0.0455},
                                               {0.252, 0.2944},
                                               {0.378, 0.588},
                                               {0.5039, 0.8838},
                                               {0.6299, 1.1732},
                                               {0.7559, 1.4484},
                                               {0.8661, 1.6629},
                                               {1, 1.7901}}};
constexpr std::array<Breakpoint, 17> kOtherLevel{{{0, 0},
                                                  {0.063, 0.001},
                                                  {0.126, 0.025},
                                                  {0.189, 0.18},
                                                  {0.252, 0.36},
                                                  {0.315, 0.413},
                                                  {0.378, 0.588},
                                                  {0.4409, 0.766},
                                                  {0.5039, 0.943},
                                                  {0.5669, 1.119},
                                                  {0.6299, 1.299},
                                                  {0.6929, 1.465},
                                                  {0.7559, 1.637},
                                                  {0.8189, 1.798},
                                                  {0.8819, 1.954},
                                                  {0.9449, 2.113},
                                                  {1, 2.264}}};

// Velocity -> decay-time factor tables (constant below their first point).
constexpr std::array<Breakpoint, 8> kVcfDecay{
    {{0.236, 0.5}, {0.315, 0.62}, {0.504, 1.03}, {0.63, 1.06}, {0.787, 1.1}, {0.866, 1.13}, {0.945, 1.15}, {1, 1.18}}};
constexpr std::array<Breakpoint, 5> kOtherDecay{{{0.315, 0.9}, {0.504, 1.13}, {0.63, 1.23}, {0.787, 1.34}, {1, 1.48}}};

// NaN takes the lower bound instead of passing through std::clamp.
double Clamp(double v, double lo, double hi)
{
  return std::isnan(v) ? lo : std::clamp(v, lo, hi);
}

} // namespace

double ShapedDecayCurve(double e)
{
  return InterpolateBreakpoints(kShapedDecayCurve, Clamp(e, 0.0, 1.0), 1.0);
}

Envelope::Envelope()
{
  Prepare(48000.0);
}

void Envelope::Prepare(double rateHz)
{
  mRateHz = rateHz > 0.0 ? rateHz : 48000.0;
  // A time constant of 0.15 ms is 7.2 samples at 48000.
  mDampCoef = PoleForTimeConstant(mRateHz * 0.15 * 0.001);
  mLevel = 0.0;
  mKick = 0.0;
  mDirty = true;
  mState = EnvelopeState::Idle;
}

void Envelope::Clear()
{
  mState = EnvelopeState::Idle;
  mLevel = 0.0;
  mKick = 0.0;
}

void Envelope::SetAttack(double ms)
{
  mAttackMs = std::isnan(ms) ? 2.0 : std::max(2.0, ms);
  mDirty = true;
}

void Envelope::SetDecay(double ms)
{
  mDecayMs = std::isnan(ms) ? 0.1 : std::max(0.1, ms);
  mDirty = true;
}

void Envelope::SetRelease(double ms)
{
  mReleaseMs = std::isnan(ms) ? 0.1 : std::max(0.1, ms);
  mDirty = true;
}

void Envelope::SetSustain(double level)
{
  mSustain = Clamp(level, 0.0, 1.0);
  // Only this flag depends on the sustain; no coefficient uses it, so mDirty stays as it is.
  mDecayIsShaped = mShapedDecay && mSustain < 1.0;
}

void Envelope::SetKeyFollow(double amount)
{
  mKeyFollow = Clamp(amount, 0.0, 1.25);
  mDirty = true;
}

void Envelope::SetDynamicsLevel(double amount)
{
  mDynamicsLevel = Clamp(amount, 0.0, 1.0);
}

void Envelope::SetDynamicsTime(double amount)
{
  mDynamicsTime = Clamp(amount, 0.0, 1.0);
}

void Envelope::SetDynamicsSens(double amount)
{
  mDynamicsSens = Clamp(amount, 0.0, 1.0);
}

void Envelope::SetVelocity(double velocity)
{
  mVelocity = Clamp(velocity, 0.0, 1.0);
}

double Envelope::KeyFactor() const
{
  if (!(mKeyFollow > 0.0))
    return 1.0;
  // Example: key 72 with a follow of 1 gives 0.5, halving the times an octave above key 60.
  return std::exp2(-static_cast<double>(mKey - mReferenceKey) / 12.0 * mKeyFollow);
}

double Envelope::AttackTime() const
{
  const double s = mDynamicsSens * mDynamicsTime;
  double v = 1.0;
  if (mDynamicsOn && s > 0.0)
    v = std::exp2((mVelocity - 0.52) * s * -11.927);
  return std::max(2.0, mAttackMs * KeyFactor() * v);
}

double Envelope::DynamicsScale() const
{
  const double a = mDynamicsSens * mDynamicsLevel;
  if (!mDynamicsOn || !(a > 0.0))
    return 1.0;
  const double t = mVcaRole ? InterpolateBreakpoints(kVcaLevel, mVelocity, 1.7901)
                            : InterpolateBreakpoints(kOtherLevel, mVelocity, 2.264);
  // This blends 1 with the table value. With the defaults (a = 0.7), a VCA at velocity 1 gives 0.3
  // + 0.7 x 1.7901 ≈ 1.553, and velocity 0 gives 0.3.
  return 1.0 - a + a * t;
}

double Envelope::DecayTimeFactor() const
{
  const double a = mDynamicsSens * mDynamicsLevel;
  if (!mDynamicsOn || !(a > 0.0))
    return 1.0;
  const double t = mVcfRole ? InterpolateBreakpoints(kVcfDecay, mVelocity, 1.18)
                            : InterpolateBreakpoints(kOtherDecay, mVelocity, 1.48);
  return 1.0 - a + a * t;
}

void Envelope::UpdateCoefficients()
{
  if (!(mRateHz > 0.0))
    return;
  const double kf = KeyFactor();
  const double ta = AttackTime();
  mAttackTarget = 1.3;
  // The floor of one sample keeps the pole at or above exp(-1). Aiming at 1.3 from 0, the level
  // reaches 1 after about 1.33 x ta.
  mAttackCoef = PoleForTimeConstant(std::max(1.0, ta * mRateHz / 1000.0 / kLn3));
  // Example: 200 ms at 48000 is 9600 samples, and dividing by ln 9 gives a time constant of about
  // 4369 samples.
  mDecayCoef = PoleForTimeConstant(std::max(1.0, DecayTimeFactor() * kf * mDecayMs * mRateHz / 1000.0 / kLn9));
  mReleaseCoef = PoleForTimeConstant(std::max(1.0, kf * mReleaseMs * mRateHz / 1000.0 / kLn9));
  if (mKickEnabled)
  {
    const double s = mDynamicsOn ? mDynamicsSens * mDynamicsTime : 0.0;
    // Example: with ta = 10 ms and s = 0, the kick is 1.1 x (1 - exp(-0.2197)) ≈ 0.217. It decays
    // with a 6 ms time constant, which is 288 samples at 48000.
    mKickAmount = 1.1 * (1.0 - std::exp(-2.0 * kLn3 / ta)) * std::exp(-4.0 * s);
    mKickCoef = PoleForTimeConstant(std::max(1.0, mRateHz * 6.0 / 1000.0));
  }
  else
  {
    mKickAmount = 0.0;
    mKickCoef = 0.0;
  }
  mDirty = false;
}

void Envelope::Trigger(bool legato)
{
  // This runs regardless of mDirty, so velocity and dynamics changes, which do not mark the
  // coefficients dirty, take effect here.
  UpdateCoefficients();
  const double x = DynamicsScale();
  const bool running =
      mState == EnvelopeState::Attack || mState == EnvelopeState::Decay || mState == EnvelopeState::Sustain;
  // A legato note without reset only rescales the running stage and keeps the level.
  if (!mEnvReset && legato && running)
  {
    mScale = x;
    return;
  }
  mKick = 0.0;
  // With reset and an audible level, the envelope first damps down to 0.02, and StepState applies
  // the pending scale when the attack starts.
  if (mEnvReset && mState != EnvelopeState::Idle && mLevel > 0.02)
  {
    mPendingScale = x;
    mState = EnvelopeState::Damp;
    return;
  }
  mScale = x;
  // Without reset, a retrigger from Release or Damp starts the attack from the current level.
  if (mEnvReset || mState == EnvelopeState::Idle)
    mLevel = 0.0;
  mState = EnvelopeState::Attack;
}

void Envelope::Release()
{
  if (mState == EnvelopeState::Idle)
    return;
  // The release starts from the reshaped level that Tick was outputting, not from the raw decay
  // level.
  if (mDecayIsShaped && mState == EnvelopeState::Decay)
    mLevel = ShapedLevel();
  mLevelAtRelease = mLevel;
  mState = EnvelopeState::Release;
}

} // namespace odl::dsp
