#pragma once
// PortHeldNotes: what a MIDI output port holds - the notes sent to it and not
// yet ended, by channel and key (each on counted), the pedals (sustain 64,
// sostenuto 66, soft 67) left pressed and the wheels (pitch bend, modulation
// wheel 1) left off rest - so that a port about to close can be sent the end
// of each: an off for every on, a release for every pedal, a wheel's rest.
// A channel-mode controller ends what it ends on its channel: all sound off
// (120), all notes off and omni, mono and poly (123..127) the notes, reset
// controllers (121) the pedals and wheels.
//
// Threads: one at a time (MidiOutSender's thread). Fixed size; never
// allocates.

#include <cstddef>
#include <cstdint>
#include <functional>

#include "standalone/HeldMidiState.h"

namespace odl::app
{

class PortHeldNotes
{
public:
  using SendFunc = std::function<void(const uint8_t* data, size_t size)>;

  // A whole message was sent to the port.
  void Record(const uint8_t* data, size_t size);
  // Sends the end of everything held, channel by channel (the notes' offs
  // in key order, then the pedals' releases, then the wheels' rests), and
  // forgets it.
  void EndAll(const SendFunc& send);

private:
  HeldMidiState mHeld;
};

} // namespace odl::app
