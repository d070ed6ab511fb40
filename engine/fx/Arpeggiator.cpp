#include "engine/fx/Arpeggiator.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "engine/fx/StepDivisionTable.h"

namespace odl::dsp
{

namespace
{

// Stands for "no deadline" among the step and gate timers.
constexpr double kNever = 1e300;

// A timer at or below this many samples has run out.
constexpr double kExpiredSamples = 1e-9;

// Host positions are sums of rounded products; a step that lands this close
// (in beats) before a grid point belongs to that grid point.
constexpr double kGridToleranceBeats = 0.000001;

// Likewise a deadline this close (in samples) before a whole sample belongs to
// that sample, so an exact step length never comes out one sample short. It
// covers the rounding of host positions up to a million beats at 384 kHz.
constexpr double kOffsetToleranceSamples = 0.0001;

// The loop of one block never runs more than frames + this many passes.
constexpr int kExtraPassesPerBlock = 136;

// Tie instead of a gate from this gate fraction on.
constexpr double kTieGate = 0.995;

int ClampInt(int v, int lo, int hi)
{
  return v < lo ? lo : (v > hi ? hi : v);
}

} // namespace

void Arpeggiator::EventSink::Write(int offset, std::uint8_t kind, int note, int channel, double velocity)
{
  if (count >= capacity)
    return;
  ArpNoteEvent& e = events[count++];
  e.offset = offset;
  e.kind = kind;
  e.note = static_cast<std::uint8_t>(ClampInt(note, 0, 127));
  e.channel = static_cast<std::uint8_t>(ClampInt(channel, 0, 15));
  e.velocity = velocity;
}

Arpeggiator::Arpeggiator() = default;

void Arpeggiator::Prepare(double sampleRate)
{
  mSampleRate = (sampleRate > 0.0 && std::isfinite(sampleRate)) ? sampleRate : 48000.0;
  Reset();
}

void Arpeggiator::Reset() noexcept
{
  mHeldCount = 0;
  mSoundingCount = 0;
  mPressCounter = 0;
  mKeyMap[0] = 0;
  mKeyMap[1] = 0;
  mKeysDown = 0;
  mRunning = 0;
  mRestart = 0;
  mStepIndex = 0;
  mStepCounter = 0;
  mSamplesToNextStep = 0.0;
  mGeneration.fetch_add(1, std::memory_order_acq_rel);
}

void Arpeggiator::SetParam(unsigned index, double value)
{
  const double v = ClampUnit(value);
  switch (index)
  {
  case 0:
    mMode = UnitToChoice(v, 5);
    break;
  case 1:
    mOctaves = UnitToChoice(v, 3) + 1;
    break;
  case 2:
    mRateIndex = UnitToChoice(v, StepDivisionTable::kCount - 1);
    break;
  case 3:
    mGate = 0.05 + 0.95 * v;
    break;
  case 4:
    mSwing = 0.5 + 0.25 * v;
    break;
  case 5:
  {
    const bool hold = v >= 0.5;
    if (mHold && !hold)
    {
      // Letting go of Hold drops the notes whose keys are already up.
      for (int i = mHeldCount - 1; i >= 0; --i)
        if (!mHeld[i].keyDown)
          RemoveHeldNote(i);
    }
    mHold = hold;
    break;
  }
  default:
    break;
  }
}

void Arpeggiator::SetTempo(double bpm)
{
  if (bpm > 0.0 && std::isfinite(bpm))
    mTempoBpm = bpm;
}

void Arpeggiator::Process(double&, double&) noexcept {}

void Arpeggiator::NoteOn(int note, double velocity, int channel)
{
  if (note < 0 || note > 127)
    return;
  const int heldBefore = mHeldCount;
  const bool startsAnew = mHold ? (mKeysDown == 0) : (mHeldCount == 0);

  if (!KeyIsDown(note))
  {
    mKeyMap[note >> 6] |= std::uint64_t{1} << (note & 63);
    ++mKeysDown;
  }
  // With Hold on, the first key after all keys were released begins a new set.
  if (mHold && startsAnew)
    mHeldCount = 0;

  const auto ch = static_cast<std::uint8_t>(ClampInt(channel, 0, 15));
  const auto vel = static_cast<float>(ClampUnit(velocity));

  int found = -1;
  for (int i = 0; i < mHeldCount; ++i)
    if (mHeld[i].note == note)
    {
      found = i;
      break;
    }

  if (found >= 0)
  {
    HeldNote& h = mHeld[found];
    h.velocity = vel;
    h.channel = ch;
    h.pressStamp = mPressCounter++;
    h.keyDown = 1;
    SortPlayedOrder();
  }
  else if (mHeldCount < kMaxHeldNotes)
  {
    int at = 0;
    while (at < mHeldCount && mHeld[at].note <= note)
      ++at;
    for (int i = mHeldCount; i > at; --i)
      mHeld[i] = mHeld[i - 1];
    mHeld[at] = HeldNote{static_cast<std::uint8_t>(note), ch, vel, mPressCounter++, 1};
    ++mHeldCount;
    SortPlayedOrder();
  }

  if (startsAnew || heldBefore == 0)
    mRestart = 1;
}

void Arpeggiator::NoteOff(int note)
{
  if (note < 0 || note > 127)
    return;
  if (KeyIsDown(note))
  {
    mKeyMap[note >> 6] &= ~(std::uint64_t{1} << (note & 63));
    mKeysDown = std::max(0, mKeysDown - 1);
  }
  for (int i = 0; i < mHeldCount; ++i)
  {
    if (mHeld[i].note != note)
      continue;
    if (mHold)
      mHeld[i].keyDown = 0;
    else
      RemoveHeldNote(i);
    return;
  }
}

void Arpeggiator::SortPlayedOrder()
{
  for (int i = 0; i < mHeldCount; ++i)
    mPlayedOrder[i] = static_cast<std::uint8_t>(i);
  // Stable insertion sort: oldest press first.
  for (int i = 1; i < mHeldCount; ++i)
  {
    const std::uint8_t idx = mPlayedOrder[i];
    int j = i - 1;
    while (j >= 0 && mHeld[mPlayedOrder[j]].pressStamp > mHeld[idx].pressStamp)
    {
      mPlayedOrder[j + 1] = mPlayedOrder[j];
      --j;
    }
    mPlayedOrder[j + 1] = idx;
  }
}

void Arpeggiator::RemoveHeldNote(int index)
{
  if (index < 0 || index >= mHeldCount)
    return;
  for (int i = index; i + 1 < mHeldCount; ++i)
    mHeld[i] = mHeld[i + 1];
  --mHeldCount;
  SortPlayedOrder();
}

int Arpeggiator::CycleLength() const
{
  const int n = mHeldCount;
  const int k = mOctaves;
  if (n == 0)
    return 0;
  if (mMode == kModeChord)
    return k;
  const int length = n * k;
  if (mMode == kModeUpDown)
    return length < 2 ? 1 : 2 * length - 2;
  return length;
}

int Arpeggiator::StepNotes(int stepIndex, StepNote* out)
{
  const int n = mHeldCount;
  const int k = mOctaves;
  if (n == 0)
    return 0;
  const int s = stepIndex < 0 ? 0 : stepIndex;

  if (mMode == kModeChord)
  {
    const int shift = 12 * (s % k);
    int count = 0;
    for (int i = 0; i < n; ++i)
    {
      const int note = mHeld[i].note + shift;
      if (note >= 128)
        continue;
      out[count++] = StepNote{static_cast<std::uint8_t>(note), mHeld[i].channel, mHeld[i].velocity};
    }
    return count;
  }

  const int length = n * k;
  int octave = 0;
  int index = 0;
  switch (mMode)
  {
  case kModeDown:
  {
    const int r = s % length;
    octave = k - 1 - r / n;
    index = n - 1 - r % n;
    break;
  }
  case kModeUpDown:
  {
    const int cycle = std::max(1, CycleLength());
    const int r = s % cycle;
    const int folded = r < length ? r : 2 * length - r - 2;
    octave = folded / n;
    index = folded % n;
    break;
  }
  case kModeRandom:
  {
    std::uint32_t x = mRandomState;
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    mRandomState = x;
    const int r = static_cast<int>(x % static_cast<std::uint32_t>(length));
    octave = r / n;
    index = r % n;
    break;
  }
  case kModePlayed:
  {
    const int r = s % length;
    octave = r / n;
    index = mPlayedOrder[r % n];
    break;
  }
  default: // Up
  {
    const int r = s % length;
    octave = r / n;
    index = r % n;
    break;
  }
  }

  index = ClampInt(index, 0, n - 1);
  const int note = mHeld[index].note + 12 * octave;
  if (note >= 128)
    return 0;
  out[0] = StepNote{static_cast<std::uint8_t>(note), mHeld[index].channel, mHeld[index].velocity};
  return 1;
}

void Arpeggiator::AddSoundingNote(int offset, std::uint8_t note, bool tied, double gateSamples, EventSink& sink)
{
  if (mSoundingCount >= kMaxSoundingNotes)
  {
    // Full only when new sets of keys restart the pattern faster than the
    // gates run out: end the older note closest to its end so that no note is
    // left without a note-off. Tied entries here belong to the current step.
    int victim = 0;
    double victimGate = kNever;
    for (int j = 0; j < mSoundingCount; ++j)
    {
      const double gate = mSounding[j].tied ? kNever : mSounding[j].remainingGateSamples;
      if (gate < victimGate)
      {
        victim = j;
        victimGate = gate;
      }
    }
    sink.Write(offset, ArpNoteEvent::kNoteOff, mSounding[victim].note, 0, 0.0);
    mSounding[victim] = mSounding[--mSoundingCount];
  }
  mSounding[mSoundingCount++] = SoundingNote{note, static_cast<std::uint8_t>(tied ? 1 : 0), tied ? 0.0 : gateSamples};
}

void Arpeggiator::StartStep(int offset, double positionBeats, bool hostPlaying, EventSink& sink)
{
  const int cycle = CycleLength();

  // Tied notes from the previous step end around this step's note-ons.
  std::uint8_t tiedNotes[kMaxSoundingNotes];
  bool tiedDone[kMaxSoundingNotes];
  int tiedCount = 0;
  for (int j = mSoundingCount - 1; j >= 0; --j)
  {
    if (!mSounding[j].tied)
      continue;
    tiedDone[tiedCount] = false;
    tiedNotes[tiedCount++] = mSounding[j].note;
    mSounding[j] = mSounding[--mSoundingCount];
  }

  if (cycle == 0)
  {
    for (int j = 0; j < tiedCount; ++j)
      sink.Write(offset, ArpNoteEvent::kNoteOff, tiedNotes[j], 0, 0.0);
    mRunning = 0;
    return;
  }

  // Notes out of range give no note; the next playable step plays in place.
  StepNote notes[kMaxHeldNotes];
  int noteCount = 0;
  for (int attempt = 0; attempt < cycle; ++attempt)
  {
    noteCount = StepNotes(mStepIndex, notes);
    mStepIndex = (mStepIndex % cycle + 1) % cycle;
    if (noteCount > 0)
      break;
  }

  const double samplesPerBeat = mSampleRate * 60.0 / EffectiveTempo();
  const double stepBeats = StepDivisionTable::kBeats[static_cast<std::size_t>(mRateIndex)];
  double d = 0.0;
  if (hostPlaying && std::isfinite(positionBeats))
  {
    // The grid is made of swung pairs of steps.
    const double pairBeats = 2.0 * stepBeats;
    const double base = std::floor((positionBeats + kGridToleranceBeats) / pairBeats) * pairBeats;
    double next = base + pairBeats * mSwing;
    if (next <= positionBeats + kGridToleranceBeats)
      next = base + pairBeats;
    d = (next - positionBeats) * samplesPerBeat;
    if (!(d > 0.0))
      d = stepBeats * samplesPerBeat;
  }
  else
  {
    const double share = (mStepCounter % 2 == 0) ? mSwing : 1.0 - mSwing;
    d = 2.0 * share * stepBeats * samplesPerBeat;
  }
  // Wrapping at the largest value keeps the parity alternating.
  mStepCounter = mStepCounter == std::numeric_limits<std::int32_t>::max() ? 0 : mStepCounter + 1;

  const double stepSamples = std::max(1.0, d);
  mSamplesToNextStep = stepSamples;
  const bool tie = mGate >= kTieGate;
  const double gateSamples = std::max(1.0, mGate * stepSamples);

  // A tied note that this step repeats is struck again.
  for (int j = 0; j < tiedCount; ++j)
    for (int i = 0; i < noteCount; ++i)
      if (notes[i].note == tiedNotes[j])
      {
        sink.Write(offset, ArpNoteEvent::kNoteOff, tiedNotes[j], 0, 0.0);
        tiedDone[j] = true;
        break;
      }

  for (int i = 0; i < noteCount; ++i)
  {
    const StepNote& sn = notes[i];
    for (int j = mSoundingCount - 1; j >= 0; --j)
      if (mSounding[j].note == sn.note)
      {
        sink.Write(offset, ArpNoteEvent::kNoteOff, sn.note, 0, 0.0);
        mSounding[j] = mSounding[--mSoundingCount];
      }
    sink.Write(offset, ArpNoteEvent::kNoteOn, sn.note, sn.channel, static_cast<double>(sn.velocity));
    AddSoundingNote(offset, sn.note, tie, gateSamples, sink);
  }

  // The other tied notes overlap the new ones (legato).
  for (int j = 0; j < tiedCount; ++j)
    if (!tiedDone[j])
      sink.Write(offset, ArpNoteEvent::kNoteOff, tiedNotes[j], 0, 0.0);
}

int Arpeggiator::ProcessBlock(int frames, ArpNoteEvent* events, int capacity, double hostPositionBeats,
                              bool hostPlaying) noexcept
{
  if (events == nullptr || capacity <= 0 || frames <= 0)
    return 0;
  EventSink sink{events, capacity, 0};

  if (mRestart)
  {
    mRunning = 1;
    mRestart = 0;
    mStepIndex = 0;
    mStepCounter = 0;
    mSamplesToNextStep = 0.0;
  }

  const double beatsPerSample = EffectiveTempo() / 60.0 / mSampleRate;
  const double blockSamples = static_cast<double>(frames);
  const double lastOffset = static_cast<double>(frames - 1);
  double elapsed = 0.0;

  const int maxPasses = frames + kExtraPassesPerBlock;
  for (int pass = 0; pass < maxPasses; ++pass)
  {
    double gateLeft = kNever;
    for (int j = 0; j < mSoundingCount; ++j)
      if (!mSounding[j].tied)
        gateLeft = std::min(gateLeft, mSounding[j].remainingGateSamples);
    const double stepLeft = mRunning ? mSamplesToNextStep : kNever;
    const double dt = std::min(stepLeft, gateLeft);
    const double t = elapsed + dt;
    // A deadline a rounding error before the block's end is the next block's
    // first sample.
    if (!(t + kOffsetToleranceSamples < blockSamples))
      break;

    if (mRunning)
      mSamplesToNextStep -= dt;
    for (int j = 0; j < mSoundingCount; ++j)
      if (!mSounding[j].tied)
        mSounding[j].remainingGateSamples -= dt;
    const int offset = static_cast<int>(std::clamp(std::trunc(t + kOffsetToleranceSamples), 0.0, lastOffset));

    bool endedNote = false;
    for (int j = mSoundingCount - 1; j >= 0; --j)
    {
      if (mSounding[j].tied || mSounding[j].remainingGateSamples > kExpiredSamples)
        continue;
      sink.Write(offset, ArpNoteEvent::kNoteOff, mSounding[j].note, 0, 0.0);
      mSounding[j] = mSounding[--mSoundingCount];
      endedNote = true;
    }

    elapsed = t;
    if (mRunning && mSamplesToNextStep <= kExpiredSamples)
      StartStep(offset, t * beatsPerSample + hostPositionBeats, hostPlaying, sink);
    else if (!endedNote)
      break; // nothing was due after all; the rest of the block only counts down
  }

  const double rest = blockSamples - elapsed;
  if (mRunning)
    mSamplesToNextStep -= rest;
  for (int j = 0; j < mSoundingCount; ++j)
    if (!mSounding[j].tied)
      mSounding[j].remainingGateSamples -= rest;
  return sink.count;
}

} // namespace odl::dsp
