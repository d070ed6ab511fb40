#pragma once
// InputChannelFilter: the Preferences' MIDI input channel keeps only that
// channel's messages from the instrument. The user may change the channel
// while keys and pedals are down; a key released after the change sends its
// off on the channel it was struck on. So what ends something that reached
// the instrument from another channel is still let in: the off of a key
// struck there (once for each of its ons), the release of a sustain (64),
// sostenuto (66) or soft (67) pedal pressed there, and the return to rest of
// a wheel (pitch bend, modulation wheel) let in off its rest there: each
// move that brings it nearer to rest, until it is there. Everything else on
// another channel (a new note, a controller, a second off, a wheel moved
// away from rest or again once at rest) stays out. A panic (controllers
// 123..127, which end every note in the instrument) that is let in leaves no
// key to end; pedals stay, as the instrument passes their release on.
//
// Threads: one at a time (the audio thread). Fixed size; never allocates.

#include <array>
#include <cstdint>

#include "standalone/HeldMidiBytes.h"

namespace odl::app
{

class InputChannelFilter
{
public:
  InputChannelFilter();

  // Whether a message with these bytes reaches the instrument while
  // `inChan` is the input channel (1..16; 0: all channels). Messages other
  // than channel messages always do.
  bool Pass(uint8_t status, uint8_t data1, uint8_t data2, int inChan);

private:
  // By channel: the note-ons of each key let in and not yet ended, whether
  // each pedal (sustain, sostenuto, soft) was let in pressed, and how far
  // from its rest each wheel (pitch bend, modulation) was last let in.
  std::array<std::array<uint8_t, 128>, 16> mNotes;
  std::array<std::array<bool, midi::kPedalCount>, 16> mPedals;
  std::array<std::array<int, 2>, 16> mWheels;
};

} // namespace odl::app
