#include "standalone/InputChannelFilter.h"

#include "standalone/HeldMidiBytes.h"

#include <cstddef>
#include <cstdlib>

namespace odl::app
{

using namespace midi;

namespace
{
// A wheel's move to `value`, `distance` being how far from `rest` it was
// last let in: on the input channel it is let in; on another, only while it
// comes nearer to rest.
bool LetWheelIn(int& distance, int value, int rest, bool kept)
{
  const int now = std::abs(value - rest);
  if (!kept && now >= distance)
    return false;
  distance = now;
  return true;
}
} // namespace

InputChannelFilter::InputChannelFilter()
{
  for (auto& keys : mNotes)
    keys.fill(0);
  for (auto& pedals : mPedals)
    pedals.fill(false);
  for (auto& wheels : mWheels)
    wheels.fill(0);
}

bool InputChannelFilter::Pass(uint8_t status, uint8_t data1, uint8_t data2, int inChan)
{
  if (status < 0x80 || status >= 0xF0)
    return true;
  const uint8_t kind = status & 0xF0;
  const size_t own = status & 0x0F;
  const bool kept = inChan == 0 || static_cast<int>(own) == inChan - 1;
  if (kind == kNoteOn && data2 > 0)
  {
    uint8_t& count = mNotes[own][data1 & 0x7F];
    if (kept && count < kMaxHeldCount)
      ++count;
    return kept;
  }
  if (kind == kNoteOn || kind == kNoteOff)
  {
    uint8_t& count = mNotes[own][data1 & 0x7F];
    if (count == 0)
      return kept;
    --count;
    return true;
  }
  if (kind == kPitchBend)
    return LetWheelIn(mWheels[own][0], PitchBendValue(data1, data2), kPitchBendCentre, kept);
  if (kind != kControlChange)
    return kept;
  if (data1 == kModWheel)
    return LetWheelIn(mWheels[own][1], data2, kModWheelRest, kept);
  if (const size_t pedal = PedalIndex(data1); pedal < kPedalCount)
  {
    bool& pressed = mPedals[own][pedal];
    const bool down = data2 >= kPedalDown;
    if (kept)
    {
      pressed = down;
      return true;
    }
    if (down || !pressed)
      return false;
    pressed = false;
    return true;
  }
  // All notes off, and omni, mono and poly after it, end every note.
  if (kept && data1 >= kAllNotesOff)
    for (auto& keys : mNotes)
      keys.fill(0);
  return kept;
}

} // namespace odl::app
