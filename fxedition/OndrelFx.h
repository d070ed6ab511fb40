#pragma once
// OndrelFx: the effect edition of the plug-in object. The same parameters,
// page, hardware link and state as the instrument, configured as a stereo
// effect without host MIDI ports (MakeEffectConfig). Its block runs the host's
// audio input through the output stage - MIDI volume, the five-slot rack, the
// output fade, the output gain and the DC blocker - and renders no layer.
// Notes still reach the layers' voice bookkeeping but never sound, and no
// arpeggiator runs: an arpeggiator slot passes the signal unchanged. Its
// editor keeps the effect edition's one size (EditorWindowSize::EffectRules).
//
// Threads: as Ondrel. ProcessBlock (the effect block) is audio thread only.

#include "core/Ondrel.h"

namespace odl
{

class OndrelFx : public Ondrel
{
public:
  explicit OndrelFx(const iplug::InstanceInfo& info);

  // The effect block. inputs holds NInChannels() (2) pointers: a channel the
  // host did not connect is null. One connected channel is used for both
  // sides; none gives silence at the input. outputs: two channels.
  void ProcessBlock(iplug::sample** inputs, iplug::sample** outputs, int nFrames) override;

protected:
  // Routes one queued note message to the layers by the key mode.
  void RouteNoteToLayers(const iplug::IMidiMsg& msg);

private:
  void RouteDueNotes(int sampleIdx);
};

} // namespace odl
