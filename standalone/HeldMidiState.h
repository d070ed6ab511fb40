#pragma once
// HeldMidiState: what a stream of MIDI messages left held - the notes by
// channel and key (each on counted, so that every on gets its off), the
// pedals (sustain 64, sostenuto 66, soft 67) left pressed and the wheels
// (pitch bend, modulation wheel 1) left off rest - and the end of each: an
// off for every on, a release for every pedal, a wheel's rest. What a
// channel-mode controller ends depends on who receives it, so its owner
// says (ForgetNotes, ForgetControls).
//
// Threads: one at a time. Fixed size; never allocates.

#include <array>
#include <cstddef>
#include <cstdint>
#include <utility>

#include "standalone/HeldMidiBytes.h"

namespace odl::app
{

class HeldMidiState
{
public:
  // A channel message with these bytes was passed on: its note, pedal or
  // wheel is counted. Anything else is not this class's.
  void Record(uint8_t status, uint8_t data1, uint8_t data2);
  // The notes of a channel (0..15), or of every channel, are ended.
  void ForgetNotes(size_t channel) { mNoteOns[channel].fill(0); }
  void ForgetAllNotes();
  // The pedals and wheels of a channel are back at rest.
  void ForgetControls(size_t channel)
  {
    mPedals[channel].fill(false);
    mWheels[channel].fill(false);
  }

  // Calls `end(status, data1, data2)` with the end of everything held,
  // channel by channel (the notes' offs in key order, then the pedals'
  // releases, then the wheels' rests), and forgets it.
  template <class End> void EndAll(End&& end)
  {
    for (size_t channel = 0; channel < 16; ++channel)
    {
      const uint8_t noteOff = static_cast<uint8_t>(midi::kNoteOff | channel);
      const uint8_t control = static_cast<uint8_t>(midi::kControlChange | channel);
      for (size_t key = 0; key < 128; ++key)
        for (uint8_t& ons = mNoteOns[channel][key]; ons > 0; --ons)
          end(noteOff, static_cast<uint8_t>(key), uint8_t{0});
      for (size_t pedal = 0; pedal < midi::kPedalCount; ++pedal)
        if (std::exchange(mPedals[channel][pedal], false))
          end(control, midi::kPedals[pedal], uint8_t{0});
      if (std::exchange(mWheels[channel][0], false))
        end(static_cast<uint8_t>(midi::kPitchBend | channel), midi::kPitchBendCentreLsb, midi::kPitchBendCentreMsb);
      if (std::exchange(mWheels[channel][1], false))
        end(control, midi::kModWheel, static_cast<uint8_t>(midi::kModWheelRest));
    }
  }

private:
  std::array<std::array<uint8_t, 128>, 16> mNoteOns{};
  std::array<std::array<bool, midi::kPedalCount>, 16> mPedals{};
  std::array<std::array<bool, 2>, 16> mWheels{}; // pitch bend, modulation
};

} // namespace odl::app
