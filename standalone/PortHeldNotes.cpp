#include "standalone/PortHeldNotes.h"

#include "standalone/HeldMidiBytes.h"

namespace odl::app
{

using namespace midi;

namespace
{
constexpr uint8_t kPedals[2] = {kSustain, kSostenuto};
} // namespace

PortHeldNotes::PortHeldNotes()
{
  for (auto& keys : mNoteOns)
    keys.fill(0);
  for (auto& pedals : mPedals)
    pedals.fill(false);
  for (auto& wheels : mWheels)
    wheels.fill(false);
}

void PortHeldNotes::Record(const uint8_t* data, size_t size)
{
  if (!data || size < 3 || data[0] < 0x80 || data[0] >= 0xF0)
    return;
  const uint8_t kind = data[0] & 0xF0;
  const size_t channel = data[0] & 0x0F;
  if (kind == kNoteOn || kind == kNoteOff)
  {
    uint8_t& ons = mNoteOns[channel][data[1] & 0x7F];
    if (kind == kNoteOn && data[2] > 0)
    {
      if (ons < kMaxHeldCount)
        ++ons;
    }
    else if (ons > 0)
      --ons;
    return;
  }
  if (kind == kPitchBend)
    mWheels[channel][0] = PitchBendValue(data[1], data[2]) != kPitchBendCentre;
  if (kind != kControlChange)
    return;
  const uint8_t controller = data[1];
  if (controller == kPedals[0] || controller == kPedals[1])
    mPedals[channel][controller == kPedals[1] ? 1 : 0] = data[2] >= kPedalDown;
  else if (controller == kModWheel)
    mWheels[channel][1] = data[2] != kModWheelRest;
  else if (controller == kResetControllers)
  {
    mPedals[channel].fill(false);
    mWheels[channel].fill(false);
  }
  else if (controller == kAllSoundOff || controller >= kAllNotesOff)
    mNoteOns[channel].fill(0);
}

void PortHeldNotes::EndAll(const SendFunc& send)
{
  for (size_t channel = 0; channel < 16; ++channel)
  {
    for (size_t key = 0; key < 128; ++key)
    {
      const uint8_t off[3] = {static_cast<uint8_t>(kNoteOff | channel), static_cast<uint8_t>(key), 0};
      for (uint8_t& ons = mNoteOns[channel][key]; ons > 0; --ons)
        send(off, sizeof off);
    }
    for (size_t pedal = 0; pedal < 2; ++pedal)
    {
      if (!mPedals[channel][pedal])
        continue;
      const uint8_t release[3] = {static_cast<uint8_t>(kControlChange | channel), kPedals[pedal], 0};
      send(release, sizeof release);
      mPedals[channel][pedal] = false;
    }
    const uint8_t rests[2][3] = {{static_cast<uint8_t>(kPitchBend | channel), kPitchBendCentreLsb, kPitchBendCentreMsb},
                                 {static_cast<uint8_t>(kControlChange | channel), kModWheel, kModWheelRest}};
    for (size_t wheel = 0; wheel < 2; ++wheel)
    {
      if (!mWheels[channel][wheel])
        continue;
      send(rests[wheel], sizeof rests[wheel]);
      mWheels[channel][wheel] = false;
    }
  }
}

} // namespace odl::app
