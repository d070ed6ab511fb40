/*
 * Tracks notes and pedals sent to an output port through HeldMidiBytes and sends their endings as
 * three-byte messages.
 */
#include "standalone/PortHeldNotes.h"

#include "standalone/HeldMidiBytes.h"

namespace odl::app
{

using namespace midi;

void PortHeldNotes::Record(const uint8_t* data, size_t size)
{
  // Only channel messages of at least three bytes are recorded; system messages, bare data bytes
  // and two-byte messages are skipped.
  if (!data || size < 3 || data[0] < 0x80 || data[0] >= 0xF0)
    return;
  mHeld.Record(data[0], data[1], data[2]);
  if ((data[0] & 0xF0) != kControlChange)
    return;
  const size_t channel = data[0] & 0x0F;
  // Reset Controllers clears the channel's controls; All Sound Off or any mode controller from All
  // Notes Off upward clears its notes.
  if (data[1] == kResetControllers)
    mHeld.ForgetControls(channel);
  else if (data[1] == kAllSoundOff || data[1] >= kAllNotesOff)
    mHeld.ForgetNotes(channel);
}

void PortHeldNotes::EndAll(const SendFunc& send)
{
  mHeld.EndAll(
      [&send](uint8_t status, uint8_t data1, uint8_t data2)
      {
        const uint8_t message[3] = {status, data1, data2};
        send(message, sizeof message);
      });
}

} // namespace odl::app
