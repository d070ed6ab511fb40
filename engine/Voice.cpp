/*
 * Runs one synth voice sample by sample. BeginSample ticks the envelopes, glide and drift and
 * fills a VoicePitchInput. VoiceLanes::Pitch turns that into increments and a cutoff, then
 * TickOscillators, UpdateFilter, the mix, the high-pass, the Vcf and EndSample follow, in that
 * order (Render chains them for one voice). The static batch functions run the same stages over
 * many voices through VoiceLaneArrays. BeginSample's pending values (width, resonance, cutoff
 * log2, cutoff floor) carry its results to the later stages. Whatever the lanes copy (pitch,
 * waveforms, mix, sync, high-pass, oscillator and filter states) is followed by zeroing mLaneTag,
 * and by bumping the filter or oscillator epoch when states are cleared.
 */
#include "engine/Voice.h"

#include "engine/BiquadDesign.h"
#include "engine/DspMath.h"
#include "engine/FastTanh.h"
#include "engine/VoiceCurves.h"

#include <algorithm>
#include <cmath>

namespace odl::dsp
{
namespace
{

constexpr double kLn10 = 2.302585092994046;
constexpr double kHiShelfHz = 16000.0;
// The three drift sines' rates in Hz; the drift is renewed once every kDriftPeriod samples, not
// every sample.
constexpr double kDriftHz[3] = {0.08, 0.17, 0.31};
constexpr int kDriftPeriod = 64;

// NaN from a caller becomes the fallback so no setter can poison the audio path.
double Sane(double x, double fallback)
{
  return std::isnan(x) ? fallback : x;
}

// NaN takes the fallback first; infinities then clamp to lo or hi.
double ClampSane(double x, double lo, double hi, double fallback)
{
  return std::clamp(Sane(x, fallback), lo, hi);
}

// x / 12 (semitones to octaves); a zero, the usual case, skips the division
// and keeps its sign as the division would.
double Twelfth(double x)
{
  return x == 0.0 ? x : x / 12.0;
}

// Fractional part towards minus infinity, so -0.25 gives 0.75; the result is always in 0..1.
double Frac(double x)
{
  return x - std::floor(x);
}

// Mixer level trim for each VCO-1 waveform; any other wave value gets unity gain.
double Vco1WaveGain(int wave)
{
  switch (wave)
  {
  case Oscillator::kTriangle:
    return 0.94;
  case Oscillator::kSawtooth:
    return 0.933;
  case Oscillator::kPulse:
  case Oscillator::kSquare:
    return 0.905;
  default:
    return 1.0;
  }
}

// The VCO-2 trims, set apart from VCO-1's; the noise wave and unknown values get unity.
double Vco2WaveGain(int wave)
{
  switch (wave)
  {
  case Oscillator::kTriangle:
    return 0.872;
  case Oscillator::kSawtooth:
    return 0.894;
  case Oscillator::kPulse:
  case Oscillator::kSquare:
    return 0.886;
  default:
    return 1.0;
  }
}

// Pitch-modulation sign of a VCO: "NRM" +1, "Off" 0, "INV" -1.
double ModSign(int mode)
{
  // Any mode other than 1 or 2, out-of-range values included, counts as "NRM".
  return mode == 1 ? 0.0 : (mode == 2 ? -1.0 : 1.0);
}

// Pitch-bend factor in multiples of the bend range: "Wide" 2, "Norm" 1, "Off" 0.
double BendFactor(int mode)
{
  // Any mode other than 0 or 2 counts as "Norm".
  return mode == 0 ? 2.0 : (mode == 2 ? 0.0 : 1.0);
}

// Fraction of a sample since the master wrapped, 0 when it cannot be told.
double SyncFraction(const Oscillator& master)
{
  // The master's phase just after its wrap, divided by its increment: phase 0.003 with increment
  // 0.01 gives 0.3 of a sample. A zero increment or a result outside 0..1 syncs at the sample's
  // start.
  const double inc = master.Increment();
  if (inc == 0.0)
    return 0.0;
  const double f = master.Phase() / inc;
  return (f >= 0.0 && f <= 1.0) ? f : 0.0;
}

} // namespace

Voice::Voice()
{
  // The constructor leaves a usable voice at 48 kHz: Prepare sets rate-dependent state and Reset
  // clears the running state.
  Prepare(48000.0);
  Reset();
}

void Voice::Prepare(double rateHz)
{
  mRateHz = rateHz > 0.0 ? rateHz : 48000.0;
  mVco1.Prepare(mRateHz);
  mVco2.Prepare(mRateHz);
  mHpf.Prepare(mRateHz);
  mVcf.Prepare(mRateHz);
  // Bumping both epochs and zeroing the lane tag marks the bank's copies of this voice's states as
  // out of date.
  ++mFilterEpoch;
  ++mOscillatorEpoch;
  mLaneTag = 0;

  // ENV-1 serves pitch, PWM and cross-mod; the two filter copies of ENV-1 and ENV-2 get the VCF
  // role, kick and shaped decay; ENV-2 drives the amplifier.
  mEnv1.SetVcaRole(false);
  mEnv1.SetVcfRole(false);
  mEnv1.SetKick(false);
  mEnv1.SetShapedDecay(false);
  for (Envelope* env : {&mEnv1Vcf, &mEnv2Vcf})
  {
    env->SetVcaRole(false);
    env->SetVcfRole(true);
    env->SetKick(true);
    env->SetShapedDecay(true);
  }
  mEnv2.SetVcaRole(true);
  mEnv2.SetVcfRole(false);
  mEnv2.SetKick(false);
  mEnv2.SetShapedDecay(false);
  for (Envelope* env : {&mEnv1, &mEnv1Vcf, &mEnv2, &mEnv2Vcf})
    env->Prepare(mRateHz);
  mLfoDelay.Prepare(mRateHz);

  // Cutoff, resonance and level glide over about 5 ms, the key follow over 8 ms.
  mCutoffSmoother.coefficient = Smoother::CoefficientFor(0.005, mRateHz);
  mResonanceSmoother.coefficient = Smoother::CoefficientFor(0.005, mRateHz);
  mLevelSmoother.coefficient = Smoother::CoefficientFor(0.005, mRateHz);
  mKeyFollowSmoother.coefficient = Smoother::CoefficientFor(0.008, mRateHz);
  mAmpGain = 0.0;
  // The amplifier gain's time constant is 0.08 ms (3.84 samples at 48 kHz). mDecayOffsetFactor, 4
  // ms (192 samples), is the per-sample factor by which ShapeVcfEnvelope fades its decay offset.
  mAmpCoef = 1.0 - PoleForTimeConstant(mRateHz * 0.00008);
  mDecayOffsetFactor = PoleForTimeConstant(mRateHz * 0.004);
  // The envelopes are idle after their Prepare, so the voice is over.
  mActive = false;

  // Stored settings are applied again so everything derived from the rate follows the new rate.
  mVco1.SetWaveform(static_cast<std::uint8_t>(mVco1Wave));
  mVco2.SetWaveform(static_cast<std::uint8_t>(mVco2Wave));
  DesignHiShelf();
  UpdateGlideCoefficient();
  UpdatePitch();
}

void Voice::DesignHiShelf()
{
  // Below ~33 kHz the 16 kHz design frequency would pass Nyquist and the
  // section would turn unstable; keep it under the band edge instead.
  const double hz = std::min(kHiShelfHz, 0.49 * mRateHz);
  // A -5 dB high shelf with Q 0.707; at 44.1 kHz it is designed at 0.49 × 44100 = 21609 Hz.
  mHiShelf.SetCoefficients(DesignHighShelf(hz, -5.0, 0.707, mRateHz));
  mHiShelf.Reset();
}

// The -1 sentinels cannot equal a cutoff (at least 1 Hz) or the positive envelope depth the key
// cache holds, so the next sample recomputes the cached curves.
void Voice::ClearShaping()
{
  mVcfShaped = 0.0;
  mVcfStage = 0;
  mVcfLastInput = -1.0;
  mVcfReleaseScale = 1.0;
  mVcfDecayOffset = 0.0;
  mVcfHold = false;
  mVcfHoldValue = 0.0;
  mVcfAttackArmed = false;
  mPanelFcInput = -1.0;
  for (double& k : mEnvCutoffKey)
    k = -1.0;

  mVcaShaped = 0.0;
  mVcaReleaseStart = 0.0;
  mVcaReleaseRef = 0.0;
  mVcaReleasing = false;
  mVcaFromLevel = false;
  mVcaStartLevel = 0.0;
  mVcaStartValue = 0.0;
  mVcaAttackArmed = false;
  mVcaInAttack = false;
}

void Voice::Reset() noexcept
{
  mVco1.Reset();
  mVco2.Reset();
  mHpf.Reset();
  mVcf.Reset();
  ++mFilterEpoch;
  ++mOscillatorEpoch;
  mLaneTag = 0;
  for (Envelope* env : {&mEnv1, &mEnv1Vcf, &mEnv2, &mEnv2Vcf})
    env->Clear();
  mLfoDelay.Reset();
  // The smoothers keep their targets and jump to them, so the next note starts at the knob values
  // without a glide; the key follow jumps to 0.
  mCutoffSmoother.Snap(mCutoffSmoother.target);
  mResonanceSmoother.Snap(mResonanceSmoother.target);
  mLevelSmoother.Snap(mLevelSmoother.target);
  mKeyFollowSmoother.Snap(0.0);
  ClearShaping();
  mAmpGain = 0.0;
  mActive = false;
  mVco2History0 = 0.0;
  mVco2History1 = 0.0;
  mHiShelf.Reset();
  // The drift restarts from its seed so that a reset layer plays exactly as a
  // freshly prepared one.
  RestartDrift();
}

void Voice::UpdatePitch()
{
  // u converts cents to semitones; t counts semitones from note 60 after the octave shift.
  const double u = (mDetuneCents + mTuneCents + mLowerOffsetCents) / 100.0;
  const double t = static_cast<double>(mNote + 12 * mOctaveShift - 60);
  mKeyOctaves = t / 12.0;
  // Selection 0 scales only VCO-1's key tracking and 2 only VCO-2's; any other selection keeps
  // full tracking on both.
  const double k1 = mVcoKeyFollowSel == 0 ? mVcoKeyFollow : 1.0;
  const double k2 = mVcoKeyFollowSel == 2 ? mVcoKeyFollow : 1.0;
  // Note 72, no shift, full tracking, range 0, no cents: 440 × 2^((12 + 60 - 69) / 12) ≈ 523.25
  // Hz.
  mVco1BaseHz = 440.0 * std::exp2((k1 * t + 60.0 + u + 12.0 * mVco1Range - 69.0) / 12.0);

  double o = 0.0;
  // Range 0 is a low range set by the fine panel in whole semitones, -72..-24; range 6 is a high
  // range from its own curve; ranges 1..5 step by octaves around 3, so range 4 adds 12 semitones
  // plus the fine cents.
  if (mVco2Range == 0)
    o = std::clamp(std::floor(50.0 * mVco2FinePanel) - 72.0, -72.0, -24.0);
  else if (mVco2Range == 6)
    o = VoiceCurves::HiRangeSemitones(100.0 * mVco2FinePanel);
  else
    o = 12.0 * (mVco2Range - 3) + mVco2FineCents / 100.0;
  mVco2BaseHz = 440.0 * std::exp2((k2 * t + 60.0 + u + o - 69.0) / 12.0);
  mLaneTag = 0;
}

void Voice::UpdateGlideCoefficient()
{
  const double a = mPortamentoMs * 0.001 * mRateHz / kLn10;
  // A coefficient of 1 jumps straight to the target; this happens with no portamento and when the
  // time constant is below one sample.
  mGlideCoef = (mPortamentoMs == 0.0 || a < 1.0) ? 1.0 : 1.0 - PoleForTimeConstant(a);
}

void Voice::NoteOn(int note, double velocity, bool legato)
{
  mNote = std::clamp(note, 0, 127);
  mGlideTarget = mNote;
  mVelocity = ClampSane(velocity, 0.0, 1.0, 0.0);
  // The first note, or a note with no glide, starts at its own pitch; any later note glides from
  // the current position.
  if (!mHasPlayed || mGlideCoef >= 1.0)
    mGlidePosition = mGlideTarget;
  mHasPlayed = true;
  UpdatePitch();

  // The envelopes key on the note after the octave shift, matching UpdatePitch's t.
  const int key = mNote + 12 * mOctaveShift;
  for (Envelope* env : {&mEnv1, &mEnv1Vcf, &mEnv2, &mEnv2Vcf})
  {
    env->SetKey(key);
    env->SetVelocity(mVelocity);
    env->Trigger(legato);
  }
  // The amplifier divides ENV-2 by the velocity scale that ENV-2 took at this
  // trigger; dynamics changes reach both at the next note.
  mAmpScale = mEnv2.DynamicsScale();
  mLfoDelay.Trigger();

  // Filter, smoother and shaping states restart only for a voice that was idle; a sounding voice
  // keeps them, so its tone continues across the retrigger.
  const bool wasActive = mActive;
  if (!wasActive)
  {
    mHpf.Reset();
    mVcf.Reset();
    ++mFilterEpoch;
    mLaneTag = 0;
    mCutoffSmoother.Snap(mCutoffSmoother.target);
    mResonanceSmoother.Snap(mResonanceSmoother.target);
    mLevelSmoother.Snap(mLevelSmoother.target);
    // The key follow starts at the value for the current glide offset, so a new glide does not
    // sweep the cutoff in from 0.
    mKeyFollowSmoother.Snap(KeyFollowTarget((mGlidePosition - mGlideTarget) / 12.0));
    ClearShaping();
    mAmpGain = 0.0;
    if (mLower)
      SetOscillatorPhases(mLowerStartPhase);
  }
  // A voice taken while sounding continues its filter and amplifier attack
  // from where the sound was instead of restarting from silence.
  mVcfAttackArmed = wasActive;
  mVcaAttackArmed = wasActive;
  mActive = true;
}

void Voice::Release()
{
  for (Envelope* env : {&mEnv1, &mEnv1Vcf, &mEnv2, &mEnv2Vcf})
    env->Release();
}

void Voice::RenewDrift()
{
  double s[3];
  for (int i = 0; i < 3; ++i)
  {
    // Each renewal covers 64 samples of phase: 0.08 Hz at 48 kHz moves 2π × 64 × 0.08 / 48000 ≈
    // 0.00067 rad.
    mDriftPhase[i] += kTwoPi * kDriftPeriod * kDriftHz[i] / mRateHz;
    if (mDriftPhase[i] >= kTwoPi)
      mDriftPhase[i] -= kTwoPi;
    s[i] = std::sin(mDriftPhase[i]);
  }
  // The two oscillators always move apart by a fraction of a cent; the common
  // part follows the stack's drift depth.
  const double d = (0.5 * s[0] - 0.3 * s[1] - 0.2 * s[2]) * 0.2 / 1200.0;
  const double h = (s[0] + 0.7 * s[1] + 0.5 * s[2]) / 2.2 * mDriftDepthCents / 1200.0;
  mDrift1 = h + d;
  mDrift2 = h - d;
}

[[gnu::always_inline]] inline double Voice::ShapeVcfEnvelope(const Envelope& env, double e)
{
  // Stage 1 is attack, 2 decay, 3 release, 0 anything else. An unchanged stage and input return
  // the cached value, so the decay offset fades only on samples where the input changes.
  const int stage = env.IsAttack() ? 1 : (env.IsDecay() ? 2 : (env.IsRelease() ? 3 : 0));
  if (stage == mVcfStage && e == mVcfLastInput)
    return mVcfShaped;

  if (stage != mVcfStage)
  {
    // On a retrigger of a sounding voice the attack does not dip: its curve is floored at the
    // shaped value the filter envelope had.
    if (stage == 1 && mVcfAttackArmed)
    {
      mVcfHold = true;
      mVcfHoldValue = mVcfShaped;
      mVcfAttackArmed = false;
    }
    // Going from attack to decay stores the gap between the shaped value and the decay curve, so
    // the decay starts where the attack ended; the gap then shrinks by mDecayOffsetFactor each
    // sample.
    if (stage == 2 && mVcfStage == 1)
      mVcfDecayOffset = mVcfShaped - VoiceCurves::VcfEnvCurve(e, mVcfEnvSegment);
    if (stage == 3)
    {
      const double c = VoiceCurves::VcfEnvCurve(e, mVcfEnvSegment);
      // Leaving the attack early scales the release curve to start at the shaped level: shaped 0.6
      // over a curve value of 0.8 gives 0.75. The 1e-9 guard keeps a near-zero curve from blowing
      // up the scale.
      mVcfReleaseScale = (mVcfStage == 1 && c > 1e-9) ? mVcfShaped / c : 1.0;
    }
  }
  if (stage != 2)
    mVcfDecayOffset = 0.0;
  if (stage != 1)
    mVcfHold = false;

  double w = 0.0;
  switch (stage)
  {
  case 1:
    w = VoiceCurves::VcfAttackCurve(e, mVcfAttackSegment);
    if (mVcfHold)
      w = std::max(mVcfHoldValue, w);
    break;
  case 2:
    w = VoiceCurves::VcfEnvCurve(e, mVcfEnvSegment) + mVcfDecayOffset;
    // A zero offset stays (a positive) zero.
    if (mVcfDecayOffset != 0.0)
    {
      mVcfDecayOffset *= mDecayOffsetFactor;
      if (std::fabs(mVcfDecayOffset) < 1e-6)
        mVcfDecayOffset = 0.0;
    }
    else
      mVcfDecayOffset = 0.0;
    break;
  case 3:
    w = VoiceCurves::VcfEnvCurve(e, mVcfEnvSegment) * mVcfReleaseScale;
    break;
  default:
    w = VoiceCurves::VcfEnvCurve(e, mVcfEnvSegment);
    break;
  }
  mVcfStage = stage;
  mVcfLastInput = e;
  mVcfShaped = w;
  return w;
}

double Voice::EnvelopeCutoffLog2(double fc, double w)
{
  // Two caches: the panel position of the knob cutoff, and the resulting log2 cutoff keyed by
  // depth, amount, polarity and knob cutoff.
  if (fc != mPanelFcInput)
  {
    mPanelFcInput = fc;
    mPanelForFc = VoiceCurves::CutoffPanelForHz(fc);
  }
  const double polarity = mEnvInverted ? -1.0 : 1.0;
  if (w != mEnvCutoffKey[0] || mEnvAmount != mEnvCutoffKey[1] || polarity != mEnvCutoffKey[2] || fc != mEnvCutoffKey[3])
  {
    mEnvCutoffKey[0] = w;
    mEnvCutoffKey[1] = mEnvAmount;
    mEnvCutoffKey[2] = polarity;
    mEnvCutoffKey[3] = fc;
    // The envelope adds amount × depth panel units to the knob's panel position (amount 50 at
    // depth 0.4 adds 20), inverted polarity subtracts, and the sum stays within the 0..100 panel
    // scale.
    const double p = std::clamp(polarity * mEnvAmount * w + mPanelForFc, 0.0, 100.0);
    // The panel scale spans 5..30000 Hz, so the result needs no further limit.
    mEnvCutoffLog2Hz = VoiceCurves::CutoffLog2HzForPanel(p);
  }
  return mEnvCutoffLog2Hz;
}

[[gnu::always_inline]] inline double Voice::ShapeVcaEnvelope(double j, double e2, double scale)
{
  // j is ENV-2 with its velocity scale divided out, so 1 is full level; e2 is the raw output.
  const bool attack = mEnv2.IsAttack();
  const bool decay = mEnv2.IsDecay();
  const bool release = mEnv2.IsRelease();
  if (!release)
    mVcaReleasing = false;
  if (!attack)
  {
    mVcaFromLevel = false;
    mVcaInAttack = false;
  }

  if (attack)
  {
    mVcaInAttack = true;
    if (mVcaAttackArmed)
    {
      // A retrigger from below full level plays the rest of the attack from the voice's current
      // gain. Start level 0.4 and j 0.7 give r 0.5; a start value of 0.3 then yields 0.3 + 0.7 ×
      // curve(0.5).
      mVcaFromLevel = j < 1.0;
      mVcaStartLevel = j;
      mVcaStartValue = mVcaShaped;
      mVcaAttackArmed = false;
    }
    if (!mVcaFromLevel)
      return VoiceCurves::VcaAttackCurve(j, mVcaAttackSegment);
    const double span = 1.0 - mVcaStartLevel;
    const double r = span <= 1e-6 ? 1.0 : std::clamp((j - mVcaStartLevel) / span, 0.0, 1.0);
    return mVcaStartValue + (1.0 - mVcaStartValue) * VoiceCurves::VcaAttackCurve(r, mVcaAttackSegment);
  }
  if (decay)
  {
    const double s = mEnv2.Sustain();
    // The decay's span, from 1 down to the sustain, is mapped onto 0..1 of the shaped curve; a
    // sustain within 1e-6 of 1 passes j through.
    if (1.0 - s > 1e-6)
      return s + (1.0 - s) * ShapedDecayCurve((j - s) / (1.0 - s), mVcaDecaySegment); // clamps its input
    return j;
  }
  if (release)
  {
    // The release takes its start gain and reference level once, on its first sample, and shapes
    // the ratio of e2 to that level, from 1 down to 0; a reference of about zero gives silence.
    if (!mVcaReleasing)
    {
      mVcaReleasing = true;
      mVcaReleaseStart = mVcaShaped;
      mVcaReleaseRef = scale * mEnv2.LevelAtRelease();
    }
    if (mVcaReleaseRef <= 1e-6)
      return 0.0;
    return mVcaReleaseStart *
           VoiceCurves::VcaReleaseCurve(std::clamp(e2 / mVcaReleaseRef, 0.0, 1.0), mVcaReleaseSegment);
  }
  return j;
}

// The control half of a sample: it must run before Pitch, TickOscillators and UpdateFilter, which
// read the input it fills and the pending members it sets.
[[gnu::always_inline]] inline void Voice::BeginSample(double lfo1, double lfo2, VoicePitchInput& in)
{
  // Envelopes and the ENV-1 modulation amount.
  const double e1 = mEnv1.Tick();
  const double e2 = mEnv2.Tick();
  // Only the filter envelope the cutoff follows needs its output.
  double f1 = 0.0;
  double f2 = 0.0;
  // Only the selected filter envelope is ticked for its output; the other one is stepped with
  // Advance.
  if (mEnvSelectEnv2)
  {
    mEnv1Vcf.Advance();
    f2 = mEnv2Vcf.Tick();
  }
  else
  {
    f1 = mEnv1Vcf.Tick();
    mEnv2Vcf.Advance();
  }
  // The modulation amount (0..1) only matters through the ENV-1 depths of the
  // pitch and the cross-modulation; with both at zero its products are the
  // same zeros whatever it is, so the lookup waits.
  if ((mEnv1PitchSemis != 0.0 || mCrossModEnv1 != 0.0) && e1 != mEnv1Input)
  {
    mEnv1Input = e1;
    mEnv1Modulation = VoiceCurves::Env1Modulation(e1, mEnv1Segment);
  }
  const double w1 = mEnv1Modulation;
  const double lfoDelayed = mLfoDelay.Tick() * lfo1;

  // Portamento.
  // At the target the step adds 0 and lands on the target: only the landing
  // is left to do.
  if (mGlidePosition != mGlideTarget)
  {
    // A one-pole step on the note number: coefficient 0.01 with 12 semitones to go moves 0.12.
    // Within 1e-9 of the target it lands.
    mGlidePosition += (mGlideTarget - mGlidePosition) * mGlideCoef;
    if (std::fabs(mGlideTarget - mGlidePosition) < 1e-9)
      mGlidePosition = mGlideTarget;
  }
  else
    mGlidePosition = mGlideTarget;
  // The glide offset in octaves from the target note: halfway from 60 up to 72 gives -0.5.
  const double glideOct = Twelfth(mGlidePosition - mGlideTarget);

  // RestartDrift sets the counter to 1, so the drift is renewed on the first sample and then every
  // 64.
  if (--mDriftCounter < 1)
  {
    mDriftCounter = kDriftPeriod;
    RenewDrift();
  }

  // Pitch modulation (semitones) and bend (octaves).
  const double m = lfoDelayed * mLfoPitchSemis + w1 * mEnv1PitchSemis;
  // After-touch mode 0 is vibrato from LFO-2, up to ±2 semitones at full amount and sensitivity.
  const double vibrato = mAfterTouchMode == 0 ? mAfterTouch * mAfterTouchSens * 2.0 * lfo2 : 0.0;
  const double bendOct = mBendOctaves;
  in.vco2Octaves = Twelfth(mVco2ModSign * m + vibrato) + bendOct * mVco2BendFactor + glideOct + mDrift2;
  in.vco2BaseHz = mVco2BaseHz;

  // Pulse width. Without modulation the sum adds a zero to the base width,
  // which lies in 0..0.5 already (the sources are finite).
  if (mPwmAmount == 0.0)
    mPendingWidth = mBasePulseWidth;
  else
  {
    double pwmSource = 0.0;
    // Sources: 0 is ENV-1, 1 is LFO-1, 2 is the key (±1 at 24 semitones either side of note 60);
    // any other source adds nothing.
    if (mPwmSource == 0)
      pwmSource = e1;
    else if (mPwmSource == 1)
      pwmSource = lfo1;
    else if (mPwmSource == 2)
      pwmSource = std::clamp((mNote - 60) / 24.0, -1.0, 1.0);
    // Full depth shifts the width by 0.42 per unit of source: base 0.5 with source 1 gives 0.92.
    // The sum is clamped to 0..1.
    mPendingWidth = std::clamp(mBasePulseWidth + (mPwmInverted ? -1.0 : 1.0) * mPwmAmount * pwmSource * 0.42, 0.0, 1.0);
  }

  // Cross-modulation of VCO-1 by the last two VCO-2 samples.
  const double q = std::clamp(w1 * mCrossModEnv1 + mCrossMod, 0.0, 1.0);
  if (q != mCrossModInput)
  {
    mCrossModInput = q;
    mCrossModOctaves = VoiceCurves::CrossModOctaves(100.0 * q);
  }
  // The mean of the last two VCO-2 samples sets VCO-1's offset in octaves; negative offsets are
  // cut to 65%.
  double x = (mVco2History0 + mVco2History1) * 0.5 * (mCrossModInverted ? -1.0 : 1.0) * mCrossModOctaves;
  if (x < 0.0)
    x *= 0.65;
  in.vco1Octaves = x + Twelfth(mVco1ModSign * m + vibrato) + bendOct * mVco1BendFactor + glideOct + mDrift1;
  in.vco1BaseHz = mVco1BaseHz;

  // Cutoff: smoothed knob, envelope on the panel scale, LFO, key follow, after-touch.
  const Envelope& vcfEnv = mEnvSelectEnv2 ? mEnv2Vcf : mEnv1Vcf;
  const double w = ShapeVcfEnvelope(vcfEnv, mEnvSelectEnv2 ? f2 : f1);
  mKeyFollowSmoother.target = KeyFollowTarget(glideOct);
  const double keyFollowOct = mKeyFollowSmoother.Step();
  // The knob cutoff is floored at 1 Hz, so its log2 below is never negative infinity.
  const double fc = std::max(1.0, mCutoffSmoother.Step());
  mPendingResonance = mResonanceSmoother.Step();
  double mod = lfoDelayed * mVcfLfoOctaves + keyFollowOct;
  if (mAfterTouchMode == 1)
    mod += VoiceCurves::AfterTouchCutoffOctaves(100.0 * std::clamp(mAfterTouch * mAfterTouchSens, 0.0, 1.0));
  // The envelope's cutoff is kept as log2(Hz) so one power of two serves both it
  // and the modulation.
  // The filter's coefficients want log2 of the cutoff too: it is the power's
  // exponent, as long as no floor below has lifted the cutoff.
  const bool envelopeCutoff = mEnvAmount > 0.0 && w > 0.0;
  // The envelope path hands the lanes an absolute log2 cutoff with scale 1; the knob path hands
  // the modulation alone with the knob's Hz as scale. Both leave the absolute log2 in
  // mPendingCutoffLog2.
  if (envelopeCutoff)
  {
    mPendingCutoffLog2 = EnvelopeCutoffLog2(fc, w) + mod;
    in.cutoffOctaves = mPendingCutoffLog2;
    in.cutoffScale = 1.0;
  }
  else
  {
    if (fc != mKnobLog2Input)
    {
      mKnobLog2Input = fc;
      mKnobLog2Hz = std::log2(fc);
    }
    mPendingCutoffLog2 = mKnobLog2Hz + mod;
    in.cutoffOctaves = mod;
    in.cutoffScale = fc;
  }
  mPendingFloorHz = 1.0;
  // The floor rises only under a positive, non-inverted envelope: 5 Hz in attack, 1 Hz in decay,
  // in release or at zero depth, and 15 Hz in any other stage.
  if (mEnvAmount > 0.0 && !mEnvInverted)
  {
    mPendingFloorHz = 15.0;
    if (vcfEnv.IsDecay() || vcfEnv.IsRelease() || w <= 0.0)
      mPendingFloorHz = 1.0;
    else if (vcfEnv.IsAttack())
      mPendingFloorHz = 5.0;
  }

  // Amplifier: tremolo from the undelayed LFO-1, shaped envelope, smoothed gain.
  const double tremolo = mVcaLfoAmount > 0.0 ? std::exp((1.0 - lfo1) * 0.5 * mVcaLfoLog) : 1.0;
  const double scale = mAmpScale;
  // A velocity scale of about zero gives an envelope of 0 instead of a division by zero.
  const double j = scale > 1e-9 ? e2 / scale : 0.0;
  const double v = ShapeVcaEnvelope(j, e2, scale);
  mVcaShaped = v;
  // The shaped envelope is multiplied by the velocity scale again, so velocity still sets the
  // loudness.
  const double target = mLevelSmoother.Step() * v * scale * tremolo;
  mAmpGain += (target - mAmpGain) * mAmpCoef;
  // Land on the target instead of creeping towards it through denormals.
  if (std::fabs(target - mAmpGain) < 1e-15)
    mAmpGain = target;
}

[[gnu::always_inline]] inline void Voice::TickOscillators(const VoicePitchOutput& pitch, double noise, double& raw1,
                                                          double& raw2)
{
  // Increments and widths are set before the ticks, so this sample already uses them.
  mVco2.SetIncrement(pitch.vco2Increment);
  mVco1.SetIncrement(pitch.vco1Increment);
  mVco1.SetPulseWidth(mPendingWidth);
  mVco2.SetPulseWidth(mPendingWidth);
  raw1 = mVco1.Tick();
  raw2 = mVco2.TickWithNoise(noise);
  // Mode 1 resets VCO-2 at the point where VCO-1 wrapped, mode 2 the reverse; the fraction places
  // the reset inside the sample.
  if (mSyncMode != 0)
  {
    if (mSyncMode == 1 && mVco1.Wrapped())
      mVco2.HardSync(SyncFraction(mVco1));
    else if (mSyncMode == 2 && mVco2.Wrapped())
      mVco1.HardSync(SyncFraction(mVco2));
  }
}

void Voice::UpdateFilterFromLanes(double unfloored, double fc, double r, double jitter)
{
  // UpdateFilter's choice of SetCutoffResonance: the control stage's
  // logarithm serves when no floor lifted the cutoff and it lies within
  // the filter's limits.
  const double cutoff = std::max(1.0, std::max(unfloored, mPendingFloorHz));
  // As in UpdateFilter: the logarithm is used only when no floor raised the cutoff and the filter
  // would take it.
  const bool useLog2 = cutoff == unfloored && mVcf.TakesLog2(cutoff, mPendingCutoffLog2);
  mVcf.UpdateFromLanes(fc, r, useLog2, mPendingCutoffLog2, jitter);
}

[[gnu::always_inline]] inline void Voice::UpdateFilter(double cutoffHz)
{
  const double unfloored = cutoffHz;
  // Unfloored 8 Hz with a 15 Hz floor gives 15 Hz; the pending logarithm belongs to 8 Hz, so the
  // filter computes its own.
  const double cutoff = std::max(1.0, std::max(unfloored, mPendingFloorHz));
  if (cutoff == unfloored)
    mVcf.SetCutoffResonance(cutoff, mPendingCutoffLog2, mPendingResonance);
  else
    mVcf.SetCutoffResonance(cutoff, mPendingResonance);
}

void Voice::BeginSamples(Voice* const* lanes, int begin, int end, double lfo1, double lfo2, VoiceLaneArrays& a)
{
  // Runs BeginSample for every voice in begin..end and copies its results into lane j of the
  // arrays.
  for (int j = begin; j < end; ++j)
  {
    Voice& v = *lanes[j];
    VoicePitchInput in;
    v.BeginSample(lfo1, lfo2, in);
    // The base frequencies stay the lanes' while the voice plays (LaneTag).
    a.vco1Octaves[j] = in.vco1Octaves;
    a.vco2Octaves[j] = in.vco2Octaves;
    a.cutoffOctaves[j] = in.cutoffOctaves;
    a.cutoffScale[j] = in.cutoffScale;
    a.amp[j] = v.mAmpGain;
    a.floorHz[j] = v.mPendingFloorHz;
    a.pulseWidth[j] = v.mPendingWidth;
    a.resonance[j] = v.mPendingResonance;
  }
}

void Voice::TickOscillators(Voice* const* lanes, int begin, int end, double noise, VoiceLaneArrays& a,
                            const bool* oscillatorLanes)
{
  for (int j = begin; j < end; ++j)
  {
    Voice& v = *lanes[j];
    // Voices flagged in oscillatorLanes are skipped.
    if (oscillatorLanes[j])
      continue;
    const VoicePitchOutput out{a.vco1Increment[j], a.vco2Increment[j], a.cutoffHz[j]};
    v.TickOscillators(out, noise, a.raw1[j], a.raw2[j]);
  }
}

void Voice::UpdateFilters(Voice* const* lanes, int begin, int end, VoiceLaneArrays& a)
{
  for (int j = begin; j < end; ++j)
  {
    // Only lanes flagged for an update recompute their filter; the new coefficients are copied
    // back into the arrays.
    if (a.filterUpdate[j] == 0.0)
      continue;
    Voice& v = *lanes[j];
    v.UpdateFilterFromLanes(a.cutoffHz[j], a.heldCutoffHz[j], a.heldResonance[j], a.jitter[j]);
    const Vcf& f = v.mVcf;
    a.g[j] = f.StageCoefficient();
    a.k[j] = f.FeedbackGain();
    a.outputGain[j] = f.OutputGain();
    a.blend[j] = f.Blend();
    a.jitterDepth[j] = f.JitterDepth();
  }
}

void Voice::TakeOscillatorStates(const double* phase, const double* previousPhase, const double* wrapped,
                                 const double* out, const double* increment)
{
  // Index 0 of each array is VCO-1's state, index 1 VCO-2's.
  mVco1.SetLaneState(phase[0], previousPhase[0], wrapped[0] != 0.0, out[0], increment[0]);
  mVco2.SetLaneState(phase[1], previousPhase[1], wrapped[1] != 0.0, out[1], increment[1]);
  // The widths the voice's own oscillator step would have set last.
  mVco1.SetPulseWidth(mPendingWidth);
  mVco2.SetPulseWidth(mPendingWidth);
}

double Voice::FilterInput(double o1, double o2)
{
  // The voice bank's lanes run the same stage (VoiceLanes::Filter).
  return 0.5 * mHpf.Process(Vco2ToFilter(o2) * mMixGain2 + o1 * mMixGain1);
}

double Voice::EndSample(double y)
{
  // The amplifier gain from this sample's BeginSample is applied before FinishSample runs.
  const double out = y * mAmpGain;
  FinishSample();
  return out;
}

double Voice::Render(double noise, double lfo1, double lfo2)
{
  // An idle voice is silent and clears the cross-mod history, so a later note starts without stale
  // VCO-2 samples.
  if (!mActive)
  {
    mVco2History0 = 0.0;
    mVco2History1 = 0.0;
    return 0.0;
  }
  VoicePitchInput in;
  BeginSample(lfo1, lfo2, in);
  VoicePitchOutput pitch;
  // The same pitch stage the voice bank's lanes run, here on a single scalar lane.
  VoiceLanes::Pitch<ScalarLane>(&in, &pitch, 0, mRateHz);
  double raw[2] = {0.0, 0.0};
  TickOscillators(pitch, noise, raw[0], raw[1]);
  UpdateFilter(pitch.cutoffHz);
  double o[2] = {0.0, 0.0};
  VoiceLanes::Mix<ScalarLane>(&raw[0], &raw[1], &mMixWaveGain1, &mMixWaveGain2, &o[0], &o[1], 0);
  return EndSample(mVcf.Process(FilterInput(o[0], o[1])));
}

// ---- Placement and pitch setters ----

void Voice::SeedDrift(int index)
{
  mDriftSeed = index;
  RestartDrift();
}

void Voice::RestartDrift()
{
  // Each seed index starts the three drift sines at different phases; the counter of 1 renews the
  // drift on the next sample.
  const double k = mDriftSeed;
  mDriftCounter = 1;
  mDrift1 = 0.0;
  mDrift2 = 0.0;
  mDriftPhase[0] = kTwoPi * Frac(k * 0.61803);
  mDriftPhase[1] = kTwoPi * Frac(k * 1.73205 + 0.37);
  mDriftPhase[2] = kTwoPi * Frac(k * 2.41421 + 0.71);
}

void Voice::SetDetune(double cents)
{
  mDetuneCents = ClampSane(cents, -100.0, 100.0, 0.0);
  UpdatePitch();
}

void Voice::SetDriftDepth(double cents)
{
  // The depth has no upper limit; negatives and NaN give 0.
  mDriftDepthCents = std::max(0.0, Sane(cents, 0.0));
}

void Voice::SetLowerOffset(bool on, double phase, double cents)
{
  mLower = on;
  mLowerStartPhase = Frac(Sane(phase, 0.0));
  // The offset only counts while the lower layer is on; its start phase is wrapped into 0..1.
  mLowerOffsetCents = on ? ClampSane(cents, -100.0, 100.0, 0.0) : 0.0;
  UpdatePitch();
}

void Voice::SetOscillatorPhases(double phase)
{
  mVco1.SetPhase(Sane(phase, 0.0));
  mVco2.SetPhase(Sane(phase, 0.0));
  // New phases make the lanes' oscillator copies stale, hence the epoch.
  ++mOscillatorEpoch;
  mLaneTag = 0;
}

void Voice::SetTune(double cents)
{
  mTuneCents = ClampSane(cents, -100.0, 100.0, 0.0);
  UpdatePitch();
}

void Voice::SetOctaveShift(int octaves)
{
  mOctaveShift = std::clamp(octaves, -2, 2);
  UpdatePitch();
}

void Voice::SetVco1Range(int octave)
{
  mVco1Range = std::clamp(octave, -2, 2);
  UpdatePitch();
}

void Voice::SetVco2Range(int range)
{
  mVco2Range = std::clamp(range, 0, 6);
  UpdatePitch();
}

void Voice::SetVco2Fine(double cents)
{
  mVco2FineCents = ClampSane(cents, -50.0, 50.0, 0.0);
  mVco2FinePanel = VoiceCurves::FinePanelForCents(mVco2FineCents);
  UpdatePitch();
}

void Voice::SetVcoKeyFollow(double amount)
{
  mVcoKeyFollow = ClampSane(amount, 0.0, 1.0, 1.0);
  UpdatePitch();
}

void Voice::SetVcoKeyFollowSel(int selection)
{
  // Unclamped: values other than 0 and 2 keep full tracking on both VCOs.
  mVcoKeyFollowSel = selection;
  UpdatePitch();
}

void Voice::SetPortamento(double ms)
{
  mPortamentoMs = std::max(0.0, Sane(ms, 0.0));
  UpdateGlideCoefficient();
}

void Voice::SetBendRange(double semitones)
{
  mBendRange = ClampSane(semitones, -48.0, 48.0, 2.0);
  // Half bend with a 2-semitone range gives 1/12 octave; both setters recompute it, so their order
  // does not matter.
  mBendOctaves = mPitchBend * mBendRange / 12.0;
}
void Voice::SetPitchBend(double position)
{
  mPitchBend = ClampSane(position, -1.0, 1.0, 0.0);
  mBendOctaves = mPitchBend * mBendRange / 12.0;
}
void Voice::SetVco1Bend(int mode)
{
  mVco1BendFactor = BendFactor(mode);
}
void Voice::SetVco2Bend(int mode)
{
  mVco2BendFactor = BendFactor(mode);
}
void Voice::SetVco1Mod(int mode)
{
  mVco1ModSign = ModSign(mode);
}
void Voice::SetVco2Mod(int mode)
{
  mVco2ModSign = ModSign(mode);
}
void Voice::SetVcoModLfo(double semitones)
{
  mLfoPitchSemis = ClampSane(semitones, -96.0, 96.0, 0.0);
}
void Voice::SetVcoModEnv1(double semitones)
{
  mEnv1PitchSemis = ClampSane(semitones, -96.0, 96.0, 0.0);
}

// ---- Oscillator and mixer setters ----

void Voice::SetVco1Wave(int wave)
{
  mVco1Wave = std::clamp(wave, 0, 3);
  mVco1.SetWaveform(static_cast<std::uint8_t>(mVco1Wave));
  mMixWaveGain1 = Vco1WaveGain(mVco1Wave);
  mLaneTag = 0;
}

void Voice::SetVco2Wave(int wave)
{
  // VCO-2 takes one waveform more than VCO-1 (0..4).
  mVco2Wave = std::clamp(wave, 0, 4);
  mVco2.SetWaveform(static_cast<std::uint8_t>(mVco2Wave));
  mMixWaveGain2 = Vco2WaveGain(mVco2Wave);
  mLaneTag = 0;
}

void Voice::SetVcoMix(double mix)
{
  mMix = ClampSane(mix, 0.0, 1.0, 0.5);
  const VoiceCurves::Gains g = VoiceCurves::VcoMixCurve(mMix);
  mMixGain1 = g.vco1;
  mMixGain2 = g.vco2;
  mLaneTag = 0;
}

void Voice::SetPulseWidth(double width)
{
  mBasePulseWidth = ClampSane(width, 0.0, 0.5, 0.5);
}
void Voice::SetPwmAmount(double amount)
{
  mPwmAmount = ClampSane(amount, 0.0, 1.0, 0.0);
}
void Voice::SetPwmSource(int source)
{
  // Unclamped: BeginSample treats sources other than 0..2 as no modulation.
  mPwmSource = source;
}
void Voice::SetPwmPolarity(bool inverted)
{
  mPwmInverted = inverted;
}
void Voice::SetCrossMod(double amount)
{
  mCrossMod = ClampSane(amount, 0.0, 1.0, 0.0);
}
void Voice::SetCrossModEnv1(double amount)
{
  mCrossModEnv1 = ClampSane(amount, 0.0, 1.0, 0.0);
}
void Voice::SetCrossModPolarity(bool inverted)
{
  mCrossModInverted = inverted;
}
void Voice::SetVcoSync(int mode)
{
  // Any mode other than 1 or 2 turns sync off.
  mSyncMode = (mode == 1 || mode == 2) ? mode : 0;
  mLaneTag = 0;
}

// ---- Filter and amplifier setters ----

void Voice::SetHpfCutoff(double hz)
{
  mHpf.SetCutoff(Sane(hz, 20.0));
  mLaneTag = 0;
}
void Voice::SetVcfCutoff(double hz)
{
  // The target is smoothed and then floored at 1 Hz in BeginSample.
  mCutoffSmoother.target = ClampSane(hz, 0.0, 1e6, 0.0);
}
void Voice::SetVcfResonance(double resonance)
{
  mResonanceSmoother.target = ClampSane(resonance, 0.0, 1.0, 0.0);
}
void Voice::SetVcfEnvAmount(double panelUnits)
{
  mEnvAmount = ClampSane(panelUnits, 0.0, 100.0, 0.0);
}
void Voice::SetVcfEnvPolarity(bool inverted)
{
  mEnvInverted = inverted;
}
void Voice::SetVcfEnvSelect(bool env2)
{
  mEnvSelectEnv2 = env2;
}
void Voice::SetVcfLfoAmount(double octaves)
{
  mVcfLfoOctaves = ClampSane(octaves, -16.0, 16.0, 0.0);
}
void Voice::SetVcfKeyFollow(double amount)
{
  mVcfKeyFollow = ClampSane(amount, 0.0, 1.0, 0.0);
}
void Voice::SetVcaLevel(double gain)
{
  mLevelSmoother.target = ClampSane(gain, 0.0, 16.0, 0.0);
}

void Voice::SetVcaLfoAmount(double amount)
{
  mVcaLfoAmount = ClampSane(amount, 0.0, 1.0, 0.0);
  // Cached for the tremolo; at full amount the 1e-7 floor keeps the logarithm finite, so the dip
  // bottoms out at 1e-7.
  mVcaLfoLog = std::log(std::max(1e-7, 1.0 - mVcaLfoAmount));
}

void Voice::SetLfoDelay(double ms)
{
  mLfoDelay.SetDelay(Sane(ms, 0.0));
}

// ---- Performance setters ----

void Voice::SetAfterTouch(double amount)
{
  mAfterTouch = ClampSane(amount, 0.0, 1.0, 0.0);
}
void Voice::SetAfterTouchSens(double amount)
{
  mAfterTouchSens = ClampSane(amount, 0.0, 1.0, 0.0);
}
void Voice::SetAfterTouchMode(int mode)
{
  // Mode 1 sends after-touch to the cutoff; any other mode gives vibrato.
  mAfterTouchMode = mode == 1 ? 1 : 0;
}

void Voice::SetDynamicsSens(double amount)
{
  for (Envelope* env : {&mEnv1, &mEnv1Vcf, &mEnv2, &mEnv2Vcf})
    env->SetDynamicsSens(amount);
}

} // namespace odl::dsp
