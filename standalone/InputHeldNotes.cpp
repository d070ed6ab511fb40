#include "standalone/InputHeldNotes.h"

namespace odl::app
{

using namespace midi;

InputHeldNotes::InputHeldNotes()
    : mInputs(kMaxInputs)
{
}

void InputHeldNotes::Record(int input, uint8_t status, uint8_t data1, uint8_t data2)
{
  if (status < 0x80 || status >= 0xF0)
    return;
  const uint8_t kind = status & 0xF0;
  const size_t channel = status & 0x0F;
  if (kind == kControlChange && data1 >= kAllNotesOff)
  {
    for (Holds& holds : mInputs)
      for (auto& keys : holds.noteOns)
        keys.fill(0);
    return;
  }
  if (input < 0 || input >= kMaxInputs)
    return;
  Holds& holds = mInputs[static_cast<size_t>(input)];
  if (kind == kNoteOn || kind == kNoteOff)
  {
    uint8_t& ons = holds.noteOns[channel][data1 & 0x7F];
    if (kind == kNoteOn && data2 > 0)
    {
      if (ons < kMaxHeldCount)
        ++ons;
    }
    else if (ons > 0)
      --ons;
    return;
  }
  if (kind == kPitchBend)
  {
    holds.wheels[channel][0] = PitchBendValue(data1, data2) != kPitchBendCentre;
    return;
  }
  if (kind != kControlChange)
    return;
  if (data1 == kSustain || data1 == kSostenuto)
    holds.pedals[channel][data1 == kSostenuto ? 1 : 0] = data2 >= kPedalDown;
  else if (data1 == kModWheel)
    holds.wheels[channel][1] = data2 != kModWheelRest;
}

} // namespace odl::app
