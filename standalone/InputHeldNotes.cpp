#include "standalone/InputHeldNotes.h"

namespace odl::app
{

using namespace midi;

InputHeldNotes::InputHeldNotes()
    : mInputs(kMaxInputs)
{
}

void InputHeldNotes::Record(int input, uint8_t status, uint8_t data1, uint8_t data2)
{
  // All notes off, and omni, mono and poly after it: the instrument ends
  // every note, whichever input and channel the controller came through.
  if ((status & 0xF0) == kControlChange && data1 >= kAllNotesOff)
  {
    for (HeldMidiState& held : mInputs)
      held.ForgetAllNotes();
    return;
  }
  if (input >= 0 && input < kMaxInputs)
    mInputs[static_cast<size_t>(input)].Record(status, data1, data2);
}

} // namespace odl::app
