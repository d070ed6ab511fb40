#pragma once
// Voice: one of the 32 voices of a layer. Per sample it computes the pitch of
// its two oscillators (keyboard, footage, tune, detune, key follow, portamento,
// bend, LFO-1, ENV-1, after-touch vibrato, analogue drift, cross-modulation),
// mixes them through a soft saturation, filters the mix (one-pole high-pass,
// ladder low-pass with an envelope on the panel scale) and shapes the
// amplifier with the measured attack, decay and release curves.
//
// Contract: Prepare is the only call that may touch the rate-dependent
// designs; nothing allocates. Setters clamp their values and may run in any
// state; pitch setters take effect at once.

#include "engine/Biquad.h"
#include "engine/Envelope.h"
#include "engine/Hpf.h"
#include "engine/LfoDelay.h"
#include "engine/Oscillator.h"
#include "engine/Smoother.h"
#include "engine/Vcf.h"
#include "engine/VoiceLanes.h"

#include <array>
#include <cstddef>
#include <cstdint>

namespace odl::dsp
{

class Voice
{
public:
  Voice();

  // Rates not above 0 count as 48000.
  void Prepare(double rateHz);
  // Silences the voice and clears its state; keeps has-played and the glide
  // position. The drift restarts from its seed.
  void Reset() noexcept;
  void NoteOn(int note, double velocity, bool legato);
  void Release();
  // One output sample; 0 when not active.
  double Render(double noise, double lfo1, double lfo2);

  // Render of active voices in its stages, for VoiceBank, which runs the
  // straight-line stages (VoiceLanes) of many voices side by side in between:
  // BeginSamples (envelopes, modulation, cutoff and amplifier control), the
  // pitch lanes, TickOscillators (oscillators, sync, filter coefficients), the
  // mixer lanes, Vco2ToFilter, the filter lanes (FilterInput, the ladder, the
  // filter's output stage, the amplifier's gain) and FinishSample (the voice
  // ends when its amplifier envelope has). The first two take the voices
  // lanes[begin..end) and the bank's structures of arrays, voice lanes[j] at
  // element j, and run the same steps per voice as Render.
  static void BeginSamples(Voice* const* lanes, int begin, int end, double lfo1, double lfo2, VoiceLaneArrays& a);
  // Voices whose oscillators are plain (PlainOscillators) have them rendered
  // by the bank (OscillatorLanes::Tick) where oscillatorLanes[j] is set,
  // and skipped here; the filters' control runs in the bank's lanes.
  static void TickOscillators(Voice* const* lanes, int begin, int end, double noise, VoiceLaneArrays& a,
                              const bool* oscillatorLanes);
  // The filter's coefficient update of the voices the filter-control lanes
  // marked (VoiceLanes::FilterControl), their coefficients into the lanes.
  static void UpdateFilters(Voice* const* lanes, int begin, int end, VoiceLaneArrays& a);
  // Both oscillators plain (Oscillator::IsPlain), without sync: what the bank renders in
  // its oscillator lanes while the voice plays.
  bool PlainOscillators() const { return mSyncMode == 0 && mVco1.IsPlain() && mVco2.IsPlain(); }
  // The oscillators' state after the bank's oscillator lanes rendered them
  // (phases, the phases the last sample started from, wrap flags, last
  // outputs and increments), for ReturnStates.
  void TakeOscillatorStates(const double* phase, const double* previousPhase, const double* wrapped, const double* out,
                            const double* increment);
  // Changes whenever the oscillators' phases are set outside the bank
  // (Prepare, Reset, the start phases), so the bank knows its copy is stale.
  std::uint32_t OscillatorEpoch() const { return mOscillatorEpoch; }
  // The mixer's VCO-2 output on its way to the filter: kept for the
  // cross-modulation, through the high shelf in VCO-2's "HI" range.
  double Vco2ToFilter(double o2);
  double FilterInput(double o1, double o2);
  double EndSample(double y);
  // EndSample after the bank has applied the amplifier's gain; true when
  // the voice ended.
  bool FinishSample();
  // The waveform gains the mixer lanes take.
  double MixWaveGain1() const { return mMixWaveGain1; }
  double MixWaveGain2() const { return mMixWaveGain2; }
  Vcf& FilterForLanes() { return mVcf; }
  Hpf& HpfForLanes() { return mHpf; }
  // Changes whenever the filters' states are cleared (Prepare, Reset, a note
  // starting a silent voice), so the bank knows its copy of them is stale.
  std::uint32_t FilterEpoch() const { return mFilterEpoch; }
  // The voice bank's mark on a voice whose filters' states and constant
  // values (the waveform and mixer gains, the input high-pass's pole, the
  // oscillators' base frequencies, whether it renders the oscillators) one of
  // its lanes holds. The voice clears it (0) whenever any of them changes
  // outside the bank: its filters cleared (see FilterEpoch), its oscillators'
  // phases set (see OscillatorEpoch), a waveform, sync, mixer, high-pass or
  // pitch setting changed, a note started.
  std::uint64_t LaneTag() const { return mLaneTag; }
  void SetLaneTag(std::uint64_t tag) { mLaneTag = tag; }

  bool IsActive() const { return mActive; }
  int Note() const { return mNote; }
  double Velocity() const { return mVelocity; }

  // Stack and layer placement.
  void SeedDrift(int index);
  void SetDetune(double cents);
  void SetDriftDepth(double cents);
  void SetLowerOffset(bool on, double phase, double cents);
  // Sets both oscillator phases (the layer's start-phase spread).
  void SetOscillatorPhases(double phase);

  // Pitch.
  void SetTune(double cents);
  void SetOctaveShift(int octaves);
  void SetVco1Range(int octave);
  void SetVco2Range(int range);
  void SetVco2Fine(double cents);
  void SetVcoKeyFollow(double amount);
  void SetVcoKeyFollowSel(int selection);
  void SetPortamento(double ms);
  void SetBendRange(double semitones);
  void SetPitchBend(double position);
  void SetVco1Bend(int mode);
  void SetVco2Bend(int mode);
  void SetVco1Mod(int mode);
  void SetVco2Mod(int mode);
  void SetVcoModLfo(double semitones);
  void SetVcoModEnv1(double semitones);

  // Oscillators and mixer.
  void SetVco1Wave(int wave);
  void SetVco2Wave(int wave);
  void SetVcoMix(double mix);
  void SetPulseWidth(double width);
  void SetPwmAmount(double amount);
  void SetPwmSource(int source);
  void SetPwmPolarity(bool inverted);
  void SetCrossMod(double amount);
  void SetCrossModEnv1(double amount);
  void SetCrossModPolarity(bool inverted);
  void SetVcoSync(int mode);

  // Filters and amplifier.
  void SetHpfCutoff(double hz);
  void SetVcfCutoff(double hz);
  void SetVcfResonance(double resonance);
  void SetVcfEnvAmount(double panelUnits);
  void SetVcfEnvPolarity(bool inverted);
  void SetVcfEnvSelect(bool env2);
  void SetVcfLfoAmount(double octaves);
  void SetVcfKeyFollow(double amount);
  void SetVcaLevel(double gain);
  void SetVcaLfoAmount(double amount);
  void SetLfoDelay(double ms);

  // Performance.
  void SetAfterTouch(double amount);
  void SetAfterTouchSens(double amount);
  void SetAfterTouchMode(int mode);
  void SetDynamicsSens(double amount);

  // The four envelopes, for the tone dispatcher's envelope settings.
  Envelope& Env1() { return mEnv1; }
  Envelope& Env1Vcf() { return mEnv1Vcf; }
  Envelope& Env2() { return mEnv2; }
  Envelope& Env2Vcf() { return mEnv2Vcf; }
  const Envelope& Env2() const { return mEnv2; }

  // Inspection.
  double Vco1BaseHz() const { return mVco1BaseHz; }
  double Vco2BaseHz() const { return mVco2BaseHz; }
  double Vco2FinePanel() const { return mVco2FinePanel; }
  double GlideCoefficient() const { return mGlideCoef; }
  double GlidePosition() const { return mGlidePosition; }
  double DetuneCents() const { return mDetuneCents; }
  double DriftDepthCents() const { return mDriftDepthCents; }
  double LowerOffsetCents() const { return mLowerOffsetCents; }
  double Vco1DriftOctaves() const { return mDrift1; }
  double Vco2DriftOctaves() const { return mDrift2; }
  double MixGainVco1() const { return mMixGain1; }
  double MixGainVco2() const { return mMixGain2; }
  double AmplifierGain() const { return mAmpGain; }
  const Oscillator& Vco1() const { return mVco1; }
  const Oscillator& Vco2() const { return mVco2; }
  const Vcf& Filter() const { return mVcf; }
  double RateHz() const { return mRateHz; }

private:
  // One voice's part of Render before the pitch lanes and between them and
  // the mixer lanes.
  void BeginSample(double lfo1, double lfo2, VoicePitchInput& in);
  void TickOscillators(const VoicePitchOutput& pitch, double noise, double& raw1, double& raw2);
  // The filter's cutoff and resonance for this sample, after TickOscillators.
  void UpdateFilter(double cutoffHz);
  void UpdateFilterFromLanes(double unfloored, double fc, double r, double jitter);
  void UpdatePitch();
  void UpdateGlideCoefficient();
  void DesignHiShelf();
  void RenewDrift();
  void RestartDrift();
  double KeyFollowTarget(double glideOctaves) const;
  double ShapeVcfEnvelope(const Envelope& env, double e);
  double ShapeVcaEnvelope(double j, double e2, double scale);
  double EnvelopeCutoffLog2(double fc, double w);
  void ClearShaping();

  double mRateHz = 48000.0;

  Oscillator mVco1;
  Oscillator mVco2;
  Hpf mHpf;
  Vcf mVcf;
  Envelope mEnv1;
  Envelope mEnv1Vcf;
  Envelope mEnv2;
  Envelope mEnv2Vcf;
  LfoDelay mLfoDelay;
  Smoother mCutoffSmoother;
  Smoother mResonanceSmoother;
  Smoother mKeyFollowSmoother;
  Smoother mLevelSmoother;
  Biquad mHiShelf;

  // Parameters.
  int mVco1Wave = Oscillator::kSawtooth;
  int mVco2Wave = Oscillator::kSawtooth;
  int mVco1Range = 0;
  int mVco2Range = 3;
  double mTuneCents = 0.0;
  int mOctaveShift = 0;
  double mVcoKeyFollow = 1.0;
  int mVcoKeyFollowSel = 1;
  double mVco2FineCents = 0.0;
  double mVco2FinePanel = 0.5;
  double mMix = 0.5;
  double mMixGain1 = 0.7071;
  double mMixGain2 = 0.7071;
  double mLfoPitchSemis = 0.0;
  double mEnv1PitchSemis = 0.0;
  double mVco1ModSign = 1.0;
  double mVco2ModSign = 1.0;
  double mBasePulseWidth = 0.5;
  double mPwmAmount = 0.0;
  int mPwmSource = 1;
  bool mPwmInverted = false;
  double mCrossMod = 0.0;
  double mCrossModEnv1 = 0.0;
  bool mCrossModInverted = false;
  int mSyncMode = 0;
  double mEnvAmount = 0.0;
  bool mEnvInverted = false;
  bool mEnvSelectEnv2 = false;
  double mVcfLfoOctaves = 0.0;
  double mVcfKeyFollow = 0.0;
  double mVcaLfoAmount = 0.0;
  double mVcaLfoLog = 0.0; // ln(max(1e-7, 1 - amount))
  int mAfterTouchMode = 0;
  double mAfterTouchSens = 0.0;
  double mAfterTouch = 0.0;
  double mPitchBend = 0.0;
  double mBendRange = 2.0;
  double mBendOctaves = 0.0;    // mPitchBend x mBendRange / 12
  double mVco1BendFactor = 1.0; // multiples of the bend range
  double mVco2BendFactor = 1.0;
  double mPortamentoMs = 0.0;

  // Note and pitch state.
  int mNote = 60;
  double mKeyOctaves = 0.0; // (note + 12 x octave shift - 60) / 12, kept by UpdatePitch
  double mVelocity = 0.0;
  bool mActive = false;
  bool mHasPlayed = false;
  std::uint64_t mLaneTag = 0; // next to mActive: the bank reads both per sample
  double mGlideTarget = 60.0;
  double mGlidePosition = 60.0;
  double mGlideCoef = 1.0;
  double mVco1BaseHz = 261.6255653005986;
  double mVco2BaseHz = 261.6255653005986;
  double mDetuneCents = 0.0;
  double mDriftDepthCents = 0.0;
  std::array<double, 3> mDriftPhase{};
  double mDrift1 = 0.0;
  double mDrift2 = 0.0;
  int mDriftCounter = 1;
  int mDriftSeed = 0;
  bool mLower = false;
  double mLowerStartPhase = 0.0;
  double mLowerOffsetCents = 0.0;
  double mVco2History0 = 0.0;
  double mVco2History1 = 0.0;
  double mMixWaveGain1 = 0.933; // the waveforms' level at the mixer
  double mMixWaveGain2 = 0.894;

  // Values handed from BeginSample to TickOscillators.
  double mPendingWidth = 0.5;
  double mPendingResonance = 0.0;
  double mPendingCutoffLog2 = 0.0;
  double mPendingFloorHz = 1.0;

  // Lookup caches: recomputed only when their inputs change.
  double mEnv1Input = 0.0;
  double mEnv1Modulation = 0.0;
  // Table segments of the last lookups, the starting guesses of the next ones.
  std::size_t mEnv1Segment = 1;
  BreakpointSegment mVcfEnvSegment;
  BreakpointSegment mVcfAttackSegment;
  BreakpointSegment mVcaAttackSegment;
  BreakpointSegment mVcaReleaseSegment;
  BreakpointSegment mVcaDecaySegment;
  double mCrossModInput = 0.0;
  double mCrossModOctaves = 0.0;

  // Filter-envelope shaping.
  double mVcfShaped = 0.0;
  int mVcfStage = 0; // 0 other, 1 attack, 2 decay, 3 release
  double mVcfLastInput = -1.0;
  double mVcfReleaseScale = 1.0;
  double mVcfDecayOffset = 0.0;
  double mDecayOffsetFactor = 0.0;
  bool mVcfHold = false;
  double mVcfHoldValue = 0.0;
  bool mVcfAttackArmed = false;

  // Cutoff panel-scale caches.
  double mPanelForFc = 0.0;
  double mPanelFcInput = -1.0;
  double mEnvCutoffLog2Hz = 0.0;
  double mEnvCutoffKey[4] = {-1.0, -1.0, -1.0, -1.0};
  double mKnobLog2Input = -1.0;
  double mKnobLog2Hz = 0.0;

  // Amplifier shaping.
  double mVcaShaped = 0.0;
  double mVcaReleaseStart = 0.0;
  double mVcaReleaseRef = 0.0;
  bool mVcaReleasing = false;
  bool mVcaFromLevel = false;
  double mVcaStartLevel = 0.0;
  double mVcaStartValue = 0.0;
  bool mVcaAttackArmed = false;
  bool mVcaInAttack = false;

  std::uint32_t mFilterEpoch = 0;
  std::uint32_t mOscillatorEpoch = 0;
  double mAmpScale = 1.0; // ENV-2's velocity scale at the last trigger
  double mAmpGain = 0.0;
  double mAmpCoef = 1.0;
};

// Per sample, so defined here where the bank can inline them.

inline double Voice::KeyFollowTarget(double glideOctaves) const
{
  if (!(mVcfKeyFollow > 0.0))
    return 0.0;
  return (mKeyOctaves + glideOctaves) * mVcfKeyFollow;
}

inline double Voice::Vco2ToFilter(double o2)
{
  mVco2History1 = mVco2History0;
  mVco2History0 = o2;
  if (mVco2Range == 6)
    return mHiShelf.Process(o2);
  return o2;
}

inline bool Voice::FinishSample()
{
  if (!mEnv2.IsIdle())
    return false;
  // Cleared here as well as on every silent call, so an owner may skip
  // calling inactive voices.
  mActive = false;
  mVco2History0 = 0.0;
  mVco2History1 = 0.0;
  return true;
}

} // namespace odl::dsp
