// Ondrel: MIDI input, note routing by key mode, and the arpeggiator's notes.
// Audio thread only, no lock.

#include <algorithm>
#include <cmath>

#include "core/Ondrel.h"
#include "core/ParamIndex.h"
#include "engine/Breakpoints.h"
#include "engine/fx/Arpeggiator.h"

namespace odl
{

namespace
{
// Gain for CC 7, read by dsp::InterpolateBreakpoints at volume × 127.
constexpr dsp::Breakpoint kCc7VolumeCurve[] = {
    {0, 0.002039},   {5, 0.003852},   {10, 0.011373}, {20, 0.034703}, {30, 0.086487}, {40, 0.143969},  {50, 0.216561},
    {60, 0.294219},  {70, 0.36057},   {80, 0.489801}, {90, 0.600745}, {95, 0.664997}, {100, 0.736326}, {105, 0.815277},
    {110, 0.815277}, {115, 0.903358}, {120, 1.0},     {125, 1.0},     {127, 1.0}};

// Values of mKeyMode. Any other value sounds both layers (see NoteOnByKeyMode).
enum KeyMode
{
  kWhole = 0,
  kSplit2 = 1,
  kSplit1 = 2
};
} // namespace

void Ondrel::ApplyAfterTouch()
{
  // The larger of mod wheel and channel pressure drives after-touch, so either one alone reaches
  // the full amount.
  const double amount =
      std::max(mModWheel.load(std::memory_order_relaxed), mChannelPressure.load(std::memory_order_relaxed));
  mUpperLayer.SetAfterTouch(amount);
  mLowerLayer.SetAfterTouch(amount);
}

void Ondrel::ProcessMidiMsg(const iplug::IMidiMsg& msg)
{
  HandleMidiMsg(msg, true);
}

// Handles a message the same way, but does not offer controllers to the controller map.
void Ondrel::ProcessHeldMidiEnd(const iplug::IMidiMsg& msg)
{
  HandleMidiMsg(msg, false);
}

void Ondrel::HandleMidiMsg(const iplug::IMidiMsg& msg, bool offerToControllerMap)
{
  // Thru comes before the status filter, so system messages still pass through.
  SendMidiMsg(msg); // MIDI thru, whatever the status
  const uint8_t status = msg.mStatus;
  if (status < 0x80 || status > 0xEF)
    return;
  const int kind = status >> 4;
  if (kind == 0x8 || kind == 0x9)
  {
    // Notes keep their sample offset and sound only when RouteNoteEvents reaches it within the
    // block.
    NoteQueue.Add(msg);
    return;
  }
  if (kind == 0xE)
  {
    // Rebuilds the 14-bit value centred on 8192: data 0/64 gives 0, 0/0 gives -1, 127/127 gives
    // 8191/8192.
    const double bend = (msg.mData1 + 128.0 * msg.mData2 - 8192.0) / 8192.0;
    mPitchBend.store(bend, std::memory_order_relaxed);
    mUpperLayer.SetPitchBend(bend);
    mLowerLayer.SetPitchBend(bend);
    return;
  }
  if (kind == 0xD)
  {
    mChannelPressure.store(msg.mData1 / 127.0, std::memory_order_relaxed);
    ApplyAfterTouch();
    return;
  }
  if (kind != 0xB)
    return; // poly pressure and program change: thru only

  const int cc = msg.mData1;
  const int v = msg.mData2;
  switch (cc)
  {
  case 1:
    mModWheel.store(v / 127.0, std::memory_order_relaxed);
    ApplyAfterTouch();
    break;
  case 7:
  {
    const double volume = std::clamp(v / 127.0, 0.0, 1.0);
    mMidiVolume.store(volume, std::memory_order_relaxed);
    // At v = 120 the curve gives 1.0; the result becomes the target of mMidiVolumeSmoother.
    mMidiVolumeGain = std::clamp(dsp::InterpolateBreakpoints(kCc7VolumeCurve, volume * 127.0, 1.0), 0.0, 1.0);
    mMidiVolumeSmoother.target = mMidiVolumeGain;
    break;
  }
  case 31:
    // The value is capped at 100 and normalised (v = 50 gives 0.5). The UI thread applies it in
    // OnIdle step 4.
    AudioParamChangeQueue.Push(ParamChange{kBendRange, std::min(v, 100) / 100.0});
    break;
  case 64:
    // The pedal is ignored while Hold is on. 64/127 ≥ 0.5, so values 64 and above count as down.
    if (ParamValue(kHold) == 0.0)
    {
      const bool down = v / 127.0 >= 0.5;
      mUpperLayer.SetSustainPedal(down);
      mLowerLayer.SetSustainPedal(down);
    }
    break;
  case 123:
  case 124:
  case 125:
  case 126:
  case 127:
    // The effect edition runs no arpeggiator: it only ends the notes.
    if (mEdition == Edition::Instrument)
      if (dsp::Arpeggiator* arp = mFxChain->FindArpeggiator())
        arp->Reset();
    mUpperLayer.AllNotesOff();
    mLowerLayer.AllNotesOff();
    break;
  default:
    break;
  }
  // Every controller a player sent is then offered to the controller map.
  if (offerToControllerMap)
    ApplyMidiCc(cc, v);
}

void Ondrel::ProcessSysEx(const iplug::ISysEx& msg)
{
  // Accepts 6 to 511 bytes starting with F0; OnIdle's HostSysExFallback processes them later on
  // the UI thread.
  if (!msg.mData || msg.mSize < 6 || msg.mSize > 511 || msg.mData[0] != 0xF0)
    return;
  SysExRecord rec;
  rec.offset = 0;
  rec.size = msg.mSize;
  std::copy(msg.mData, msg.mData + msg.mSize, rec.data);
  HostSysExQueue.Push(rec);
}

// started ends up false only in kSplit2, for channels other than 0 and 1. In kSplit1 with split
// point 60, note 59 goes to the lower layer and note 60 to the upper.
void Ondrel::NoteOnByKeyMode(int keyMode, int splitPoint, int note, double velocity, int channel, bool& started)
{
  started = true;
  switch (keyMode)
  {
  case kWhole:
    mUpperLayer.NoteOn(note, velocity);
    break;
  case kSplit2:
    if (channel == 0)
      mUpperLayer.NoteOn(note, velocity);
    else if (channel == 1)
      mLowerLayer.NoteOn(note, velocity);
    else
      started = false;
    break;
  case kSplit1:
    if (note < splitPoint)
      mLowerLayer.NoteOn(note, velocity);
    else
      mUpperLayer.NoteOn(note, velocity);
    break;
  default:
    mUpperLayer.NoteOn(note, velocity);
    mLowerLayer.NoteOn(note, velocity);
    break;
  }
}

void Ondrel::RouteNoteEvents(int sampleIdx)
{
  // Handles, in queue order, the events whose offset is at or before sampleIdx. The arpeggiator
  // takes the notes when there is one.
  while (!NoteQueue.Empty() && NoteQueue.Peek().mOffset <= sampleIdx)
  {
    const iplug::IMidiMsg msg = NoteQueue.Peek();
    NoteQueue.Remove();
    const int kind = msg.mStatus >> 4;
    const int note = msg.mData1;
    dsp::Arpeggiator* arp = mFxChain->FindArpeggiator();
    // A note-on with velocity 0 counts as a note-off.
    if (kind == 0x9 && msg.mData2 > 0)
    {
      const double velocity = msg.mData2 / 127.0;
      if (arp)
        arp->NoteOn(note, velocity, msg.mStatus & 0x0F);
      else
      {
        bool started = false;
        NoteOnByKeyMode(mKeyMode.load(std::memory_order_relaxed), mSplitPoint.load(std::memory_order_relaxed), note,
                        velocity, msg.mStatus & 0x0F, started);
      }
    }
    else if (kind == 0x8 || kind == 0x9)
    {
      if (arp)
        arp->NoteOff(note);
      else
      {
        // Both layers get the note-off, since nothing records which layer started the note.
        mUpperLayer.NoteOff(note);
        mLowerLayer.NoteOff(note);
      }
    }
  }
}

void Ondrel::ApplyArpNoteEvents(int sampleIdx, int keyMode, int splitPoint)
{
  // Remembers each started note so a flush can end it; a note-off removes one remembered entry.
  while (mArpEventNext < mArpEventCount && mArpEvents[static_cast<size_t>(mArpEventNext)].offset <= sampleIdx)
  {
    const dsp::ArpNoteEvent& e = mArpEvents[static_cast<size_t>(mArpEventNext++)];
    if (e.kind == dsp::ArpNoteEvent::kNoteOn)
    {
      bool started = false;
      NoteOnByKeyMode(keyMode, splitPoint, e.note, e.velocity, e.channel, started);
      if (!started)
        continue;
      if (mArpHeldCount < kMaxArpHeldNotes)
        mArpHeldNotes[static_cast<size_t>(mArpHeldCount++)] = e.note;
      else
        mArpHeldOverflow = true; // sounds, but a flush must end everything
    }
    else
    {
      mUpperLayer.NoteOff(e.note);
      mLowerLayer.NoteOff(e.note);
      for (int k = 0; k < mArpHeldCount; ++k)
      {
        if (mArpHeldNotes[static_cast<size_t>(k)] == e.note)
        {
          // Moves the last entry into the gap, so order is not kept.
          mArpHeldNotes[static_cast<size_t>(k)] = mArpHeldNotes[static_cast<size_t>(mArpHeldCount - 1)];
          --mArpHeldCount;
          break;
        }
      }
    }
  }
}

void Ondrel::FlushPendingNoteOffs()
{
  for (int k = 0; k < mArpHeldCount; ++k)
  {
    mUpperLayer.NoteOff(mArpHeldNotes[static_cast<size_t>(k)]);
    mLowerLayer.NoteOff(mArpHeldNotes[static_cast<size_t>(k)]);
  }
  mArpHeldCount = 0;
  if (mArpHeldOverflow)
  {
    // Notes beyond the remembered ones would hang: end all of them.
    mUpperLayer.AllNotesOff();
    mLowerLayer.AllNotesOff();
    mArpHeldOverflow = false;
  }
}

void Ondrel::UpdateArpeggiator(int nFrames)
{
  // The event list is cleared each block. A change of arpeggiator (pointer or generation) flushes
  // held notes first; a newly found one also silences both layers and is reset.
  mArpEventCount = 0;
  mArpEventNext = 0;
  dsp::Arpeggiator* arp = mFxChain->FindArpeggiator();
  if (arp != mLastArp)
  {
    FlushPendingNoteOffs();
    if (arp)
    {
      mUpperLayer.AllNotesOff();
      mLowerLayer.AllNotesOff();
      arp->Reset();
    }
    mLastArp = arp;
    mLastArpGeneration = arp ? arp->Generation() : 0;
  }
  else if (arp && arp->Generation() != mLastArpGeneration)
  {
    FlushPendingNoteOffs();
    mLastArpGeneration = arp->Generation();
  }
  if (arp && nFrames > 0)
  {
    const iplug::ITimeInfo& t = GetTimeInfo();
    // The count is clamped, so a negative return gives 0 events and none beyond the array's
    // capacity.
    mArpEventCount = std::clamp(
        arp->ProcessBlock(nFrames, mArpEvents.data(), dsp::kArpEventCapacity, t.mPPQPos, t.mTransportIsRunning), 0,
        dsp::kArpEventCapacity);
  }
}

} // namespace odl
