#pragma once
// HeldNoteChannels: where the messages of held notes leave. The standalone
// program sends every channel message on its output channel (1..16, or each
// on its own), and the user may change that channel while notes are held; a
// receiving device ends a note only on the channel it started on. So what
// belongs to a held note (its off, its polyphonic pressure, a repeated on)
// leaves on the channel its note-on left on, and a hold pedal (sustain 64,
// sostenuto 66) is released on the channel where it was pressed; everything
// else leaves on the output channel of the moment.
//
// Threads: one at a time (the audio thread). Fixed size; never allocates.

#include <array>
#include <cstddef>
#include <cstdint>

namespace odl::app
{

class HeldNoteChannels
{
public:
  HeldNoteChannels();

  // The status byte a message with these bytes leaves with while `outChan`
  // is the output channel (1..16; anything else: the message's own
  // channel). Messages other than channel messages keep their status.
  uint8_t Route(uint8_t status, uint8_t data1, uint8_t data2, int outChan);

private:
  static constexpr int8_t kNone = -1;

  // By the message's own channel: the output channel (0..15) each held key
  // and each pressed pedal started on, or kNone.
  std::array<std::array<int8_t, 128>, 16> mNotes;
  std::array<std::array<int8_t, 2>, 16> mPedals;
};

} // namespace odl::app
