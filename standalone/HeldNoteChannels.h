#pragma once
// HeldNoteChannels: where the messages of held notes leave. The standalone
// program sends every channel message on its output channel (1..16, or each
// on its own), and the user may change that channel while notes are held; a
// receiving device ends a note only on the channel it started on. So what
// belongs to a held note (its off, its polyphonic pressure, a repeated on)
// leaves on the channel its note-on left on, a pedal (sustain 64, sostenuto
// 66, soft 67) is released on the channel where it was pressed, and a
// wheel (pitch bend, modulation wheel 1) moved off its rest goes on moving
// on the channel where it left rest until it is back there; everything else
// leaves on the output channel of the moment. A key struck again before its
// off counts its ons, so that each gets its off there. A channel-mode
// controller (all sound off 120, reset controllers 121, all notes off 123,
// omni, mono and poly 124..127) also goes to every other channel that still
// holds a note, a pedal or a wheel off rest, so that a panic clears them
// too; what it ends there (the notes, or for 121 the pedals and wheels) is
// then held nowhere.
//
// Threads: one at a time (the audio thread). Fixed size; never allocates.

#include <array>
#include <cstddef>
#include <cstdint>

#include "standalone/HeldMidiBytes.h"

namespace odl::app
{

class HeldNoteChannels
{
public:
  // At most one status byte per channel.
  using Statuses = std::array<uint8_t, 16>;

  HeldNoteChannels();

  // The status bytes a message with these bytes leaves with while `outChan`
  // is the output channel (1..16; anything else: the message's own
  // channel), into `statuses`; returns how many (1, or more for a
  // channel-mode controller). Messages other than channel messages keep
  // their status.
  int Route(uint8_t status, uint8_t data1, uint8_t data2, int outChan, Statuses& statuses);

private:
  static constexpr int8_t kNone = -1;

  // Fills `statuses` after the first with the control-change status of
  // every channel other than `out` that holds a note, a pedal or a wheel
  // off rest.
  int AddHoldingChannels(int8_t out, Statuses& statuses) const;

  // By the message's own channel: the output channel (0..15) each held key,
  // each pressed pedal and each wheel off rest (pitch bend, modulation)
  // started on, or kNone, and the key's ons there not yet ended.
  std::array<std::array<int8_t, 128>, 16> mNotes;
  std::array<std::array<uint8_t, 128>, 16> mNoteOns;
  std::array<std::array<int8_t, midi::kPedalCount>, 16> mPedals;
  std::array<std::array<int8_t, 2>, 16> mWheels;
};

} // namespace odl::app
