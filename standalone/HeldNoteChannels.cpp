#include "standalone/HeldNoteChannels.h"

namespace odl::app
{

namespace
{
constexpr uint8_t kNoteOff = 0x80;
constexpr uint8_t kNoteOn = 0x90;
constexpr uint8_t kPolyPressure = 0xA0;
constexpr uint8_t kControlChange = 0xB0;
constexpr uint8_t kSustain = 64;
constexpr uint8_t kSostenuto = 66;
// A pedal value at or above this is pressed.
constexpr uint8_t kPedalDown = 64;
} // namespace

HeldNoteChannels::HeldNoteChannels()
{
  for (auto& keys : mNotes)
    keys.fill(kNone);
  for (auto& pedals : mPedals)
    pedals.fill(kNone);
}

uint8_t HeldNoteChannels::Route(uint8_t status, uint8_t data1, uint8_t data2, int outChan)
{
  if (status < 0x80 || status >= 0xF0)
    return status;
  const uint8_t kind = status & 0xF0;
  const size_t own = status & 0x0F;
  const int8_t out = static_cast<int8_t>(outChan >= 1 && outChan <= 16 ? outChan - 1 : static_cast<int>(own));
  auto on = [kind](int8_t channel) { return static_cast<uint8_t>(kind | channel); };
  int8_t* held = nullptr;
  bool ends = false;
  switch (kind)
  {
  case kNoteOn:
  case kNoteOff:
    held = &mNotes[own][data1 & 0x7F];
    ends = kind == kNoteOff || data2 == 0;
    break;
  case kPolyPressure:
    held = &mNotes[own][data1 & 0x7F];
    break;
  case kControlChange:
    if (data1 == kSustain || data1 == kSostenuto)
    {
      held = &mPedals[own][data1 == kSostenuto ? 1 : 0];
      ends = data2 < kPedalDown;
    }
    break;
  default:
    break;
  }
  if (held == nullptr)
    return on(out);
  if (*held == kNone)
  {
    // Pressure on a key that is not held, an off without its on: the
    // output channel of the moment.
    if (!ends && kind != kPolyPressure)
      *held = out;
    return on(out);
  }
  const int8_t channel = *held;
  if (ends)
    *held = kNone;
  return on(channel);
}

} // namespace odl::app
