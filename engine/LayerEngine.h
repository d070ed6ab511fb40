#pragma once
// LayerEngine: one sound layer. Owns 32 voices and assigns notes to them in one
// of five assign modes (with detuned stacks in Unison-2, Unison-1 and Poly-2),
// applies the hold setting and the sustain pedal, runs the layer's two LFOs and
// returns one mono sample per call: the voice sum through the fixed tone filter.
//
// Contract: all memory is inside the object; nothing allocates, locks or logs
// after construction. Prepare must run before the first RenderSample and after
// every change of the engine rate; it ends with Reset, which silences the layer.
// Note routing by channel, key mode or split point happens before a note
// arrives here.

#include "engine/LayerToneFilter.h"
#include "engine/Lfo.h"
#include "engine/Voice.h"
#include "engine/VoiceBank.h"

#include <array>
#include <cstdint>

namespace odl::dsp
{

enum class AssignMode : std::uint8_t
{
  Solo = 0,
  Unison1 = 1,
  Unison2 = 2,
  Poly1 = 3,
  Poly2 = 4,
};

enum class HoldMode : std::int32_t
{
  Midi = 0,
  On = 1,
  Off = 2,
};

class LayerEngine
{
public:
  static constexpr int kNumVoices = 32;
  static constexpr int kMaxHeldNotes = 128;
  static constexpr int kMaxStack = 24;

  LayerEngine();

  // The lower layer gets fixed per-voice pitch offsets and start phases and its
  // own drift seeds. Set once by the owner, before Prepare.
  void SetIsLower(bool lower) { mIsLower = lower; }

  // Rates not above 0 count as 48000. Ends with Reset.
  void Prepare(double rateHz);
  void Reset() noexcept;

  void NoteOn(int note, double velocity);
  void NoteOff(int note);
  // Releases every held or pedal-held voice and forgets the held keys.
  void AllNotesOff();
  // Only meaningful while Hold is "MIDI"; the caller filters.
  void SetSustainPedal(bool down);
  // 0 "MIDI", 1 "On", 2 "Off" (clamped).
  void SetHoldMode(int mode);
  // 0 "Solo", 1 "Unison-1", 2 "Unison-2", 3 "Poly-1", 4 "Poly-2"; other values
  // give "Poly-1". A change ends the layer's notes as AllNotesOff does, since
  // the new mode cannot account for voices assigned under the old one.
  void SetAssignMode(int mode);
  // Voices the assignment may use, clamped 1..32.
  void SetPolyphony(int voices);
  void SetPitchBend(double position);
  void SetAfterTouch(double amount);
  void SetTempo(double bpm);

  double RenderSample(double noise);
  // The code that renders the voices (VoiceBank::DefaultPath unless chosen);
  // every path gives the same samples. A path this processor lacks runs the
  // nearest one it has.
  void SetVoicePath(VoicePath path)
  {
    // The voices' filter states go back to them before another path runs them.
    mBank.ReturnStates(mVoices.data());
    mVoicePath = VoiceBank::Available(path);
  }
  VoicePath GetVoicePath() const { return mVoicePath; }
  bool NeedsNoise() const { return mNeedsNoise; }

  // Tone and patch parameters, in engine units; each reaches all 32 voices.
  void SetVco1Wave(int wave);
  void SetVco2Wave(int wave);
  void SetVco1Range(int octave);
  void SetVco2Range(int range);
  void SetVco2Fine(double cents);
  void SetVco1Mod(int mode);
  void SetVco2Mod(int mode);
  void SetVco1Bend(int mode);
  void SetVco2Bend(int mode);
  void SetVcoKeyFollow(double amount);
  void SetVcoKeyFollowSel(int selection);
  void SetVcoMix(double mix);
  void SetVcoModLfo(double semitones);
  void SetVcoModEnv1(double semitones);
  void SetCrossMod(double amount);
  void SetCrossModEnv1(double amount);
  void SetCrossModPolarity(bool inverted);
  void SetVcoSync(int mode);
  // Panel percent 0..50 (50 = square).
  void SetPulseWidth(double percent);
  void SetPwmAmount(double amount);
  void SetPwmSource(int source);
  void SetPwmPolarity(bool inverted);
  void SetHpfCutoff(double hz);
  void SetVcfCutoff(double hz);
  void SetVcfResonance(double resonance);
  void SetVcfEnvAmount(double panelUnits);
  void SetVcfEnvPolarity(bool inverted);
  void SetVcfEnvSelect(int env);
  void SetVcfLfoAmount(double octaves);
  void SetVcfKeyFollow(double amount);
  void SetVcaLevel(double gain);
  void SetVcaLfoAmount(double amount);
  void SetLfo1Delay(double ms);
  void SetLfo1Wave(int wave);
  void SetLfo1Rate(double hz);
  void SetLfo1RandomRate(double hz);
  void SetLfo2Rate(double hz);
  void SetLfo1Sync(bool on);
  void SetLfo2Sync(bool on);
  void SetLfo1SyncDivision(int division);
  void SetLfo2SyncDivision(int division);
  void SetTune(double cents);
  void SetOctaveShift(int octaves);
  void SetPortamento(double ms);
  void SetBendRange(double semitones);
  void SetAfterTouchSens(double amount);
  void SetAfterTouchMode(int mode);
  void SetDynamicsSens(double amount);
  void SetUnisonDetune(double amount);

  // The voices, for the envelope settings that have no layer setter.
  Voice& GetVoice(int index) { return mVoices[Slot(index)]; }
  const Voice& GetVoice(int index) const { return mVoices[Slot(index)]; }

  // Inspection.
  AssignMode GetAssignMode() const { return mAssignMode; }
  int Polyphony() const { return mPolyphony; }
  bool SustainDown() const { return mSustain; }
  int VoiceNote(int index) const { return mVoiceNote[Slot(index)]; }
  bool VoiceAssigned(int index) const { return mVoiceAssigned[Slot(index)]; }
  bool VoicePedalHeld(int index) const { return mVoicePedalHeld[Slot(index)]; }
  int HeldCount() const { return mHeldCount; }
  int CurrentNote() const { return mCurrentNote; }
  double SampleRate() const { return mSampleRate; }
  const Lfo& Lfo1() const { return mLfo1; }
  const Lfo& Lfo2() const { return mLfo2; }

private:
  // Out-of-range indices are clamped to a valid voice.
  static std::size_t Slot(int index)
  {
    return static_cast<std::size_t>(index < 0 ? 0 : (index >= kNumVoices ? kNumVoices - 1 : index));
  }

  void PolyNoteOn(int note, double velocity);
  void StackNoteOn(int note, double velocity);
  void SoloNoteOn(int note, double velocity);
  void UnisonNoteOn(int note, double velocity);
  void StartVoiceStack(int note, double velocity, int stackSize, double widthCents);
  int FindFreeVoice() const;
  int CountSoundingNotes() const;
  void TrimVoiceStacks(int stackSize);
  void ReleaseKey(int note, bool latch);
  void ReleasePedalHeld();
  void Assign(int voice, int note);
  void RememberHeld(int note, double velocity);
  void ForgetHeld(int note);
  bool AnyVoiceSounding() const;
  void UpdateLfo1Rate();
  void UpdateLfo2Rate();

  std::array<Voice, kNumVoices> mVoices;
  VoiceBank mBank;
  VoicePath mVoicePath = VoiceBank::DefaultPath();
  LayerToneFilter mToneFilter;
  Lfo mLfo1;
  Lfo mLfo2;

  std::array<std::uint64_t, kNumVoices> mVoiceStamp{};
  std::array<std::int32_t, kNumVoices> mVoiceNote{};
  std::array<bool, kNumVoices> mVoiceAssigned{};
  std::array<bool, kNumVoices> mVoicePedalHeld{};
  std::uint64_t mStampCounter = 0;

  double mSampleRate = 48000.0;
  AssignMode mAssignMode = AssignMode::Poly1;
  double mUnisonDetune = 0.0;
  bool mNeedsNoise = false;
  HoldMode mHoldMode = HoldMode::Midi;
  bool mSustain = false;
  std::array<std::int32_t, kMaxHeldNotes> mHeldNotes{};
  std::array<double, kMaxHeldNotes> mHeldVelocities{};
  int mHeldCount = 0;
  int mCurrentNote = -1;
  int mPolyphony = 8;

  double mTempoBpm = 120.0;
  bool mLfo1Sync = false;
  bool mLfo2Sync = false;
  int mLfo1SyncDivision = 8;
  int mLfo2SyncDivision = 8;
  double mLfo1RateHz = 5.0;
  double mLfo1RandomRateHz = 5.0;
  double mLfo2RateHz = 1.0;
  bool mIsLower = false;
};

} // namespace odl::dsp
