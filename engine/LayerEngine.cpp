/*
 * Turns note events into voice assignments and renders one layer sample at a time. NoteOn clamps
 * its input, may restart the synced LFOs, and hands the note to one assign-mode path: Poly-1 takes
 * one voice per key, Unison-2 and Poly-2 build stacks sized by the number of distinct keys, and
 * Solo and Unison-1 keep a held-key list for legato and for choosing a note on release. Four
 * parallel per-voice arrays (note, assigned, pedal-held, stamp) record ownership. NoteOff and the
 * pedal clear the assigned flag, stealing prefers the oldest stamp, and RenderSample clears all
 * three flags once a voice falls silent. LFO setters store their values and then recompute the
 * rates from the tempo or the free rates.
 */
#include "engine/LayerEngine.h"

#include "engine/DspMath.h"
#include "engine/SyncDivisionTable.h"
#include "engine/VoiceCurves.h"

#include <algorithm>
#include <cmath>

namespace odl::dsp
{
namespace
{

// Unison stack widths must stay at or above 52.5 cents and Poly-2 widths below it, because
// StartVoiceStack uses that threshold to decide which stacks drift.
constexpr double kUnison2WidthCents = 53.0;
constexpr double kPoly2WidthCents = 12.0;
// Unison stacks drift together by up to this depth; Poly-2 stacks do not.
constexpr double kStackDriftCents = 3.0;

double Frac(double x)
{
  // Always in [0, 1), also for negative x: Frac(-0.25) is 0.75.
  return x - std::floor(x);
}

double Sane(double x, double fallback)
{
  // A NaN setting keeps the previous value, so one bad host value cannot poison an LFO rate.
  return std::isnan(x) ? fallback : x;
}

// Spread position -1..1 of voice i in a stack of n.
double StackSpread(int n, int i)
{
  // Sizes 2, 4 and 8 use fixed tables with the inner voices pushed apart; other sizes are spaced
  // evenly, for example n = 3 gives -1, 0 and 1. A size of 1 returns 0, so a single voice gets no
  // detune and the default branch never divides by zero.
  static constexpr double kTwo[2] = {-1.0, 1.0};
  static constexpr double kFour[4] = {-1.0, -0.55, 0.55, 1.0};
  static constexpr double kEight[8] = {-1.0, -0.78, -0.55, -0.32, 0.32, 0.55, 0.78, 1.0};
  switch (n)
  {
  case 1:
    return 0.0;
  case 2:
    return kTwo[i];
  case 4:
    return kFour[i];
  case 8:
    return kEight[i];
  default:
    return 2.0 * i / (n - 1) - 1.0;
  }
}

} // namespace

LayerEngine::LayerEngine()
{
  // -1 marks a voice with no note; CountSoundingNotes and TrimVoiceStacks skip it through their
  // range checks.
  mVoiceNote.fill(-1);
}

void LayerEngine::Prepare(double rateHz)
{
  mSampleRate = rateHz > 0.0 ? rateHz : 48000.0;
  for (int k = 0; k < kNumVoices; ++k)
  {
    Voice& v = mVoices[static_cast<std::size_t>(k)];
    v.Prepare(mSampleRate);
    // Seeds 32..63 for the lower layer keep its drift separate from the upper layer's seeds 0..31.
    v.SeedDrift(mIsLower ? k + 32 : k);
    if (mIsLower)
    {
      // Fixed, evenly scattered offsets so the lower layer's voices never
      // line up exactly with each other or with the upper layer.
      const double j = k + 1;
      // For voice 0 (j = 1) the second argument is Frac(0.618...) = 0.618 and the third is (2 x
      // Frac(0.8779) - 1) x 1.5 ≈ 1.134. The third value always lies within -1.5..1.5.
      v.SetLowerOffset(true, Frac(j * 0.6180339887498949), (2.0 * Frac(j * 0.7548776662466927 + 0.123) - 1.0) * 1.5);
    }
    else
    {
      v.SetLowerOffset(false, 0.0, 0.0);
    }
  }
  // The LFOs and the tone filter depend on the rate, so they are set up again for each new rate
  // before the rates are derived.
  mToneFilter.Design(mSampleRate);
  mLfo1.Prepare(mSampleRate);
  mLfo2.Prepare(mSampleRate);
  mLfo2.SetWave(Lfo::kTriangle);
  // Derive the rates here too: a layer prepared before any rate setter ran
  // would otherwise keep the LFOs at their floor rate.
  UpdateLfo1Rate();
  UpdateLfo2Rate();
  // Runs last so the layer starts silent, with no stale assignment left from the previous rate.
  Reset();
}

void LayerEngine::Reset() noexcept
{
  for (int k = 0; k < kNumVoices; ++k)
  {
    Voice& v = mVoices[static_cast<std::size_t>(k)];
    // Voice 0 keeps whatever phase Reset leaves it. Voices 1, 2 and 3 start at 0.414, 0.828 and
    // 0.243, so their waveforms start out of step.
    v.Reset();
    if (k > 0)
      v.SetOscillatorPhases(Frac(k * 0.41421356237309515));
  }
  mToneFilter.Reset();
  mLfo1.Reset();
  mLfo2.Reset();
  // Clearing the stamps with the counter keeps steal order consistent: every stamp is 0 until
  // Assign numbers it again from 1.
  mVoiceStamp.fill(0);
  mVoiceNote.fill(-1);
  mVoiceAssigned.fill(false);
  mVoicePedalHeld.fill(false);
  mStampCounter = 0;
  mSustain = false;
  mHeldCount = 0;
  mCurrentNote = -1;
}

// ---- Notes ----

bool LayerEngine::AnyVoiceSounding() const
{
  for (const Voice& v : mVoices)
    if (v.IsActive())
      return true;
  return false;
}

void LayerEngine::Assign(int voice, int note)
{
  const std::size_t i = static_cast<std::size_t>(voice);
  mVoiceNote[i] = note;
  mVoiceAssigned[i] = true;
  mVoicePedalHeld[i] = false;
  // Each assignment gets a larger stamp than any earlier one, so a smaller stamp means an older
  // voice when FindFreeVoice and TrimVoiceStacks choose what to drop.
  mVoiceStamp[i] = ++mStampCounter;
}

void LayerEngine::NoteOn(int note, double velocity)
{
  // Clamping keeps every note a valid index into the 128-entry tables used by CountSoundingNotes
  // and TrimVoiceStacks.
  note = std::clamp(note, 0, 127);
  velocity = ClampUnit(velocity);

  // A phrase that starts from silence starts the synced LFOs at phase 0.
  if ((mLfo1Sync || mLfo2Sync) && !AnyVoiceSounding())
  {
    if (mLfo1Sync)
      mLfo1.Restart();
    if (mLfo2Sync)
      mLfo2.Restart();
  }

  switch (mAssignMode)
  {
  case AssignMode::Solo:
  case AssignMode::Unison1:
    RememberHeld(note, velocity);
    mCurrentNote = note;
    if (mAssignMode == AssignMode::Solo)
      SoloNoteOn(note, velocity);
    else
      UnisonNoteOn(note, velocity);
    break;
  case AssignMode::Unison2:
  case AssignMode::Poly2:
    StackNoteOn(note, velocity);
    break;
  default:
    PolyNoteOn(note, velocity);
    break;
  }
}

void LayerEngine::PolyNoteOn(int note, double velocity)
{
  // A re-struck key takes back its own voice, also during its release.
  int voice = -1;
  for (int i = 0; i < kNumVoices; ++i)
  {
    // Looks for an active voice, not an assigned one, so a key struck again during its release
    // reuses that voice and does not sound twice.
    if (mVoices[static_cast<std::size_t>(i)].IsActive() && mVoiceNote[static_cast<std::size_t>(i)] == note)
    {
      voice = i;
      break;
    }
  }
  if (voice < 0)
    voice = FindFreeVoice();
  Voice& v = mVoices[static_cast<std::size_t>(voice)];
  // Zero detune and drift undo settings a stack may have left on a reused voice.
  v.SetDetune(0.0);
  v.SetDriftDepth(0.0);
  v.NoteOn(note, velocity, false);
  Assign(voice, note);
}

void LayerEngine::StackNoteOn(int note, double velocity)
{
  bool found = false;
  for (int i = 0; i < kNumVoices; ++i)
    if (mVoiceAssigned[static_cast<std::size_t>(i)] && mVoiceNote[static_cast<std::size_t>(i)] == note)
      found = true;

  // Counts the key being played even when no stack sounds it yet. Example with polyphony 8 and two
  // other keys down (distinct 3): Unison-2 gives 8 / 4 = 2 voices per stack, and Poly-2 gives 1
  // because 4 x 3 > 8.
  const int distinct = CountSoundingNotes() + (found ? 0 : 1);
  const int p = mPolyphony;
  int n = 1;
  if (mAssignMode == AssignMode::Unison2)
  {
    if (distinct <= 1)
      n = p;
    else if (distinct == 2)
      n = p / 2;
    else if (distinct <= 4)
      n = p / 4;
    else if (distinct <= 8)
      n = p / 8;
    else
      n = 1;
  }
  else
  {
    n = 4 * distinct <= p ? 4 : 1;
  }
  // Integer division can reach 0 when polyphony is small (8 / 8 = 1 but 3 / 4 = 0), so the clamp
  // keeps at least one voice and at most min(polyphony, 24).
  n = std::clamp(n, 1, std::min(p, kMaxStack));

  // A re-struck key rebuilds its stack.
  if (found)
  {
    for (int i = 0; i < kNumVoices; ++i)
    {
      const std::size_t s = static_cast<std::size_t>(i);
      if (mVoiceAssigned[s] && mVoiceNote[s] == note)
      {
        // The old stack is released before trimming, so TrimVoiceStacks does not count it against
        // the new size.
        mVoices[s].Release();
        mVoiceAssigned[s] = false;
      }
    }
  }
  // Shrinks every other key's stack to the new size, so all sounding keys share the voices evenly.
  TrimVoiceStacks(n);
  StartVoiceStack(note, velocity, n, mAssignMode == AssignMode::Unison2 ? kUnison2WidthCents : kPoly2WidthCents);
}

void LayerEngine::SoloNoteOn(int note, double velocity)
{
  // Voice 0 still assigned means a key is held, so the new note glides legato and does not
  // retrigger.
  const bool legato = mVoiceAssigned[0];
  // Releases the voices an earlier stack may have left assigned, so Solo sounds only voice 0.
  for (int i = 1; i < kNumVoices; ++i)
  {
    const std::size_t s = static_cast<std::size_t>(i);
    if (mVoiceAssigned[s])
    {
      mVoices[s].Release();
      mVoiceAssigned[s] = false;
    }
  }
  Voice& v = mVoices[0];
  v.SetDetune(0.0);
  v.SetDriftDepth(0.0);
  v.NoteOn(note, velocity, legato);
  Assign(0, note);
}

void LayerEngine::UnisonNoteOn(int note, double velocity)
{
  bool anyAssigned = false;
  for (int i = 0; i < kNumVoices; ++i)
  {
    const std::size_t s = static_cast<std::size_t>(i);
    if (!mVoiceAssigned[s])
      continue;
    anyAssigned = true;
    // Re-pitch the whole stack legato; each voice keeps its detune and drift.
    mVoices[s].NoteOn(note, velocity, true);
    mVoiceNote[s] = note;
    mVoiceStamp[s] = ++mStampCounter;
  }
  if (!anyAssigned)
    StartVoiceStack(note, velocity, std::min(mPolyphony, kMaxStack), kUnison2WidthCents);
}

void LayerEngine::StartVoiceStack(int note, double velocity, int stackSize, double widthCents)
{
  const int n = std::max(1, stackSize);
  // Only the 53-cent Unison widths pass the 52.5 threshold and get the 3-cent drift. Poly-2's
  // 12-cent stacks stay steady.
  const double drift = widthCents >= 52.5 ? kStackDriftCents : 0.0;
  for (int i = 0; i < n; ++i)
  {
    // Assign runs before the next search, so the voice just taken counts as assigned and newest,
    // and the next steal passes it over.
    const int voice = FindFreeVoice();
    Voice& v = mVoices[static_cast<std::size_t>(voice)];
    // Example with 4 voices at full detune and a 53-cent width: voice 1 gets -0.55 x 1 x 53 =
    // -29.15 cents.
    v.SetDetune(StackSpread(n, i) * mUnisonDetune * widthCents);
    v.SetDriftDepth(drift);
    v.NoteOn(note, velocity, false);
    Assign(voice, note);
  }
}

int LayerEngine::FindFreeVoice() const
{
  const int p = mPolyphony;
  // Searches only the first mPolyphony voices, which is how the polyphony setting limits the
  // layer.
  for (int i = 0; i < p; ++i)
    if (!mVoices[static_cast<std::size_t>(i)].IsActive())
      return i;
  // Steal the oldest released or pedal-held voice, else the oldest of all.
  int best = -1;
  for (int i = 0; i < p; ++i)
  {
    const std::size_t s = static_cast<std::size_t>(i);
    // Released and pedal-held voices are unassigned. Among them the oldest stamp is stolen first,
    // so voices whose keys are still down survive longer.
    if (!mVoiceAssigned[s] && (best < 0 || mVoiceStamp[s] < mVoiceStamp[static_cast<std::size_t>(best)]))
      best = i;
  }
  if (best >= 0)
    return best;
  best = 0;
  for (int i = 1; i < p; ++i)
    if (mVoiceStamp[static_cast<std::size_t>(i)] < mVoiceStamp[static_cast<std::size_t>(best)])
      best = i;
  return best;
}

int LayerEngine::CountSoundingNotes() const
{
  std::array<bool, 128> seen{};
  int count = 0;
  for (int i = 0; i < kNumVoices; ++i)
  {
    const std::size_t s = static_cast<std::size_t>(i);
    const int note = mVoiceNote[s];
    // Pedal-held voices are unassigned, so they do not count as sounding notes when stacks are
    // sized.
    if (mVoiceAssigned[s] && note >= 0 && note < 128 && !seen[static_cast<std::size_t>(note)])
    {
      seen[static_cast<std::size_t>(note)] = true;
      ++count;
    }
  }
  return count;
}

void LayerEngine::TrimVoiceStacks(int stackSize)
{
  const int m = std::max(1, stackSize);
  std::array<bool, 128> done{};
  for (int first = 0; first < kNumVoices; ++first)
  {
    const std::size_t fs = static_cast<std::size_t>(first);
    const int note = mVoiceNote[fs];
    if (!mVoiceAssigned[fs] || note < 0 || note >= 128 || done[static_cast<std::size_t>(note)])
      continue;
    done[static_cast<std::size_t>(note)] = true;
    // Releases the oldest voice of this key one at a time until its stack fits m; each pass
    // rescans all 32 voices.
    for (;;)
    {
      int count = 0;
      int oldest = -1;
      for (int i = 0; i < kNumVoices; ++i)
      {
        const std::size_t s = static_cast<std::size_t>(i);
        if (!mVoiceAssigned[s] || mVoiceNote[s] != note)
          continue;
        ++count;
        if (oldest < 0 || mVoiceStamp[s] < mVoiceStamp[static_cast<std::size_t>(oldest)])
          oldest = i;
      }
      if (count <= m)
        break;
      mVoices[static_cast<std::size_t>(oldest)].Release();
      mVoiceAssigned[static_cast<std::size_t>(oldest)] = false;
    }
  }
}

void LayerEngine::NoteOff(int note)
{
  // With Hold On, every note-off is ignored and voices keep sounding until the hold mode changes
  // or AllNotesOff runs.
  if (mHoldMode == HoldMode::On)
    return;
  const bool latch = mHoldMode == HoldMode::Midi && mSustain;
  if (mAssignMode != AssignMode::Solo && mAssignMode != AssignMode::Unison1)
  {
    ReleaseKey(note, latch);
    return;
  }

  ForgetHeld(note);
  // Releasing a key that is not the sounding one only removes it from the held list.
  if (note != mCurrentNote)
    return;
  if (mHeldCount > 0)
  {
    // Last-note priority on press, lowest-note priority on release.
    int lowest = 0;
    for (int i = 1; i < mHeldCount; ++i)
      if (mHeldNotes[static_cast<std::size_t>(i)] < mHeldNotes[static_cast<std::size_t>(lowest)])
        lowest = i;
    // Example with keys 60, 64 and 67 held, where 67 is sounding: releasing 67 moves to 60, the
    // lowest, not to 64, the most recent.
    const int next = mHeldNotes[static_cast<std::size_t>(lowest)];
    const double velocity = mHeldVelocities[static_cast<std::size_t>(lowest)];
    mCurrentNote = next;
    if (mAssignMode == AssignMode::Solo)
      SoloNoteOn(next, velocity);
    else
      UnisonNoteOn(next, velocity);
    return;
  }
  mCurrentNote = -1;
  ReleaseKey(note, latch);
}

void LayerEngine::ReleaseKey(int note, bool latch)
{
  for (int i = 0; i < kNumVoices; ++i)
  {
    const std::size_t s = static_cast<std::size_t>(i);
    if (!mVoiceAssigned[s] || mVoiceNote[s] != note)
      continue;
    mVoiceAssigned[s] = false;
    // A latched voice loses its key but keeps sounding until the pedal comes up; ReleasePedalHeld
    // then releases it.
    if (latch)
      mVoicePedalHeld[s] = true;
    else
      mVoices[s].Release();
  }
}

void LayerEngine::ReleasePedalHeld()
{
  for (int i = 0; i < kNumVoices; ++i)
  {
    const std::size_t s = static_cast<std::size_t>(i);
    if (mVoicePedalHeld[s])
    {
      mVoices[s].Release();
      mVoicePedalHeld[s] = false;
    }
  }
}

void LayerEngine::AllNotesOff()
{
  for (int i = 0; i < kNumVoices; ++i)
  {
    const std::size_t s = static_cast<std::size_t>(i);
    // Voices that are only ending their release are left alone, but the flags of every voice are
    // cleared.
    if (mVoiceAssigned[s] || mVoicePedalHeld[s])
      mVoices[s].Release();
    mVoiceAssigned[s] = false;
    mVoicePedalHeld[s] = false;
  }
  mSustain = false;
  mHeldCount = 0;
  mCurrentNote = -1;
}

void LayerEngine::SetSustainPedal(bool down)
{
  mSustain = down;
  if (!down)
    ReleasePedalHeld();
}

void LayerEngine::SetHoldMode(int mode)
{
  const HoldMode next = static_cast<HoldMode>(std::clamp(mode, 0, 2));
  if (next == mHoldMode)
    return;
  const HoldMode previous = mHoldMode;
  mHoldMode = next;
  // Leaving On would otherwise hang every note whose note-off was ignored. In other changes, notes
  // the pedal was holding are released.
  if (previous == HoldMode::On)
  {
    AllNotesOff();
    return;
  }
  mSustain = false;
  ReleasePedalHeld();
}

void LayerEngine::SetAssignMode(int mode)
{
  const AssignMode next = (mode >= 0 && mode <= 4) ? static_cast<AssignMode>(mode) : AssignMode::Poly1;
  if (next == mAssignMode)
    return;
  // Voices and held keys recorded under the old mode would never be released
  // by the new one's note-off path.
  AllNotesOff();
  mAssignMode = next;
}

void LayerEngine::RememberHeld(int note, double velocity)
{
  for (int i = 0; i < mHeldCount; ++i)
  {
    if (mHeldNotes[static_cast<std::size_t>(i)] == note)
    {
      mHeldVelocities[static_cast<std::size_t>(i)] = velocity;
      return;
    }
  }
  // Notes are clamped to 0..127 and duplicates only update the velocity, so the 128 slots can hold
  // every key.
  if (mHeldCount < kMaxHeldNotes)
  {
    mHeldNotes[static_cast<std::size_t>(mHeldCount)] = note;
    mHeldVelocities[static_cast<std::size_t>(mHeldCount)] = velocity;
    ++mHeldCount;
  }
}

void LayerEngine::ForgetHeld(int note)
{
  for (int i = 0; i < mHeldCount; ++i)
  {
    if (mHeldNotes[static_cast<std::size_t>(i)] == note)
    {
      const std::size_t last = static_cast<std::size_t>(mHeldCount - 1);
      // Moves the last entry into the gap, so the list loses its order. That does not matter
      // because release picks the lowest note, not the newest.
      mHeldNotes[static_cast<std::size_t>(i)] = mHeldNotes[last];
      mHeldVelocities[static_cast<std::size_t>(i)] = mHeldVelocities[last];
      --mHeldCount;
      return;
    }
  }
}

// ---- Rendering ----

double LayerEngine::RenderSample(double noise)
{
  // Both LFOs advance once per sample and all voices share their values, so they stay in phase
  // across the layer.
  const double lfo1 = mLfo1.Tick();
  const double lfo2 = mLfo2.Tick();
  double sum = 0.0;
  if (mVoicePath != VoicePath::Scalar)
  {
    sum = mBank.Render(mVoices.data(), kNumVoices, noise, lfo1, lfo2, mVoicePath);
    // The bank reports the voices that went silent during this sample, and their bookkeeping is
    // cleared so they become free voices.
    for (int e = 0; e < mBank.EndedCount(); ++e)
    {
      const std::size_t s = static_cast<std::size_t>(mBank.Ended(e));
      mVoiceNote[s] = -1;
      mVoiceAssigned[s] = false;
      mVoicePedalHeld[s] = false;
    }
    return mToneFilter.Process(sum);
  }
  for (int i = 0; i < kNumVoices; ++i)
  {
    const std::size_t s = static_cast<std::size_t>(i);
    Voice& v = mVoices[s];
    // A silent voice renders 0 and has nothing to advance.
    if (!v.IsActive())
      continue;
    sum += v.Render(noise, lfo1, lfo2);
    // Checked after Render: a voice whose release ends in this sample is freed at once.
    if (!v.IsActive())
    {
      mVoiceNote[s] = -1;
      mVoiceAssigned[s] = false;
      mVoicePedalHeld[s] = false;
    }
  }
  return mToneFilter.Process(sum);
}

// ---- LFO rates ----

void LayerEngine::UpdateLfo1Rate()
{
  if (mLfo1Sync)
  {
    // While synced, the random rate follows the same tempo division as the main rate.
    const double r = SyncDivisionRateHz(mTempoBpm, mLfo1SyncDivision);
    mLfo1.SetRate(r);
    mLfo1.SetRandomRate(r);
  }
  else
  {
    mLfo1.SetRate(mLfo1RateHz);
    mLfo1.SetRandomRate(mLfo1RandomRateHz);
  }
}

void LayerEngine::UpdateLfo2Rate()
{
  mLfo2.SetRate(mLfo2Sync ? SyncDivisionRateHz(mTempoBpm, mLfo2SyncDivision) : mLfo2RateHz);
}

void LayerEngine::SetTempo(double bpm)
{
  // Ignores zero, negative, NaN (which fails bpm > 0) and infinite tempos, and changes under 1e-6
  // bpm, so a steady host tempo does not recompute the rates every block.
  if (!(bpm > 0.0) || std::fabs(bpm - mTempoBpm) < 1e-6 || std::isinf(bpm))
    return;
  mTempoBpm = bpm;
  if (mLfo1Sync)
    UpdateLfo1Rate();
  if (mLfo2Sync)
    UpdateLfo2Rate();
}

void LayerEngine::SetLfo1Sync(bool on)
{
  if (on == mLfo1Sync)
    return;
  mLfo1Sync = on;
  UpdateLfo1Rate();
}

void LayerEngine::SetLfo2Sync(bool on)
{
  if (on == mLfo2Sync)
    return;
  mLfo2Sync = on;
  UpdateLfo2Rate();
}

void LayerEngine::SetLfo1SyncDivision(int division)
{
  const int d = std::clamp(division, 0, 21);
  const bool changed = d != mLfo1SyncDivision;
  // The division is stored even while sync is off, so turning sync on later uses it.
  mLfo1SyncDivision = d;
  if (!mLfo1Sync)
    return;
  UpdateLfo1Rate();
  // The LFO restarts only when the division actually changes, so resending the same value does not
  // jump the phase.
  if (changed)
    mLfo1.Restart();
}

void LayerEngine::SetLfo2SyncDivision(int division)
{
  const int d = std::clamp(division, 0, 21);
  const bool changed = d != mLfo2SyncDivision;
  mLfo2SyncDivision = d;
  if (!mLfo2Sync)
    return;
  UpdateLfo2Rate();
  if (changed)
    mLfo2.Restart();
}

void LayerEngine::SetLfo1Rate(double hz)
{
  mLfo1RateHz = Sane(hz, mLfo1RateHz);
  UpdateLfo1Rate();
}

void LayerEngine::SetLfo1RandomRate(double hz)
{
  mLfo1RandomRateHz = Sane(hz, mLfo1RandomRateHz);
  UpdateLfo1Rate();
}

void LayerEngine::SetLfo2Rate(double hz)
{
  mLfo2RateHz = Sane(hz, mLfo2RateHz);
  UpdateLfo2Rate();
}

void LayerEngine::SetLfo1Wave(int wave)
{
  mLfo1.SetWave(static_cast<std::uint8_t>(std::clamp(wave, 0, 4)));
}

// ---- Per-voice parameters ----

void LayerEngine::SetPolyphony(int voices)
{
  mPolyphony = std::clamp(voices, 1, kNumVoices);
}

void LayerEngine::SetUnisonDetune(double amount)
{
  mUnisonDetune = ClampUnit(amount);
}

void LayerEngine::SetVco2Wave(int wave)
{
  // Only the noise wave needs a noise sample, which NeedsNoise reports to the caller.
  mNeedsNoise = std::clamp(wave, 0, 4) == Oscillator::kNoise;
  for (Voice& v : mVoices)
    v.SetVco2Wave(wave);
}

void LayerEngine::SetPulseWidth(double percent)
{
  const double width = VoiceCurves::PulseWidthForPercent(percent);
  for (Voice& v : mVoices)
    v.SetPulseWidth(width);
}

void LayerEngine::SetVcfEnvSelect(int env)
{
  for (Voice& v : mVoices)
    v.SetVcfEnvSelect(env != 0);
}

// Each setter generated here hands its value unchanged to every one of the 32 voices, including
// voices beyond the current polyphony.
#define ODL_LAYER_FORWARD(Name, Type)                                                                                  \
  void LayerEngine::Name(Type value)                                                                                   \
  {                                                                                                                    \
    for (Voice & v : mVoices)                                                                                          \
      v.Name(value);                                                                                                   \
  }

ODL_LAYER_FORWARD(SetPitchBend, double)
ODL_LAYER_FORWARD(SetAfterTouch, double)
ODL_LAYER_FORWARD(SetVco1Wave, int)
ODL_LAYER_FORWARD(SetVco1Range, int)
ODL_LAYER_FORWARD(SetVco2Range, int)
ODL_LAYER_FORWARD(SetVco2Fine, double)
ODL_LAYER_FORWARD(SetVco1Mod, int)
ODL_LAYER_FORWARD(SetVco2Mod, int)
ODL_LAYER_FORWARD(SetVco1Bend, int)
ODL_LAYER_FORWARD(SetVco2Bend, int)
ODL_LAYER_FORWARD(SetVcoKeyFollow, double)
ODL_LAYER_FORWARD(SetVcoKeyFollowSel, int)
ODL_LAYER_FORWARD(SetVcoMix, double)
ODL_LAYER_FORWARD(SetVcoModLfo, double)
ODL_LAYER_FORWARD(SetVcoModEnv1, double)
ODL_LAYER_FORWARD(SetCrossMod, double)
ODL_LAYER_FORWARD(SetCrossModEnv1, double)
ODL_LAYER_FORWARD(SetCrossModPolarity, bool)
ODL_LAYER_FORWARD(SetVcoSync, int)
ODL_LAYER_FORWARD(SetPwmAmount, double)
ODL_LAYER_FORWARD(SetPwmSource, int)
ODL_LAYER_FORWARD(SetPwmPolarity, bool)
ODL_LAYER_FORWARD(SetHpfCutoff, double)
ODL_LAYER_FORWARD(SetVcfCutoff, double)
ODL_LAYER_FORWARD(SetVcfResonance, double)
ODL_LAYER_FORWARD(SetVcfEnvAmount, double)
ODL_LAYER_FORWARD(SetVcfEnvPolarity, bool)
ODL_LAYER_FORWARD(SetVcfLfoAmount, double)
ODL_LAYER_FORWARD(SetVcfKeyFollow, double)
ODL_LAYER_FORWARD(SetVcaLevel, double)
ODL_LAYER_FORWARD(SetVcaLfoAmount, double)
ODL_LAYER_FORWARD(SetTune, double)
ODL_LAYER_FORWARD(SetOctaveShift, int)
ODL_LAYER_FORWARD(SetPortamento, double)
ODL_LAYER_FORWARD(SetBendRange, double)
ODL_LAYER_FORWARD(SetAfterTouchSens, double)
ODL_LAYER_FORWARD(SetAfterTouchMode, int)
ODL_LAYER_FORWARD(SetDynamicsSens, double)

#undef ODL_LAYER_FORWARD

void LayerEngine::SetLfo1Delay(double ms)
{
  // The LFO1 delay is kept per voice, not in the layer's shared LFO.
  for (Voice& v : mVoices)
    v.SetLfoDelay(ms);
}

} // namespace odl::dsp
