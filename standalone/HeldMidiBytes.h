#pragma once
// The bytes of the channel messages by which the standalone program keeps
// track of held notes, pedals and wheels (HeldNoteChannels,
// InputChannelFilter, HeldMidiState): status nibbles, the pedals', the
// modulation wheel's and the channel-mode controllers' numbers, the wheels'
// rests, and the count a key's note-ons stop at.

#include <cstddef>
#include <cstdint>

namespace odl::app::midi
{

constexpr uint8_t kNoteOff = 0x80;
constexpr uint8_t kNoteOn = 0x90;
constexpr uint8_t kPolyPressure = 0xA0;
constexpr uint8_t kControlChange = 0xB0;
constexpr uint8_t kPitchBend = 0xE0;
// The pedals (sustain, sostenuto, soft), each released where it was
// pressed; a value at or above kPedalDown is pressed. The instrument ignores
// the soft pedal, but a device on the output does not.
constexpr uint8_t kSustain = 64;
constexpr uint8_t kSostenuto = 66;
constexpr uint8_t kSoftPedal = 67;
constexpr uint8_t kPedalDown = 64;
constexpr size_t kPedalCount = 3;
constexpr uint8_t kPedals[kPedalCount] = {kSustain, kSostenuto, kSoftPedal};
// The place of controller `controller` in kPedals, or kPedalCount when it is
// no pedal.
constexpr size_t PedalIndex(uint8_t controller)
{
  size_t i = 0;
  while (i < kPedalCount && kPedals[i] != controller)
    ++i;
  return i;
}
// The wheels and their rests: pitch bend centred (0x2000, sent as the data
// bytes 0x00 0x40), the modulation wheel (controller 1) at 0.
constexpr uint8_t kModWheel = 1;
constexpr int kPitchBendCentre = 0x2000;
constexpr uint8_t kPitchBendCentreLsb = 0x00;
constexpr uint8_t kPitchBendCentreMsb = 0x40;
constexpr int kModWheelRest = 0;
// The 14-bit value of a pitch-bend message's data bytes.
constexpr int PitchBendValue(uint8_t data1, uint8_t data2)
{
  return (data1 & 0x7F) | ((data2 & 0x7F) << 7);
}
// Channel-mode controllers: all sound off, reset controllers, local
// control, all notes off (omni off, omni on, mono and poly follow it and end
// the notes as well).
constexpr uint8_t kAllSoundOff = 120;
constexpr uint8_t kResetControllers = 121;
constexpr uint8_t kLocalControl = 122;
constexpr uint8_t kAllNotesOff = 123;
// The note-ons of one key counted at the most (one byte each).
constexpr uint8_t kMaxHeldCount = 255;

} // namespace odl::app::midi
