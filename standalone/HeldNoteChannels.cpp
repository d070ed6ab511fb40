/*
 * Route rewrites the status of a channel message so that whatever belongs to something held leaves
 * on the channel where that thing started. It records that start in tables, which the constructor
 * fills with kNone (nothing held), and clears it when the thing ends. For a channel-mode
 * controller, AddHoldingChannels appends the control-change status of every other channel that
 * still holds something. Route then forgets either the notes or, for reset controllers, the pedals
 * and wheels, so that nothing routes to those channels afterwards.
 */
#include "standalone/HeldNoteChannels.h"

#include "standalone/HeldMidiBytes.h"

namespace odl::app
{

using namespace midi;

HeldNoteChannels::HeldNoteChannels()
{
  for (auto& keys : mNotes)
    keys.fill(kNone);
  for (auto& counts : mNoteOns)
    counts.fill(0);
  for (auto& pedals : mPedals)
    pedals.fill(kNone);
  for (auto& wheels : mWheels)
    wheels.fill(kNone);
}

int HeldNoteChannels::AddHoldingChannels(int8_t out, Statuses& statuses) const
{
  std::array<bool, 16> holds{};
  // mark works on all three tables because each is indexed by source channel and holds output
  // channels or kNone.
  auto mark = [&holds](const auto& byChannel)
  {
    for (const auto& held : byChannel)
      for (const int8_t channel : held)
        if (channel != kNone)
          holds[static_cast<size_t>(channel)] = true;
  };
  mark(mNotes);
  mark(mPedals);
  mark(mWheels);
  // Slot 0 already carries the routed status of the message itself, so the extra statuses start at
  // 1. For example, with out 2 and holds on channels 0 and 2, this returns 2 and statuses[1] is
  // the control-change status of channel 0.
  int n = 1;
  for (int channel = 0; channel < 16; ++channel)
    if (channel != out && holds[static_cast<size_t>(channel)])
      statuses[static_cast<size_t>(n++)] = static_cast<uint8_t>(kControlChange | channel);
  return n;
}

int HeldNoteChannels::Route(uint8_t status, uint8_t data1, uint8_t data2, int outChan, Statuses& statuses)
{
  statuses[0] = status;
  if (status < 0x80 || status >= 0xF0)
    return 1;
  const uint8_t kind = status & 0xF0;
  const size_t own = status & 0x0F;
  // An outChan from 1 to 16 picks output channel outChan-1, so 16 gives 15. Any other value, such
  // as 0, keeps the message's own channel.
  const int8_t out = static_cast<int8_t>(outChan >= 1 && outChan <= 16 ? outChan - 1 : static_cast<int>(own));
  auto on = [kind](int8_t channel) { return static_cast<uint8_t>(kind | channel); };
  statuses[0] = on(out);
  // A pedal or wheel leaves on the channel where it was pressed or left
  // rest, until this message (`ends`) releases it or brings it back.
  auto follow = [&](int8_t& held, bool ends)
  {
    if (held != kNone)
      statuses[0] = on(held);
    if (ends)
      held = kNone;
    else if (held == kNone)
      held = out;
  };
  const size_t key = data1 & 0x7F;
  switch (kind)
  {
  case kNoteOn:
  case kNoteOff:
  {
    int8_t& held = mNotes[own][key];
    uint8_t& ons = mNoteOns[own][key];
    // A note-on with velocity 0 counts as an off here, the same as in Record and Pass.
    const bool ends = kind == kNoteOff || data2 == 0;
    if (held == kNone)
    {
      // An off without its on: the output channel of the moment.
      if (!ends)
      {
        held = out;
        ons = 1;
      }
      return 1;
    }
    statuses[0] = on(held);
    // A repeated on leaves on the note's start channel and adds one more on; each off removes one,
    // and the last off frees the key. Two ons followed by two offs take ons through 1, 2, 1, 0.
    if (!ends && ons < kMaxHeldCount)
      ++ons;
    else if (ends && --ons == 0)
      held = kNone;
    return 1;
  }
  case kPolyPressure:
    // Pressure on a key that is not held: the output channel of the moment.
    if (mNotes[own][key] != kNone)
      statuses[0] = on(mNotes[own][key]);
    return 1;
  case kPitchBend:
    follow(mWheels[own][0], PitchBendValue(data1, data2) == kPitchBendCentre);
    return 1;
  case kControlChange:
    break;
  default:
    return 1;
  }
  if (const size_t pedal = PedalIndex(data1); pedal < kPedalCount)
  {
    follow(mPedals[own][pedal], data2 < kPedalDown);
    return 1;
  }
  if (data1 == kModWheel)
  {
    follow(mWheels[own][1], data2 == kModWheelRest);
    return 1;
  }
  // Controllers below all sound off, and local control, are ordinary controllers: only the
  // channel-mode ones are copied to other channels.
  if (data1 < kAllSoundOff || data1 == kLocalControl)
    return 1;
  const int n = AddHoldingChannels(out, statuses);
  // Reset controllers frees only pedals and wheels; every other channel-mode controller here frees
  // all notes and their counts.
  if (data1 == kResetControllers)
  {
    for (auto& pedals : mPedals)
      pedals.fill(kNone);
    for (auto& wheels : mWheels)
      wheels.fill(kNone);
  }
  else
  {
    for (auto& keys : mNotes)
      keys.fill(kNone);
    for (auto& counts : mNoteOns)
      counts.fill(0);
  }
  return n;
}

} // namespace odl::app
