/*
 * Record turns each note-on, note-off, pedal and wheel message into the per-channel counts and
 * flags that EndAll later plays back as offs, releases and rests. ForgetAllNotes clears only the
 * note counts, so pedals and wheels stay held.
 */
#include "standalone/HeldMidiState.h"

namespace odl::app
{

using namespace midi;

void HeldMidiState::Record(uint8_t status, uint8_t data1, uint8_t data2)
{
  // Status bytes below 0x80 are data bytes, and those from 0xF0 up are system messages; neither
  // belongs to a channel.
  if (status < 0x80 || status >= 0xF0)
    return;
  const uint8_t kind = status & 0xF0;
  const size_t channel = status & 0x0F;
  if (kind == kNoteOn || kind == kNoteOff)
  {
    uint8_t& ons = mNoteOns[channel][data1 & 0x7F];
    if (kind == kNoteOn && data2 > 0)
    {
      // A count stops at kMaxHeldCount instead of wrapping to 0, so a key struck more often than
      // that gets only kMaxHeldCount offs.
      if (ons < kMaxHeldCount)
        ++ons;
    }
    else if (ons > 0)
      --ons;
  }
  else if (kind == kPitchBend)
    mWheels[channel][0] = PitchBendValue(data1, data2) != kPitchBendCentre;
  else if (kind == kControlChange && PedalIndex(data1) < kPedalCount)
    mPedals[channel][PedalIndex(data1)] = data2 >= kPedalDown;
  else if (kind == kControlChange && data1 == kModWheel)
    mWheels[channel][1] = data2 != kModWheelRest;
}

void HeldMidiState::ForgetAllNotes()
{
  for (auto& keys : mNoteOns)
    keys.fill(0);
}

} // namespace odl::app
