#pragma once
// Arpeggiator: effect type 12 of the rack. It leaves the audio untouched and
// turns the held keys into a stepped pattern of note events, one block at a
// time. Steps follow the host's grid while the transport plays and run freely
// at the host tempo otherwise.
//
// Hand-off with the plug-in object (all on the audio thread):
// - While this instance is the active arpeggiator, incoming note-ons and
//   note-offs go to NoteOn / NoteOff instead of to the layers.
// - At the start of every block the plug-in calls ProcessBlock with its event
//   buffer; the events come back in time order (offsets never decrease) and
//   note-offs due at a sample come before the note-ons of a step at that
//   sample. The plug-in starts and ends the notes on the layers at those
//   offsets and remembers which notes it started.
// - Reset and Prepare write no note-off. Instead they bump Generation(); the
//   plug-in compares it once per block and ends every note it started for
//   the arpeggiator when it changed. It does the same when the arpeggiator
//   stops being the active one (bypass, type change, removal).
// - Every note-on that this class writes is matched by exactly one later
//   note-off unless a Reset or Prepare comes first.
//
// No allocation, no lock: all lists are fixed arrays inside the object.

#include <atomic>
#include <cstdint>

#include "engine/fx/ArpNoteEvent.h"
#include "engine/fx/EffectBase.h"

namespace odl::dsp
{

class Arpeggiator final : public EffectBase
{
public:
  enum Mode : int
  {
    kModeUp = 0,
    kModeDown = 1,
    kModeUpDown = 2,
    kModeRandom = 3,
    kModePlayed = 4,
    kModeChord = 5,
  };

  static constexpr int kMaxHeldNotes = 16;
  static constexpr int kMaxSoundingNotes = 32;
  static constexpr std::uint32_t kInitialRandomState = 0x243F6A88u;

  Arpeggiator();

  void Prepare(double sampleRate) override;
  void Reset() noexcept override;
  void SetParam(unsigned index, double value) override;
  void SetTempo(double bpm) override;
  void Process(double& left, double& right) noexcept override;

  // A key pressed; velocity 0..1, channel 0..15 (both clamped).
  void NoteOn(int note, double velocity, int channel);
  // A key released.
  void NoteOff(int note);

  // Writes the events of the next `frames` samples into `events` (at most
  // `capacity` of them) and returns how many it wrote. The state advances by
  // the whole block even when the buffer fills up. `hostPositionBeats` is the
  // host's quarter-note position at the block's first sample.
  int ProcessBlock(int frames, ArpNoteEvent* events, int capacity, double hostPositionBeats, bool hostPlaying) noexcept;

  // Bumped by every Reset and Prepare; read by the plug-in once per block.
  std::uint32_t Generation() const { return mGeneration.load(std::memory_order_acquire); }

  int GetMode() const { return mMode; }
  int GetOctaves() const { return mOctaves; }
  int GetRateIndex() const { return mRateIndex; }
  double GetGate() const { return mGate; }
  double GetSwing() const { return mSwing; }
  bool GetHold() const { return mHold; }
  double GetTempo() const { return mTempoBpm; }
  double GetSampleRate() const { return mSampleRate; }

  // The held notes in ascending order.
  int HeldNoteCount() const { return mHeldCount; }
  int HeldNoteAt(int i) const { return (i >= 0 && i < mHeldCount) ? mHeld[i].note : -1; }
  // Notes started and not yet ended by this arpeggiator.
  int SoundingNoteCount() const { return mSoundingCount; }
  bool IsRunning() const { return mRunning != 0; }

private:
  struct HeldNote
  {
    std::uint8_t note;
    std::uint8_t channel;
    float velocity;
    std::uint32_t pressStamp;
    std::uint8_t keyDown;
  };

  struct SoundingNote
  {
    std::uint8_t note;
    std::uint8_t tied;
    double remainingGateSamples; // unused (0) while tied
  };

  struct StepNote
  {
    std::uint8_t note;
    std::uint8_t channel;
    float velocity;
  };

  struct EventSink
  {
    ArpNoteEvent* events;
    int capacity;
    int count;

    void Write(int offset, std::uint8_t kind, int note, int channel, double velocity);
  };

  int CycleLength() const;
  int StepNotes(int stepIndex, StepNote* out);
  void StartStep(int offset, double positionBeats, bool hostPlaying, EventSink& sink);
  void AddSoundingNote(int offset, std::uint8_t note, bool tied, double gateSamples, EventSink& sink);
  void SortPlayedOrder();
  void RemoveHeldNote(int index);
  double EffectiveTempo() const { return mTempoBpm > 0.0 ? mTempoBpm : 120.0; }
  bool KeyIsDown(int note) const { return (mKeyMap[note >> 6] >> (note & 63)) & 1u; }

  // Parameters.
  int mMode = kModeUp;
  int mOctaves = 1;
  int mRateIndex = 3;
  double mGate = 0.5;
  double mSwing = 0.5;
  bool mHold = false;

  double mSampleRate = 48000.0;
  double mTempoBpm = 120.0;

  HeldNote mHeld[kMaxHeldNotes] = {};
  int mHeldCount = 0;
  std::uint8_t mPlayedOrder[kMaxHeldNotes] = {};
  std::uint32_t mPressCounter = 0;

  std::uint64_t mKeyMap[2] = {0, 0};
  std::int32_t mKeysDown = 0;

  std::uint8_t mRunning = 0;
  std::uint8_t mRestart = 0;
  std::int32_t mStepIndex = 0;
  std::int32_t mStepCounter = 0;
  double mSamplesToNextStep = 0.0;

  SoundingNote mSounding[kMaxSoundingNotes] = {};
  int mSoundingCount = 0;

  std::uint32_t mRandomState = kInitialRandomState;
  std::atomic<std::uint32_t> mGeneration{0};
};

} // namespace odl::dsp
