#pragma once
// RtMidiBackend: the program's MIDI system, RtMidi on the ALSA sequencer
// (named explicitly, never RtMidi's choice among compiled back ends). Making
// an object throws when there is no usable sequencer (/dev/snd/seq missing,
// as on build machines, or not ours to open). Each object has RtMidi's error
// callback installed, so RtMidi reports a failure to us instead of printing
// or throwing on its own; the report of a call is turned into an exception
// of that call, for MidiPortIo to log. Received messages wait in a queue of
// our own (at most the limit given; more are dropped). UI thread only, except
// RtMidi's input thread filling the queue.

#include "hwlink/MidiBackend.h"

namespace odl::hwlink
{

class RtMidiBackend : public MidiBackend
{
public:
  std::unique_ptr<Port> CreateInput(const std::string& clientName, unsigned queueLimit) override;
  std::unique_ptr<Port> CreateOutput(const std::string& clientName) override;
};

} // namespace odl::hwlink
