#pragma once
// RtMidiBackend: the program's MIDI system, RtMidi on the ALSA sequencer
// (named explicitly, never RtMidi's choice among compiled back ends). Making
// an object throws RtMidi's error when there is no sequencer (/dev/snd/seq
// missing, as on build machines). Each object has RtMidi's error callback
// installed, so RtMidi reports a failure to us instead of printing or
// throwing on its own; the report of a call is turned into an exception of
// that call, for MidiPortIo to log. UI thread only.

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
