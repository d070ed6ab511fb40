#pragma once
// InputHeldNotes: what reached the instrument through each open MIDI input
// and is not yet ended - the notes by channel and key (each on counted), the
// pedals (sustain 64, sostenuto 66, soft 67) left pressed and the wheels
// (pitch bend, modulation wheel 1) left off rest - so that when an input
// closes the end of each can be played for it: an off for every on, a
// release for every pedal, a wheel's rest. The instrument ends every note at
// a channel-mode controller that ends notes (123..127), whichever input it
// came through: no input holds a note after it.
//
// Threads: one at a time (the audio thread). Fixed size, allocated when it
// is made; never allocates afterwards.

#include <cstdint>
#include <utility>
#include <vector>

#include "standalone/HeldMidiState.h"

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
    if (input >= 0 && input < kMaxInputs)
      mInputs[static_cast<size_t>(input)].EndAll(std::forward<End>(end));
  }

private:
  std::vector<HeldMidiState> mInputs;
};

} // namespace odl::app
