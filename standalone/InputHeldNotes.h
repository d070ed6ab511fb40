#pragma once
// InputHeldNotes: what reached the instrument through each open MIDI input
// and is not yet ended - the notes by channel and key (each on counted), the
// hold pedals (sustain 64, sostenuto 66) left pressed and the wheels (pitch
// bend, modulation wheel 1) left off rest - so that when an input closes the
// end of each can be played for it: an off for every on, a release for every
// pedal, a wheel's rest. The instrument ends every note at a channel-mode
// controller that ends notes (123..127), whichever input it came through:
// no input holds a note after it.
//
// Threads: one at a time (the audio thread). Fixed size, allocated when it
// is made; never allocates afterwards.

#include <array>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "standalone/HeldMidiBytes.h"

namespace odl::app
{

class InputHeldNotes
{
public:
  // The inputs kept apart, numbered 0..kMaxInputs-1.
  static constexpr int kMaxInputs = 64;

  InputHeldNotes();

  // A message with these bytes reached the instrument through `input` (any
  // number outside 0..kMaxInputs-1: through none that is kept apart).
  void Record(int input, uint8_t status, uint8_t data1, uint8_t data2);

  // Calls `end(status, data1, data2)` with the end of everything `input`
  // holds, channel by channel (the notes' offs in key order, then the
  // pedals' releases, then the wheels' rests), and forgets it.
  template <class End> void EndAll(int input, End&& end)
  {
    if (input < 0 || input >= kMaxInputs)
      return;
    Holds& holds = mInputs[static_cast<size_t>(input)];
    constexpr uint8_t kPedals[2] = {midi::kSustain, midi::kSostenuto};
    for (size_t channel = 0; channel < 16; ++channel)
    {
      const uint8_t noteOff = static_cast<uint8_t>(midi::kNoteOff | channel);
      const uint8_t control = static_cast<uint8_t>(midi::kControlChange | channel);
      for (size_t key = 0; key < 128; ++key)
        for (uint8_t& ons = holds.noteOns[channel][key]; ons > 0; --ons)
          end(noteOff, static_cast<uint8_t>(key), uint8_t{0});
      for (size_t pedal = 0; pedal < 2; ++pedal)
        if (std::exchange(holds.pedals[channel][pedal], false))
          end(control, kPedals[pedal], uint8_t{0});
      if (std::exchange(holds.wheels[channel][0], false))
        end(static_cast<uint8_t>(midi::kPitchBend | channel), midi::kPitchBendCentreLsb, midi::kPitchBendCentreMsb);
      if (std::exchange(holds.wheels[channel][1], false))
        end(control, midi::kModWheel, static_cast<uint8_t>(midi::kModWheelRest));
    }
  }

private:
  struct Holds
  {
    std::array<std::array<uint8_t, 128>, 16> noteOns{};
    std::array<std::array<bool, 2>, 16> pedals{};
    std::array<std::array<bool, 2>, 16> wheels{}; // pitch bend, modulation
  };
  std::vector<Holds> mInputs;
};

} // namespace odl::app
